#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

namespace quarnel::platform {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr int kNameAttempts = 100;

std::string RandomSuffix() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator(std::random_device{}() ^
                                           static_cast<std::uint64_t>(getpid()));
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kChars) - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix) c = kChars[pick(generator)];
    return suffix;
}

// The file a write to path replaces: a symbolic link is followed so that the link stays a
// link. A dangling link is replaced itself.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return path;
    return resolved;
}

void SyncDirectory(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

std::string AtomicFileWriter::Open(const std::string& path) {
    Abort();
    path_ = path;
    error_.clear();
    replaced_existing_ = false;
    target_path_ = ResolveTarget(path);

    const std::size_t slash = target_path_.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target_path_.substr(0, slash + 1);
    const std::string name =
        slash == std::string::npos ? target_path_ : target_path_.substr(slash + 1);
    if (name.empty()) {
        Fail(path.empty() ? ENOENT : EISDIR);
        return error_;
    }

    struct stat st {};
    const bool have_target = stat(target_path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // A target that may not be written is not replaced either, as an in-place write would
    // fail: a file marked read-only stays as it is.
    if (have_target && faccessat(AT_FDCWD, target_path_.c_str(), W_OK, AT_EACCESS) != 0) {
        Fail(errno);
        return error_;
    }

    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string temp = dir + "." + name + "." + RandomSuffix();
        // 0666 under O_CREAT lets the kernel apply the umask for a new target.
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temp_path_ = std::move(temp);
            break;
        }
        if (errno != EEXIST) {
            Fail(errno);
            return error_;
        }
    }
    if (fd_ < 0) {
        Fail(EEXIST);
        return error_;
    }

    if (have_target) {
        // Best effort: the content matters more than the bits, and only root may give a
        // file to another owner.
        fchmod(fd_, st.st_mode & 07777);
        struct stat mine {};
        if (fstat(fd_, &mine) == 0 && (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid)) {
            [[maybe_unused]] const int rc = fchown(fd_, st.st_uid, st.st_gid);
            fchmod(fd_, st.st_mode & 07777);  // chown may have dropped set-id bits
        }
    }
    buffer_.reserve(kBufferSize);
    return "";
}

void AtomicFileWriter::Write(std::string_view bytes) {
    if (fd_ < 0 || !error_.empty()) return;
    if (buffer_.size() + bytes.size() > kBufferSize) Flush();
    if (bytes.size() >= kBufferSize) {
        WriteAll(bytes);  // one large piece: no point in slicing it through the buffer
    } else {
        buffer_.append(bytes);
    }
}

void AtomicFileWriter::Flush() {
    WriteAll(buffer_);
    buffer_.clear();
}

void AtomicFileWriter::WriteAll(std::string_view bytes) {
    while (!bytes.empty() && error_.empty()) {
        const ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno != EINTR) Fail(errno);
            continue;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void AtomicFileWriter::Fail(int error) {
    if (error_.empty()) error_ = path_ + ": " + std::system_category().message(error);
}

std::string AtomicFileWriter::Commit() {
    if (fd_ < 0) {
        if (error_.empty()) Fail(EBADF);
        return error_;
    }
    if (error_.empty()) Flush();
    if (error_.empty() && fsync(fd_) != 0) Fail(errno);
    if (close(fd_) != 0) Fail(errno);  // NFS and friends report late write errors here
    fd_ = -1;
    if (error_.empty()) {
        struct stat st {};
        const bool existed = lstat(target_path_.c_str(), &st) == 0;
        if (rename(temp_path_.c_str(), target_path_.c_str()) == 0) {
            temp_path_.clear();
            replaced_existing_ = existed;
            const std::size_t slash = target_path_.rfind('/');
            SyncDirectory(slash == std::string::npos ? "." : target_path_.substr(0, slash + 1));
        } else {
            Fail(errno);
        }
    }
    Abort();
    return error_;
}

void AtomicFileWriter::Abort() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temp_path_.empty()) {
        unlink(temp_path_.c_str());
        temp_path_.clear();
    }
    buffer_ = std::string();
}

std::string ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
    AtomicFileWriter writer;
    if (std::string error = writer.Open(path); !error.empty()) return error;
    writer.Write(bytes);
    return writer.Commit();
}

void IgnoreFileSizeSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

std::size_t RemoveStaleTempFiles(const std::string& path) {
    const std::string target = ResolveTarget(path);
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string prefix =
        "." + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".";
    const std::size_t suffix_length = RandomSuffix().size();
    std::size_t removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + suffix_length || !name.starts_with(prefix)) continue;
        const bool random_suffix =
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
        std::error_code type_ec;
        if (!random_suffix || !it->is_regular_file(type_ec)) continue;
        std::error_code remove_ec;
        if (std::filesystem::remove(it->path(), remove_ec)) ++removed;
    }
    return removed;
}

}  // namespace quarnel::platform
