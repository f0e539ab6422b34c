#include "engine/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/line_scan.h"
#include "engine/read_buffer.h"

namespace quarnel {

namespace {

constexpr std::size_t kReadBytes = std::size_t{64} << 10;

// strerror_r comes in two flavours; either way the text ends up in the result.
[[maybe_unused]] const char* ErrorText(int result, const char* buffer) {
    return result == 0 ? buffer : "unknown error";
}
[[maybe_unused]] const char* ErrorText(const char* result, const char*) { return result; }

std::string Reason(int error) {
    char buffer[256] = {};
    return ErrorText(strerror_r(error, buffer, sizeof buffer), buffer);
}

}  // namespace

struct LineReader::Impl {
    explicit Impl(ByteSource& source) : buffer(source, kReadBytes) {}

    // Where the line at position ends: its length and the bytes it consumes with its
    // terminator. False when no line is left (a line cut short by a read error included).
    bool NextLine(std::size_t* length, std::size_t* consumed) {
        buffer.Fill(position, position + static_cast<std::int64_t>(line_scan::kMaxLine) + 2);
        const auto available = static_cast<std::size_t>(buffer.End() - position);
        if (available == 0) return false;
        bool unterminated = false;
        *consumed = line_scan::SplitLine(buffer.At(position), available, length, &unterminated);
        return !(unterminated && buffer.Failed());
    }

    ReadBuffer buffer;
    std::int64_t position = 0;  // bytes consumed by the lines returned so far
};

LineReader::LineReader(ByteSource& source) : impl_(new Impl(source)) {}

LineReader::~LineReader() { delete impl_; }

bool LineReader::ReadLine(std::string* line) {
    std::size_t length = 0;
    std::size_t consumed = 0;
    if (!impl_->NextLine(&length, &consumed)) {
        line->clear();
        return false;
    }
    line->assign(impl_->buffer.At(impl_->position), length);
    impl_->position += static_cast<std::int64_t>(consumed);
    return true;
}

std::int64_t LineReader::Position() const { return impl_->position; }

bool LineReader::AtEnd() {
    std::size_t length = 0;
    std::size_t consumed = 0;
    return !impl_->NextLine(&length, &consumed);
}

bool LineReader::Failed() const { return impl_->buffer.Failed(); }

std::string LineReader::Error() const { return impl_->buffer.Error(); }

FileByteSource::~FileByteSource() { Close(); }

std::string FileByteSource::Open(const std::string& path) {
    Close();
    path_ = path;
    error_.clear();
    size_ = 0;
    // O_NONBLOCK only for the open itself, so a FIFO without a writer cannot hang it. No
    // lock against other readers or writers: a message base is only ever read here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error_ = path + ": " + Reason(errno);
        return error_;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error_ = path + ": " + Reason(errno);
        ::close(fd);
        return error_;
    }
    if (S_ISDIR(info.st_mode)) {
        error_ = path + ": " + Reason(EISDIR);
        ::close(fd);
        return error_;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) static_cast<void>(::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK));
    fd_ = fd;
    size_ = static_cast<std::int64_t>(info.st_size);
    return {};
}

std::int64_t FileByteSource::Read(char* buffer, std::size_t n) {
    if (fd_ < 0) {
        error_ = path_ + ": " + Reason(EBADF);
        return -1;
    }
    while (true) {
        const ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0) return static_cast<std::int64_t>(got);
        if (errno == EINTR) continue;
        error_ = path_ + ": " + Reason(errno);
        return -1;
    }
}

void FileByteSource::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string ReadAllLines(const std::string& path, std::vector<std::string>* lines) {
    FileByteSource source;
    if (std::string error = source.Open(path); !error.empty()) return error;
    LineReader reader(source);
    std::string line;
    while (reader.ReadLine(&line)) lines->push_back(std::move(line));
    return reader.Failed() ? reader.Error() : std::string();
}

}  // namespace quarnel
