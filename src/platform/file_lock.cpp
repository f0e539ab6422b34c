#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/file_checks.h"
#include "platform/thread.h"

namespace quarnel::platform {

namespace {

// Runs try_once (0: taken, EWOULDBLOCK: held by another, else a failure) until it takes the
// lock, fails, the wait is over or a forced end is requested. *error gets the failure.
template <typename Try>
LockWait WaitForLock(Try try_once, std::uint32_t wait_ms, const std::function<void()>& waiting,
                     int* error) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    bool told = false;
    while (true) {
        const int rc = try_once();
        if (rc == 0) return LockWait::kTaken;
        if (rc != EWOULDBLOCK) {
            *error = rc;
            return LockWait::kFailed;
        }
        if (std::chrono::steady_clock::now() >= deadline) return LockWait::kBusy;
        if (!told && waiting) waiting();
        told = true;
        if (DosSleep(kLockRetryMs) != 0 || StopRequested()) return LockWait::kStopped;
    }
}

// Opens the lock file name in the folder open as dir_fd, creating it when missing; -1 with
// errno set on a failure.
// O_NONBLOCK: a FIFO planted under this name must not hang the open; O_NOFOLLOW: nor may a
// link lead the creation elsewhere. A new lock file is made readable for everyone, whatever
// the umask: another user who may change the guarded file takes the lock through a
// read-only descriptor, and a file only its maker may open would keep that user's runs away
// for good.
int OpenLockFileIn(int dir_fd, const std::string& name) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    constexpr mode_t kMode = 0644;
    // A lock file removed between the two opens is made again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int created = OpenForFlockAt(dir_fd, name, kFlags | O_CREAT | O_EXCL, kMode);
        if (created >= 0) {
            if (fchmod(created, kMode) != 0) {
                const int error = errno;
                close(created);
                errno = error;
                return -1;
            }
            return created;
        }
        if (errno != EEXIST) return -1;
        const int existing = OpenForFlockAt(dir_fd, name, kFlags);
        if (existing >= 0 || errno != ENOENT) return existing;
    }
    return -1;
}

// The same in the folder of path, opened as found (OpenFolderAsFound): a folder of the path
// swapped for a link meanwhile gets no lock file.
int OpenLockFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return OpenLockFileIn(AT_FDCWD, path);
    const int dir_fd = OpenFolderAsFound(path.substr(0, slash + 1));
    if (dir_fd < 0) return -1;
    const int fd = OpenLockFileIn(dir_fd, path.substr(slash + 1));
    const int error = errno;
    close(dir_fd);
    errno = error;
    return fd;
}

}  // namespace

int OpenForFlock(const std::string& path, int flags, mode_t mode) {
    return OpenForFlockAt(AT_FDCWD, path, flags, mode);
}

int OpenForFlockAt(int dir_fd, const std::string& name, int flags, mode_t mode) {
    const int fd = openat(dir_fd, name.c_str(), O_RDWR | flags, mode);
    // EPERM: a file marked append-only or immutable opens for reading alone.
    if (fd >= 0 || (errno != EACCES && errno != EROFS && errno != EPERM)) return fd;
    return openat(dir_fd, name.c_str(), O_RDONLY | flags, mode);
}

LockWait LockForReading(int fd, std::uint32_t wait_ms, const std::function<void()>& waiting) {
    const auto try_once = [fd] {
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file, however it grows
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
        return errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno;
    };
    int error = 0;
    const LockWait result = WaitForLock(try_once, wait_ms, waiting, &error);
    // EINVAL, ENOLCK and the like: this file system keeps no such locks.
    return result == LockWait::kFailed ? LockWait::kTaken : result;
}

std::string CompanionStem(const std::string& name) {
    if (name.size() <= kLongestWholeStem) return name;
    constexpr std::size_t kKept = 200;
    std::size_t cut = kKept;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    // FNV-1a: fixed, so that every process and every version finds the same lock file.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return name.substr(0, cut) + "~" + digits;
}

std::string LockFileNameBeside(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    return target.substr(0, slash + 1) + "." + CompanionStem(target.substr(slash + 1)) +
           ".quarnel.lock";
}

std::optional<pid_t> FlockHolder(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 4713 fe:00:10954298 0 EOF"; a waiter's line has "->" before
    // FLOCK. The device is the file system's own, which some (btrfs, overlay) give stat()
    // differently: without a line for this device and inode, the lines for the inode alone
    // count when they name one process.
    std::ifstream locks("/proc/locks");
    std::string line;
    std::optional<pid_t> exact;
    std::set<pid_t> by_inode;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number;
        std::string kind;
        std::string mode;
        std::string access;
        long long pid = 0;
        std::string where;
        if (!(fields >> number >> kind >> mode >> access >> pid >> where)) continue;
        if (kind != "FLOCK" || pid <= 0) continue;
        unsigned major_number = 0;
        unsigned minor_number = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major_number, &minor_number, &inode) != 3 ||
            inode != static_cast<unsigned long long>(st.st_ino)) {
            continue;
        }
        if (major_number == major(st.st_dev) && minor_number == minor(st.st_dev)) {
            exact = static_cast<pid_t>(pid);
        }
        by_inode.insert(static_cast<pid_t>(pid));
    }
    if (exact) return exact;
    if (by_inode.size() == 1) return *by_inode.begin();
    return std::nullopt;
}

LockWait LockFile::Take(const std::string& path, std::uint32_t wait_ms,
                        const std::function<void()>& waiting, FileError* error) {
    Release();
    holder_.reset();
    const int fd = OpenLockFile(path);
    if (fd < 0) {
        *error = ErrnoError(path, errno);
        return LockWait::kFailed;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        *error = ErrnoError(path, errno);
        close(fd);
        return LockWait::kFailed;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? ErrnoError(path, EISDIR) : FileError{path, kNotRegularFile};
        close(fd);
        return LockWait::kFailed;
    }
    const auto try_once = [fd] {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        return errno == EINTR ? EWOULDBLOCK : errno;
    };
    const auto on_wait = [this, fd, &waiting] {
        holder_ = FlockHolder(fd);
        if (waiting) waiting();
    };
    int failure = 0;
    const LockWait result = WaitForLock(try_once, wait_ms, on_wait, &failure);
    if (result != LockWait::kTaken) {
        if (result == LockWait::kFailed) *error = ErrnoError(path, failure);
        // The holder at the end may be another than the one waited for first.
        if (result == LockWait::kBusy) {
            if (const std::optional<pid_t> now = FlockHolder(fd)) holder_ = now;
        }
        close(fd);
        return result;
    }
    fd_ = fd;
    return LockWait::kTaken;
}

void LockFile::Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace quarnel::platform
