#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <utility>

#include "platform/file_lock.h"

namespace quarnel::platform {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// A large new file is sent to the disk while it is written, this much at a time, so that the
// sync before the rename waits for the last part only.
constexpr std::uint64_t kSyncStep = std::uint64_t{4} << 20;
constexpr int kNameAttempts = 100;
constexpr std::size_t kRandomLength = 12;
constexpr std::string_view kTempInfix = ".quarnel-";
constexpr std::string_view kTempSuffix = ".tmp";

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string RandomPart() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator(std::random_device{}() ^
                                           static_cast<std::uint64_t>(getpid()));
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kChars) - 2);
    std::string part(kRandomLength, ' ');
    for (char& c : part) c = kChars[pick(generator)];
    return part;
}

// The folder (with its trailing "/") and the name of a resolved, absolute target.
std::pair<std::string, std::string> SplitTarget(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    return {target.substr(0, slash + 1), target.substr(slash + 1)};
}

// The start of every new file a writer makes for a target of this name (a long name by its
// stem, so that the whole name stays within the file systems' limit).
std::string TempPrefix(const std::string& name) {
    return "." + CompanionStem(name) + std::string(kTempInfix);
}

bool IsTempName(std::string_view entry, std::string_view prefix) {
    if (entry.size() != prefix.size() + kRandomLength + kTempSuffix.size()) return false;
    if (!entry.starts_with(prefix) || !entry.ends_with(kTempSuffix)) return false;
    const std::string_view random = entry.substr(prefix.size(), kRandomLength);
    return std::all_of(random.begin(), random.end(), IsAlnum);
}

// The identity of the entry name in the folder open as dir_fd, a link not followed.
// True when the name in the folder open as dir_fd still leads to the file open as fd.
bool StillNamed(int dir_fd, const std::string& name, int fd) {
    const std::optional<FileIdentity> entry = IdentityOfEntryAt(dir_fd, name);
    const std::optional<FileIdentity> open = IdentityOf(fd);
    return entry && open && entry->SameFileAs(*open);
}

std::function<void()>& AfterWriteTargetFound() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void internal::SetAfterWriteTargetFound(std::function<void()> hook) {
    AfterWriteTargetFound() = std::move(hook);
}

std::optional<FileError> FindWriteTarget(const std::string& path, std::string* target,
                                         bool* exists) {
    *exists = false;
    if (path.empty()) return ErrnoError(path, ENOENT);
    if (path.back() == '/') {
        // No file is made under such a name: a folder stands there (or would have to), or
        // the name before the '/' is a file, which is no folder.
        struct stat st {};
        const int error = stat(path.c_str(), &st) == 0 || errno == ENOENT ? EISDIR : errno;
        return ErrnoError(path, error);
    }
    if (auto refused = ResolveWriteTarget(path, target)) return refused;
    return CheckWriteTarget(path, *target, exists);
}

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

std::optional<FileError> AtomicFileWriter::Open(const std::string& path) {
    Abort();
    path_ = path;
    error_.reset();
    requirement_ = Requirement::kNone;
    committed_.reset();
    replaced_existing_ = false;
    replaced_links_ = 0;
    target_path_.clear();

    bool exists = false;
    if ((error_ = FindWriteTarget(path, &target_path_, &exists))) return error_;
    if (AfterWriteTargetFound()) AfterWriteTargetFound()();
    // Everything from here on is done in the folder found, open: a folder of the path that
    // is swapped for a link now leads nowhere else.
    const auto [dir, name] = SplitTarget(target_path_);
    target_name_ = name;
    dir_fd_ = OpenFolderAsFound(dir);
    if (dir_fd_ < 0) {
        if (errno == ELOOP) {
            Fail(kChangedMeanwhile);
        } else {
            Fail(errno);
        }
        return error_;
    }
    // A target that may not be written is not replaced either, as an in-place write would
    // fail: a file marked read-only stays as it is.
    if (exists && faccessat(dir_fd_, name.c_str(), W_OK, AT_EACCESS) != 0) {
        Fail(errno);
        return error_;
    }
    struct stat st {};
    if (exists && fstatat(dir_fd_, name.c_str(), &st, 0) != 0) {
        Fail(errno);
        return error_;
    }

    for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
        std::string temp = TempPrefix(name) + RandomPart() + std::string(kTempSuffix);
        // 0666 under O_CREAT lets the kernel apply the umask for a new target.
        const int fd = openat(dir_fd_, temp.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            Fail(errno);
            return error_;
        }
        // The lock marks the file as live. A clean-up that came between the create and the
        // lock has removed the name (or holds the lock to do so): then take another name.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillNamed(dir_fd_, temp, fd)) {
            close(fd);
            continue;
        }
        fd_ = fd;
        temp_name_ = std::move(temp);
    }
    if (fd_ < 0) {
        Fail(EEXIST);
        return error_;
    }

    if (exists) {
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
    return std::nullopt;
}

void AtomicFileWriter::Write(std::string_view bytes) {
    if (fd_ < 0 || error_) return;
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
    while (!bytes.empty() && !error_) {
        const ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno != EINTR) Fail(errno);
            continue;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written_ += static_cast<std::uint64_t>(n);
    }
#if defined(SYNC_FILE_RANGE_WRITE)
    if (!error_ && written_ - sync_started_ >= kSyncStep) {
        // Starts the write-back and returns; a failure is reported by the sync in Commit().
        static_cast<void>(sync_file_range(fd_, static_cast<off_t>(sync_started_),
                                          static_cast<off_t>(written_ - sync_started_),
                                          SYNC_FILE_RANGE_WRITE));
        sync_started_ = written_;
    }
#endif
}

void AtomicFileWriter::Fail(int error) {
    if (!error_) error_ = ErrnoError(path_, error);
}

void AtomicFileWriter::Fail(Reason reason) {
    if (!error_) error_ = FileError{path_, std::move(reason)};
}

std::optional<FileError> AtomicFileWriter::Commit() {
    if (fd_ < 0) {
        Fail(EBADF);
        return error_;
    }
    if (!error_) Flush();
    if (!error_ && !attribute_name_.empty()) {
        static_cast<void>(fsetxattr(fd_, attribute_name_.c_str(), attribute_value_.data(),
                                    attribute_value_.size(), 0));
    }
    // fsync reports the write errors that come late (NFS and friends). The file is closed
    // only after the rename: its lock keeps a clean-up away until then.
    if (!error_ && fsync(fd_) != 0) Fail(errno);
    if (!error_ && Replace()) {
        temp_name_.clear();
        committed_ = IdentityOf(fd_);
        fsync(dir_fd_);  // best effort
    }
    Abort();
    return error_;
}

// The rename, after the last look at the target. False with error_ set when it did not
// happen.
bool AtomicFileWriter::Replace() {
    const char* const target = target_name_.c_str();
    const char* const temp = temp_name_.c_str();
    const std::optional<FileIdentity> now = IdentityOfEntryAt(dir_fd_, target_name_);
    replaced_existing_ = now.has_value();
    struct stat st {};
    replaced_links_ =
        now && fstatat(dir_fd_, target, &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_nlink : 0;
    if ((requirement_ == Requirement::kUnchanged && now != required_) ||
        (requirement_ == Requirement::kAbsent && now)) {
        Fail(kChangedMeanwhile);
        return false;
    }
    if (requirement_ == Requirement::kAbsent) {
        // Only a file that appears between the look and the rename could be lost; the kernel
        // closes that gap where the file system can.
        if (renameat2(dir_fd_, temp, dir_fd_, target, RENAME_NOREPLACE) == 0) {
            return true;
        }
        if (errno == EEXIST) {
            Fail(kChangedMeanwhile);
            return false;
        }
        if (errno != EINVAL) {
            Fail(errno);
            return false;
        }
    }
    if (renameat(dir_fd_, temp, dir_fd_, target) != 0) {
        Fail(errno);
        return false;
    }
    return true;
}

void AtomicFileWriter::Abort() {
    // The name goes first, while the lock still keeps a clean-up away from it.
    if (!temp_name_.empty()) {
        unlinkat(dir_fd_, temp_name_.c_str(), 0);
        temp_name_.clear();
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (dir_fd_ >= 0) {
        close(dir_fd_);
        dir_fd_ = -1;
    }
    buffer_ = std::string();
}

std::optional<FileError> ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
    AtomicFileWriter writer;
    if (std::optional<FileError> error = writer.Open(path)) return error;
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
    std::string target;
    if (path.empty() || path.back() == '/' || ResolveWriteTarget(path, &target)) return 0;
    const auto [dir, name] = SplitTarget(target);
    const std::string prefix = TempPrefix(name);
    const int dir_fd = OpenFolderAsFound(dir);
    if (dir_fd < 0) return 0;
    DIR* stream = fdopendir(dir_fd);
    if (stream == nullptr) {
        close(dir_fd);
        return 0;
    }
    std::size_t removed = 0;
    while (const dirent* item = readdir(stream)) {
        if (!IsTempName(item->d_name, prefix)) continue;
        const std::string temp = item->d_name;
        const int fd = OpenForFlockAt(dir_fd, temp, O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // A live writer holds the lock; a file that is not one of ours, or no longer under
        // this name, stays.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            StillNamed(dir_fd, temp, fd) && unlinkat(dir_fd, temp.c_str(), 0) == 0) {
            ++removed;
        }
        close(fd);
    }
    closedir(stream);  // closes dir_fd
    return removed;
}

}  // namespace quarnel::platform
