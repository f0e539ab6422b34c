/*
 * Reads files line by line. LineReader takes lines out of a ReadBuffer over any ByteSource,
 * splitting them with line_scan::SplitLine and keeping the byte position of the next line.
 * FileByteSource is the ByteSource for a file descriptor; it can also take a read lock before use.
 * While a test limit is set, it counts its open files and refuses opens past the limit with
 * EMFILE. ReadAllLines puts the two together for a whole file, looking for a stop request as it
 * goes.
 */
#include "engine/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/info_handle.h"
#include "engine/line_scan.h"
#include "engine/read_buffer.h"
#include "engine/run_values.h"
#include "engine/test_seams.h"
#include "platform/file_checks.h"
#include "platform/file_lock.h"
#include "platform/thread.h"

namespace quarnel {

namespace {

constexpr std::size_t kReadBytes = std::size_t{64} << 10;
// ReadAllLines looks at the stop request this often.
constexpr std::size_t kStopCheckLines = 4096;

}  // namespace

struct LineReader::Impl {
    explicit Impl(ByteSource& source) : buffer(source, kReadBytes) {}

    // Where the line at position ends: its length and the bytes it consumes with its
    // terminator. False when no line is left (a line cut short by a read error included).
    bool NextLine(std::size_t* length, std::size_t* consumed) {
        // Asks for enough bytes past position to hold a line of the longest length plus two more,
        // so SplitLine sees such a line together with what follows it.
        buffer.Fill(position, position + static_cast<std::int64_t>(line_scan::kMaxLine) + 2);
        const auto available = static_cast<std::size_t>(buffer.End() - position);
        if (available == 0) return false;
        bool unterminated = false;
        *consumed = line_scan::SplitLine(buffer.At(position), available, length, &unterminated);
        // A last line without a terminator still counts, unless the buffer failed: then it may
        // have been cut by the read error, and it is dropped.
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
    // The output is cleared when no line is left, so a caller never sees the previous line again.
    if (!impl_->NextLine(&length, &consumed)) {
        line->clear();
        return false;
    }
    line->assign(impl_->buffer.At(impl_->position), length);
    // consumed includes the terminator, so position moves to the next line's first byte.
    impl_->position += static_cast<std::int64_t>(consumed);
    return true;
}

std::int64_t LineReader::Position() const { return impl_->position; }

bool LineReader::AtEnd() {
    std::size_t length = 0;
    std::size_t consumed = 0;
    // Looks ahead without moving position; it may fill the buffer, which is why it is not const.
    return !impl_->NextLine(&length, &consumed);
}

bool LineReader::Failed() const { return impl_->buffer.Failed(); }

std::string LineReader::Error() const { return impl_->buffer.Error(); }

namespace {

// TestSeams::LimitOpenFiles: written only while no run exists. kNoLimit: none.
constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
std::atomic<std::size_t>& OpenFileLimit() {
    static std::atomic<std::size_t> limit{kNoLimit};
    return limit;
}
std::atomic<std::size_t> g_open_files{0};  // counted while a limit is set

}  // namespace

void TestSeams::LimitOpenFiles(std::size_t files) {
    assert(!Quarn.RunExists.load());
    OpenFileLimit().store(files);
    g_open_files.store(0);
}

FileByteSource::~FileByteSource() { Close(); }

std::optional<FileError> FileByteSource::Open(const std::string& path) {
    Close();
    error_.clear();
    size_ = 0;
    const std::size_t limit = OpenFileLimit().load();
    if (limit != kNoLimit) {
        // The count goes up first and is taken back when it was already at the limit. With a limit
        // of 2, the third open sees 2 and fails with EMFILE, as the system would at its own limit.
        if (g_open_files.fetch_add(1) >= limit) {
            g_open_files.fetch_sub(1);
            open_error_ = EMFILE;
            return platform::ErrnoError(path, EMFILE);
        }
        // Records that this source holds one count, so Uncount gives back exactly that one.
        counted_ = true;
    }
    // No lock against other readers or writers: a list file is only ever read here.
    int fd = -1;
    if (std::optional<FileError> error = platform::OpenRegularFile(path, &fd, &open_error_)) {
        // A failed open gives back the count it took.
        Uncount();
        return error;
    }
    fd_ = fd;
    const std::optional<platform::FileIdentity> identity = platform::IdentityOf(fd);
    size_ = identity ? identity->size : 0;
    return std::nullopt;
}

std::optional<FileError> FileByteSource::OpenLocked(const std::string& path, TInfoHandle& info) {
    if (std::optional<FileError> error = Open(path)) return error;
    const platform::LockWait lock = platform::LockForReading(
        fd_, kReadLockWaitMs, [&] { info.PUTSTR("Warte auf Freigabe von " + path); });
    if (lock == platform::LockWait::kTaken) {
        // What a writer left while we waited counts.
        const std::optional<platform::FileIdentity> identity = platform::IdentityOf(fd_);
        // The size is read again after the lock, since the size taken at Open may predate a
        // writer's change.
        size_ = identity ? identity->size : 0;
        return std::nullopt;
    }
    Close();
    // The file is closed first. A stop request reads as "stopped"; every other outcome reads as
    // locked by another program.
    return FileError{path, lock == platform::LockWait::kStopped ? kStoppedReason : kLockedByWriter};
}

std::int64_t FileByteSource::Read(char* buffer, std::size_t n) {
    if (fd_ < 0) {
        error_ = platform::SystemReason(EBADF);
        return -1;
    }
    while (true) {
        const ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0) return static_cast<std::int64_t>(got);
        // A read interrupted by a signal is tried again rather than reported.
        if (errno == EINTR) continue;
        error_ = platform::SystemReason(errno);
        return -1;
    }
}

void FileByteSource::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    Uncount();
}

void FileByteSource::Uncount() {
    if (counted_) g_open_files.fetch_sub(1);
    counted_ = false;
}

std::optional<FileError> ReadAllLines(const std::string& path, std::vector<std::string>* lines) {
    FileByteSource source;
    if (std::optional<FileError> error = source.Open(path)) return error;
    LineReader reader(source);
    std::string line;
    for (std::size_t count = 1; reader.ReadLine(&line); ++count) {
        lines->push_back(std::move(line));
        // Counting from 1 checks after every 4096th line. Lines read up to a stop or a read error
        // stay appended in *lines.
        if (count % kStopCheckLines == 0 && platform::StopRequested()) {
            return FileError{path, kStoppedReason};
        }
    }
    if (reader.Failed()) return FileError{path, reader.Error()};
    return std::nullopt;
}

}  // namespace quarnel
