#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/file_error.h"

namespace quarnel::platform {

enum class LockWait {
    kTaken,    // the lock is held
    kBusy,     // another holder kept it for the whole wait
    kStopped,  // the calling thread's forced end was requested while it waited
    kFailed,   // the lock file could not be used (LockFile only)
};

// How often a lock held by another is tried again while waiting for it.
inline constexpr std::uint32_t kLockRetryMs = 50;

// Takes a shared read lock on the whole file behind fd (an open-file-description lock,
// F_OFD_SETLK with F_RDLCK): readers share it, and a writer holding a whole-file fcntl write
// lock (of its process or of an open file description) keeps it away, as the message-base
// libraries' share modes do. When a writer holds it, waiting() is called once, and the lock
// is tried again every kLockRetryMs up to wait_ms. A file system without such locks is read
// without one (kTaken). The lock goes with the last close of fd.
LockWait LockForReading(int fd, std::uint32_t wait_ms, const std::function<void()>& waiting);

// Opens path (open(2) flags added to the access mode) for an exclusive flock: for reading
// and writing where this user may write it, as an NFS client takes such a flock as a
// byte-range write lock, which fails with EBADF on a read-only descriptor; for reading only
// when writing is refused (another user's file, a read-only mount, a file marked
// append-only or immutable), which serves a local flock just as well. -1 with errno set on
// a failure.
int OpenForFlock(const std::string& path, int flags, mode_t mode = 0);
// The same for name in the folder open as dir_fd (AT_FDCWD: the current folder).
int OpenForFlockAt(int dir_fd, const std::string& name, int flags, mode_t mode = 0);

// The name of a file as it stands in the names of its companions, the lock file and a
// writer's new files: the name itself, or, when it is longer than kLongestWholeStem bytes and
// the companions' names would pass the file systems' limit of 255 bytes, its first 200 bytes
// (cut before a UTF-8 sequence), "~" and 16 hex digits of a hash of the whole name. The same
// name gives the same stem in every process and every run, so all writers agree on the lock.
inline constexpr std::size_t kLongestWholeStem = 229;
std::string CompanionStem(const std::string& name);

// The lock file that keeps two changes of one file apart: "." + stem + ".quarnel.lock" beside
// target, the file's real name (links resolved, see ResolveWriteTarget), so that every name
// of the file leads to the same lock.
std::string LockFileNameBeside(const std::string& target);

// The process that holds an flock on the file open as fd, as the kernel lists it in
// /proc/locks; nullopt when that cannot be known (no /proc, a holder in another pid namespace,
// no holder any more).
std::optional<pid_t> FlockHolder(int fd);

// An exclusive flock on a small file of its own, for as long as the object holds it: one
// holder at a time, whatever the process, user or environment; the kernel drops it when the
// holder dies, so nothing stale is left. The file itself stays (removing it while another
// process opens it would give two holders of two files).
class LockFile {
public:
    LockFile() = default;
    ~LockFile() { Release(); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Opens path, creating it (mode 0644 whatever the umask) when missing, never through a
    // symbolic link and only when it is a regular file, and takes the lock. When another
    // holds it, waiting() is called once and the lock is tried again every kLockRetryMs up
    // to wait_ms. kFailed sets *error (the file named as path).
    LockWait Take(const std::string& path, std::uint32_t wait_ms,
                  const std::function<void()>& waiting, FileError* error);
    void Release();
    bool Held() const { return fd_ >= 0; }
    // The process that held the lock when Take() began to wait, and again when it gave up
    // (kBusy), as FlockHolder() tells it; nullopt when Take() did not wait or it is not known.
    // waiting() may ask for it.
    std::optional<pid_t> Holder() const { return holder_; }

private:
    int fd_ = -1;
    std::optional<pid_t> holder_;
};

}  // namespace quarnel::platform
