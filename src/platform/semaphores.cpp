#include "platform/semaphores.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/file_error.h"
#include "platform/home_folder.h"
#include "platform/thread.h"
#include "platform/wait_internal.h"

namespace quarnel::platform {
namespace {

constexpr std::string_view kNamePrefix = "\\SEM32\\";
constexpr std::size_t kMaxNameLength = 255;
constexpr std::uint32_t kSharedAttribute = 0x01;  // named semaphores are shared anyway
constexpr std::uint32_t kMaxPostCount = 0xFFFF;
constexpr std::uint32_t kMaxNesting = 0xFFFF;
constexpr std::uint32_t kMaxOpensPerSemaphore = 0xFFFF;
constexpr std::size_t kMaxHandles = 0xFFFF;

enum class Kind { kEvent, kMutex };

// The kind and the name never change after the creation; everything else is guarded by the
// layer's one lock.
struct Semaphore {
    Kind kind = Kind::kEvent;
    std::string name;  // canonical form, the key of Registry::by_name
    std::string note;  // the holder note when it was created
    int lock_fd QUARNEL_GUARDED_BY(internal::WaitMutex()) =
        -1;  // holds the flock that reserves the name system-wide
    std::uint32_t opens QUARNEL_GUARDED_BY(internal::WaitMutex()) = 0;
    std::uint32_t waiters QUARNEL_GUARDED_BY(internal::WaitMutex()) = 0;
    // Event.
    std::uint32_t post_count QUARNEL_GUARDED_BY(internal::WaitMutex()) = 0;
    // Lets a waiter see a post that a reset undid.
    std::uint64_t post_generation QUARNEL_GUARDED_BY(internal::WaitMutex()) = 0;
    // Mutex.
    std::uint64_t owner QUARNEL_GUARDED_BY(internal::WaitMutex()) =
        0;  // owner token of the owning thread, 0 when unowned
    std::uint32_t nesting QUARNEL_GUARDED_BY(internal::WaitMutex()) = 0;
    bool owner_died QUARNEL_GUARDED_BY(internal::WaitMutex()) = false;
};

struct Registry {
    std::unordered_map<std::string, std::shared_ptr<Semaphore>> by_name
        QUARNEL_GUARDED_BY(internal::WaitMutex());
    std::unordered_map<std::uintptr_t, std::shared_ptr<Semaphore>> handles
        QUARNEL_GUARDED_BY(internal::WaitMutex());
    // Handles are never reused, so a stale one stays invalid.
    std::uintptr_t next_handle QUARNEL_GUARDED_BY(internal::WaitMutex()) = 1;
    int dir_fd QUARNEL_GUARDED_BY(internal::WaitMutex()) =
        -1;  // the lock-file directory, opened at the first create
    std::string dir_name QUARNEL_GUARDED_BY(internal::WaitMutex());  // as found, for messages
    // Why the directory, or a lock file in it, was refused at the last create.
    std::optional<FileError> folder_problem QUARNEL_GUARDED_BY(internal::WaitMutex());
    std::string holder_note QUARNEL_GUARDED_BY(internal::WaitMutex());  // SetSemaphoreHolderNote
};

Registry& TheRegistry() {
    static auto* const registry = new Registry;  // outlives every thread, see WaitMutex()
    return *registry;
}

// Owner tokens identify threads for mutex ownership. A token is never reused, unlike a
// thread id, so a mutex abandoned by an ended thread can never look owned by a new one.
std::atomic<std::uint64_t> g_next_owner{1};
thread_local std::uint64_t t_owner = 0;

struct OwnerExitGuard {
    OwnerExitGuard() = default;
    OwnerExitGuard(const OwnerExitGuard&) = delete;
    OwnerExitGuard& operator=(const OwnerExitGuard&) = delete;
    ~OwnerExitGuard() { internal::AbandonMutexesOfCurrentThread(); }
};

std::uint64_t CurrentOwner() {
    if (t_owner == 0) {
        // Constructed once per thread; its destructor runs when the thread ends, however it
        // was created.
        thread_local OwnerExitGuard guard;
        t_owner = g_next_owner.fetch_add(1, std::memory_order_relaxed);
    }
    return t_owner;
}

// "\SEM32\name" in upper case (names compare without regard to case), or nothing.
std::optional<std::string> CanonicalName(std::string_view name) {
    if (name.size() <= kNamePrefix.size() || name.size() > kMaxNameLength) return std::nullopt;
    std::string canonical(name);
    for (char& c : canonical) {
        if (c == '\0') return std::nullopt;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (std::string_view(canonical).substr(0, kNamePrefix.size()) != kNamePrefix) {
        return std::nullopt;
    }
    return canonical;
}

// A file name for the lock file of a canonical name: the part after the prefix with every
// byte outside [A-Z0-9._-] written as %XX; a long result is cut and completed by a hash of
// the whole name so that it stays within NAME_MAX.
std::string LockFileName(const std::string& canonical) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped = "sem-";
    for (char c : std::string_view(canonical).substr(kNamePrefix.size())) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        }
    }
    constexpr std::size_t kMaxFileName = 200;
    if (escaped.size() <= kMaxFileName) return escaped;
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (char c : canonical) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    escaped.resize(kMaxFileName - 17);
    escaped += '-';
    for (int shift = 60; shift >= 0; shift -= 4) {
        escaped += kHex[(hash >> static_cast<unsigned>(shift)) & 0x0F];
    }
    return escaped;
}

ApiRet CodeForErrno(int error) {
    switch (error) {
        case EMFILE:
        case ENFILE:
            return kErrorTooManyHandles;
        case ENOMEM:
            return kErrorNotEnoughMemory;
        default:
            return kErrorAccessDenied;
    }
}

// Whether folder belongs to the running user. A run that inherited another user's
// environment (su without "-") must make nothing in that user's runtime folder or home: a
// folder of root's there would keep that user's own runs away, and a ~/.cache of root's,
// mode 0700, every other program of that user too.
bool OwnFolder(const std::string& folder) {
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && st.st_uid == geteuid();
}

// The lock-file folder: $QUARNEL_SEM_DIR, else $XDG_RUNTIME_DIR/quarnel, else
// $XDG_CACHE_HOME/quarnel or ~/.cache/quarnel. Never a fixed name in a shared folder such
// as /tmp, where another user could create it first, nor in a runtime folder or cache
// folder of another user (OwnFolder). "" with *error set when there is no home to put it
// in.
std::string LockDirectoryName(FileError* error) {
    const auto absolute = [](const char* value) { return value != nullptr && value[0] == '/'; };
    if (const char* env = std::getenv("QUARNEL_SEM_DIR"); env != nullptr && *env != '\0') {
        return env;
    }
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); absolute(xdg) && OwnFolder(xdg)) {
        return std::string(xdg) + "/quarnel";
    }
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); absolute(xdg)) {
        cache = xdg;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) {
            *error = FileError{"~/.cache/quarnel", "kein Home-Ordner bekannt"};
            return {};
        }
        cache = home + "/.cache";
    }
    // The cache folder itself may be missing in a fresh home; it is made only in a folder of
    // the running user's own, and used only when it is one.
    struct stat st {};
    const std::string mine = stat(cache.c_str(), &st) == 0
                                 ? cache
                                 : cache.substr(0, std::max<std::size_t>(cache.rfind('/'), 1));
    if (stat(mine.c_str(), &st) == 0 && st.st_uid != geteuid()) {
        *error =
            FileError{mine, "gehört einem anderen Benutzer (" + std::to_string(st.st_uid) + ")"};
        return {};
    }
    if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = ErrnoError(cache, errno);
        return {};
    }
    return cache + "/quarnel";
}

// Opens the lock-file folder (see LockDirectoryName), created with mode 0700 when missing.
// A folder that another user owns or that others may write is refused: whoever can create
// files there could hold our names. On a refusal *problem tells the folder and why.
ApiRet OpenFolder(int* dir_fd, std::string* dir_name, FileError* problem) {
    const std::string dir = LockDirectoryName(problem);
    if (dir.empty()) return kErrorAccessDenied;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        *problem = ErrnoError(dir, errno);
        return CodeForErrno(errno);
    }
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *problem = ErrnoError(dir, errno);
        return CodeForErrno(errno);
    }
    struct stat st {};
    std::string reason;
    if (fstat(fd, &st) != 0) {
        reason = SystemReason(errno);
    } else if (st.st_uid != geteuid()) {
        reason = "gehört einem anderen Benutzer (" + std::to_string(st.st_uid) + ")";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = "auch für andere beschreibbar";
    }
    if (!reason.empty()) {
        close(fd);
        *problem = FileError{dir, reason};
        return kErrorAccessDenied;
    }
    *dir_fd = fd;
    *dir_name = dir;
    return kNoError;
}

// The folder, opened at the first create; a refusal is kept for SemaphoreFolderProblem().
ApiRet OpenLockDirectory(Registry& registry) QUARNEL_REQUIRES(internal::WaitMutex()) {
    if (registry.dir_fd >= 0) return kNoError;
    FileError problem;
    int fd = -1;
    const ApiRet rc = OpenFolder(&fd, &registry.dir_name, &problem);
    if (rc != kNoError) {
        registry.folder_problem = std::move(problem);
        return rc;
    }
    registry.dir_fd = fd;
    return kNoError;
}

// A lock file that cannot be used (a folder or a link at its name, too many open files):
// the problem names the folder and the file, so that the refusal of a run blames neither
// the origin file nor the name. Returns rc.
ApiRet LockFileProblem(Registry& registry, const std::string& file, const std::string& reason,
                       ApiRet rc) QUARNEL_REQUIRES(internal::WaitMutex()) {
    registry.folder_problem = FileError{registry.dir_name, "Sperrdatei " + file + ": " + reason};
    return rc;
}

// Tells whoever is refused the name who holds it: "<pid>\n<note>\n". Best effort: a holder
// that cannot write is only not told.
void WriteHolder(int lock_fd, const std::string& note) {
    const std::string content = std::to_string(getpid()) + "\n" + note + "\n";
    if (ftruncate(lock_fd, 0) != 0) return;
    [[maybe_unused]] const ssize_t written = pwrite(lock_fd, content.data(), content.size(), 0);
}

// The lock file of canonical in the lock-file folder, opened for a lock (created when
// missing; O_NONBLOCK: whatever stands at the name is never waited for when it is opened).
// -1 with the problem kept for SemaphoreFolderProblem() and *rc set.
int OpenLockFile(Registry& registry, const std::string& canonical, ApiRet* rc)
    QUARNEL_REQUIRES(internal::WaitMutex()) {
    registry.folder_problem.reset();
    if ((*rc = OpenLockDirectory(registry)) != kNoError) return -1;
    const std::string file = LockFileName(canonical);
    const int fd = openat(registry.dir_fd, file.c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int error = errno;
        *rc = LockFileProblem(registry, file, SystemReason(error), CodeForErrno(error));
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        *rc = LockFileProblem(registry, file, SystemReason(error), CodeForErrno(error));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        *rc = LockFileProblem(registry, file, kNotRegularFile, kErrorAccessDenied);
        return -1;
    }
    return fd;
}

// Reserves the name system-wide. Lock files are never unlinked: removing one while another
// process opens it would let two processes lock two different files of the same name.
ApiRet LockName(Registry& registry, const std::string& canonical, int* lock_fd)
    QUARNEL_REQUIRES(internal::WaitMutex()) {
    ApiRet opened = kNoError;
    const int fd = OpenLockFile(registry, canonical, &opened);
    if (fd < 0) return opened;
    int rc = 0;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return kErrorDuplicateName;
        return LockFileProblem(registry, LockFileName(canonical), SystemReason(error),
                               CodeForErrno(error));
    }
    *lock_fd = fd;
    return kNoError;
}

std::uintptr_t AddHandle(Registry& registry, const std::shared_ptr<Semaphore>& semaphore)
    QUARNEL_REQUIRES(internal::WaitMutex()) {
    const std::uintptr_t handle = registry.next_handle++;
    registry.handles.emplace(handle, semaphore);
    ++semaphore->opens;
    return handle;
}

Semaphore* FindHandle(Registry& registry, std::uintptr_t handle, Kind kind)
    QUARNEL_REQUIRES(internal::WaitMutex()) {
    const auto it = registry.handles.find(handle);
    if (it == registry.handles.end() || it->second->kind != kind) return nullptr;
    return it->second.get();
}

// Creates the semaphore; locked_fd, when not -1, is its name's lock file with the lock taken
// already (CreateEventSemWhenFree), which the semaphore then holds (or which is closed).
ApiRet CreateSemaphore(Kind kind, std::string_view name, std::uintptr_t* handle,
                       std::uint32_t attributes, bool initial_state, int locked_fd = -1) {
    struct CloseUnused {
        int& fd;
        ~CloseUnused() {
            if (fd >= 0) close(fd);
        }
    } close_unused{locked_fd};
    if (handle == nullptr) return kErrorInvalidParameter;
    *handle = 0;
    if ((attributes & ~kSharedAttribute) != 0) return kErrorInvalidParameter;
    std::optional<std::string> canonical = CanonicalName(name);
    if (!canonical) return kErrorInvalidName;
    const std::uint64_t owner = kind == Kind::kMutex && initial_state ? CurrentOwner() : 0;

    Registry& registry = TheRegistry();
    MutexLock lock(&internal::WaitMutex());
    if (registry.by_name.count(*canonical) != 0) return kErrorDuplicateName;
    if (registry.handles.size() >= kMaxHandles) return kErrorTooManyHandles;
    int lock_fd = std::exchange(locked_fd, -1);
    if (lock_fd < 0) {
        if (const ApiRet rc = LockName(registry, *canonical, &lock_fd); rc != kNoError) return rc;
    }
    WriteHolder(lock_fd, registry.holder_note);

    auto semaphore = std::make_shared<Semaphore>();
    semaphore->kind = kind;
    semaphore->name = *canonical;
    semaphore->note = registry.holder_note;
    semaphore->lock_fd = lock_fd;
    if (kind == Kind::kEvent) {
        semaphore->post_count = initial_state ? 1 : 0;
    } else if (owner != 0) {
        semaphore->owner = owner;
        semaphore->nesting = 1;
    }
    registry.by_name.emplace(std::move(*canonical), semaphore);
    *handle = AddHandle(registry, semaphore);
    return kNoError;
}

ApiRet OpenSemaphore(Kind kind, std::string_view name, std::uintptr_t* handle) {
    if (handle == nullptr) return kErrorInvalidParameter;
    *handle = 0;
    const std::optional<std::string> canonical = CanonicalName(name);
    if (!canonical) return kErrorInvalidName;

    Registry& registry = TheRegistry();
    MutexLock lock(&internal::WaitMutex());
    const auto it = registry.by_name.find(*canonical);
    if (it == registry.by_name.end() || it->second->kind != kind) return kErrorSemNotFound;
    if (it->second->opens >= kMaxOpensPerSemaphore) return kErrorTooManyOpens;
    if (registry.handles.size() >= kMaxHandles) return kErrorTooManyHandles;
    *handle = AddHandle(registry, it->second);
    return kNoError;
}

ApiRet CloseSemaphore(Kind kind, std::uintptr_t handle) {
    Registry& registry = TheRegistry();
    MutexLock lock(&internal::WaitMutex());
    Semaphore* semaphore = FindHandle(registry, handle, kind);
    if (semaphore == nullptr) return kErrorInvalidHandle;
    // A thread may not close a mutex it owns; otherwise only the final close, which would
    // end the semaphore, is refused while a thread waits on it or owns it. Other closes
    // succeed, so a thread can give up its own handle while others wait through theirs.
    if (semaphore->owner != 0 && semaphore->owner == t_owner) return kErrorSemBusy;
    if (semaphore->opens == 1 && (semaphore->waiters != 0 || semaphore->owner != 0)) {
        return kErrorSemBusy;
    }
    if (--semaphore->opens == 0) {
        // The last handle: the semaphore ends and its name is free again, here and for
        // other processes (closing the descriptor drops the flock). Its holder is forgotten
        // first, while the lock still keeps the next holder from writing.
        static_cast<void>(ftruncate(semaphore->lock_fd, 0));
        close(semaphore->lock_fd);
        registry.by_name.erase(semaphore->name);
    }
    registry.handles.erase(handle);
    return kNoError;
}

// Waits on WaitCondition() until done() holds, the timeout passes or the calling thread's
// forced end is requested. Returns kNoError when done() holds. The caller has counted itself
// into the semaphore's waiters.
template <typename Done>
ApiRet WaitUntil(std::uint32_t timeout_ms, Done done) QUARNEL_REQUIRES(internal::WaitMutex()) {
    CondVar& condition = internal::WaitCondition();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done() && !internal::CurrentStopRequested()) {
        if (timeout_ms == kSemIndefiniteWait) {
            condition.Wait(&internal::WaitMutex());
        } else if (!condition.WaitUntil(&internal::WaitMutex(), deadline)) {
            break;
        }
    }
    if (done()) return kNoError;
    return internal::CurrentStopRequested() ? kErrorInterrupt : kErrorTimeout;
}

// The signal that wakes a thread blocked in WaitForLock; its handler does nothing, and is
// installed without SA_RESTART, so that the blocked call returns EINTR.
int WakeSignal() { return SIGRTMIN + 3; }

void InstallWakeHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(WakeSignal(), &action, nullptr);
    });
}

// Takes an exclusive flock on fd, waiting for it as long as the holder keeps it, until the
// deadline (none: no limit) or a forced end of the calling thread. A timer of this thread's
// own interrupts the wait every kNameWaitLookMs to look at both; where no such timer can be
// made, the lock is tried that often instead.
ApiRet WaitForLock(int fd, std::optional<std::chrono::steady_clock::time_point> deadline) {
    InstallWakeHandler();
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal());
    sigset_t saved;
    pthread_sigmask(SIG_UNBLOCK, &wake, &saved);
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = WakeSignal();
    event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
    timer_t timer{};
    const bool timed = timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
    if (timed) {
        struct itimerspec every {};
        every.it_interval.tv_nsec = static_cast<long>(kNameWaitLookMs) * 1000000;
        every.it_value = every.it_interval;
        timer_settime(timer, 0, &every, nullptr);
    }
    ApiRet result = kNoError;
    for (;;) {
        if (internal::CurrentStopRequested()) {
            result = kErrorInterrupt;
            break;
        }
        if (deadline && std::chrono::steady_clock::now() >= *deadline) {
            result = kErrorTimeout;
            break;
        }
        if (flock(fd, timed ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) break;
        if (errno == EWOULDBLOCK && !timed) {
            if (DosSleep(kNameWaitLookMs) == kNoError) continue;
            result = kErrorInterrupt;
            break;
        }
        if (errno != EINTR) {
            result = CodeForErrno(errno);
            break;
        }
    }
    // No wake-up of the timer may reach a later call of this thread.
    pthread_sigmask(SIG_BLOCK, &wake, nullptr);
    if (timed) timer_delete(timer);
    const timespec no_wait{};
    while (sigtimedwait(&wake, nullptr, &no_wait) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return result;
}

}  // namespace

namespace internal {

void AbandonMutexesOfCurrentThread() {
    if (t_owner == 0) return;
    bool wake = false;
    {
        MutexLock lock(&WaitMutex());
        for (auto& [name, semaphore] : TheRegistry().by_name) {
            if (semaphore->kind != Kind::kMutex || semaphore->owner != t_owner) continue;
            semaphore->owner = 0;
            semaphore->nesting = 0;
            semaphore->owner_died = true;
            wake = wake || semaphore->waiters != 0;
        }
    }
    if (wake) WaitCondition().NotifyAll();
}

std::uint32_t WaitersOn(std::uintptr_t handle) {
    MutexLock lock(&WaitMutex());
    const auto it = TheRegistry().handles.find(handle);
    return it == TheRegistry().handles.end() ? 0 : it->second->waiters;
}

}  // namespace internal

void SetSemaphoreHolderNote(std::string note) {
    MutexLock lock(&internal::WaitMutex());
    TheRegistry().holder_note = std::move(note);
}

std::optional<SemaphoreHolder> SemaphoreHolderOf(std::string_view name) {
    const std::optional<std::string> canonical = CanonicalName(name);
    if (!canonical) return std::nullopt;
    int dir_fd = -1;
    {
        Registry& registry = TheRegistry();
        MutexLock lock(&internal::WaitMutex());
        if (const auto it = registry.by_name.find(*canonical); it != registry.by_name.end()) {
            return SemaphoreHolder{static_cast<long>(getpid()), it->second->note};
        }
        // The folder stays open once opened (its descriptor is never closed).
        if (registry.dir_fd < 0) return std::nullopt;
        dir_fd = registry.dir_fd;
    }
    // Read without a lock: the holder writes once, right after it took the name.
    const int fd = openat(dir_fd, LockFileName(*canonical).c_str(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string content(4096, '\0');
    ssize_t got = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = pread(fd, content.data(), content.size(), 0);
    close(fd);
    if (got <= 0) return std::nullopt;
    content.resize(static_cast<std::size_t>(got));
    // "<pid>\n<note>\n", whole.
    const std::size_t end_of_pid = content.find('\n');
    if (end_of_pid == std::string::npos || end_of_pid == 0 || end_of_pid > 18 ||
        content.back() != '\n' || content.size() == end_of_pid + 1) {
        return std::nullopt;
    }
    long pid = 0;
    for (std::size_t i = 0; i < end_of_pid; ++i) {
        if (content[i] < '0' || content[i] > '9') return std::nullopt;
        pid = pid * 10 + (content[i] - '0');
    }
    // A holder that died without its final close left its text behind.
    if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) return std::nullopt;
    return SemaphoreHolder{pid, content.substr(end_of_pid + 1, content.size() - end_of_pid - 2)};
}

std::optional<FileError> SemaphoreFolderProblem() {
    MutexLock lock(&internal::WaitMutex());
    return TheRegistry().folder_problem;
}

ApiRet DosCreateEventSem(std::string_view name, HEV* hev, std::uint32_t attributes, bool posted) {
    return CreateSemaphore(Kind::kEvent, name, hev, attributes, posted);
}

ApiRet CreateEventSemWhenFree(std::string_view name, HEV* hev, bool posted,
                              std::uint32_t timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    const ApiRet rc = CreateSemaphore(Kind::kEvent, name, hev, 0, posted);
    const std::optional<std::string> canonical = CanonicalName(name);
    if (rc != kErrorDuplicateName || !canonical) return rc;
    int fd = -1;
    {
        Registry& registry = TheRegistry();
        MutexLock lock(&internal::WaitMutex());
        if (registry.by_name.count(*canonical) != 0) return kErrorDuplicateName;
        ApiRet opened = kNoError;
        fd = OpenLockFile(registry, *canonical, &opened);
        if (fd < 0) return opened;
    }
    // Outside the layer's lock: the other semaphores go on meanwhile.
    const ApiRet waited =
        WaitForLock(fd, timeout_ms == kSemIndefiniteWait ? std::nullopt : std::optional(deadline));
    if (waited != kNoError) {
        close(fd);
        return waited;
    }
    // The lock is held: the name is this process's now, unless it made the name meanwhile.
    return CreateSemaphore(Kind::kEvent, name, hev, 0, posted, fd);
}

ApiRet DosOpenEventSem(std::string_view name, HEV* hev) {
    return OpenSemaphore(Kind::kEvent, name, hev);
}

ApiRet DosPostEventSem(HEV hev) {
    bool wake = false;
    ApiRet rc = kNoError;
    {
        MutexLock lock(&internal::WaitMutex());
        Semaphore* event = FindHandle(TheRegistry(), hev, Kind::kEvent);
        if (event == nullptr) return kErrorInvalidHandle;
        if (event->post_count >= kMaxPostCount) return kErrorTooManyPosts;
        if (event->post_count != 0) rc = kErrorAlreadyPosted;
        ++event->post_count;
        ++event->post_generation;
        wake = event->waiters != 0;
    }
    if (wake) internal::WaitCondition().NotifyAll();
    return rc;
}

ApiRet DosQueryEventSem(HEV hev, std::uint32_t* count) {
    if (count == nullptr) return kErrorInvalidParameter;
    MutexLock lock(&internal::WaitMutex());
    const Semaphore* event = FindHandle(TheRegistry(), hev, Kind::kEvent);
    if (event == nullptr) return kErrorInvalidHandle;
    *count = event->post_count;
    return kNoError;
}

ApiRet DosResetEventSem(HEV hev, std::uint32_t* count) {
    if (count == nullptr) return kErrorInvalidParameter;
    MutexLock lock(&internal::WaitMutex());
    Semaphore* event = FindHandle(TheRegistry(), hev, Kind::kEvent);
    if (event == nullptr) return kErrorInvalidHandle;
    *count = event->post_count;
    if (event->post_count == 0) return kErrorAlreadyReset;
    event->post_count = 0;
    return kNoError;
}

ApiRet DosWaitEventSem(HEV hev, std::uint32_t timeout_ms) {
    MutexLock lock(&internal::WaitMutex());
    Semaphore* event = FindHandle(TheRegistry(), hev, Kind::kEvent);
    if (event == nullptr) return kErrorInvalidHandle;
    if (event->post_count != 0) return kNoError;
    if (timeout_ms == kSemImmediateReturn) return kErrorTimeout;
    if (internal::CurrentStopRequested()) return kErrorInterrupt;
    // The semaphore cannot end while this thread waits: the final close answers 301.
    const std::uint64_t generation = event->post_generation;
    ++event->waiters;
    const ApiRet rc = WaitUntil(timeout_ms, [&]() QUARNEL_REQUIRES(internal::WaitMutex()) {
        return event->post_count != 0 || event->post_generation != generation;
    });
    --event->waiters;
    return rc;
}

ApiRet DosCloseEventSem(HEV hev) { return CloseSemaphore(Kind::kEvent, hev); }

ApiRet DosCreateMutexSem(std::string_view name, HMTX* hmtx, std::uint32_t attributes, bool owned) {
    return CreateSemaphore(Kind::kMutex, name, hmtx, attributes, owned);
}

ApiRet DosOpenMutexSem(std::string_view name, HMTX* hmtx) {
    return OpenSemaphore(Kind::kMutex, name, hmtx);
}

ApiRet DosRequestMutexSem(HMTX hmtx, std::uint32_t timeout_ms) {
    const std::uint64_t me = CurrentOwner();
    MutexLock lock(&internal::WaitMutex());
    Semaphore* mutex = FindHandle(TheRegistry(), hmtx, Kind::kMutex);
    if (mutex == nullptr) return kErrorInvalidHandle;
    if (mutex->owner == me) {
        if (mutex->nesting >= kMaxNesting) return kErrorTooManySemRequests;
        ++mutex->nesting;
        return kNoError;
    }
    if (mutex->owner != 0) {
        if (timeout_ms == kSemImmediateReturn) return kErrorTimeout;
        if (internal::CurrentStopRequested()) return kErrorInterrupt;
        // The semaphore cannot end while this thread waits: the final close answers 301.
        ++mutex->waiters;
        const ApiRet rc = WaitUntil(timeout_ms, [&]() QUARNEL_REQUIRES(internal::WaitMutex()) {
            return mutex->owner == 0;
        });
        --mutex->waiters;
        if (rc != kNoError) return rc;
    }
    mutex->owner = me;
    mutex->nesting = 1;
    if (mutex->owner_died) {
        mutex->owner_died = false;
        return kErrorSemOwnerDied;
    }
    return kNoError;
}

ApiRet DosReleaseMutexSem(HMTX hmtx) {
    bool wake = false;
    {
        MutexLock lock(&internal::WaitMutex());
        Semaphore* mutex = FindHandle(TheRegistry(), hmtx, Kind::kMutex);
        if (mutex == nullptr) return kErrorInvalidHandle;
        if (t_owner == 0 || mutex->owner != t_owner) return kErrorNotOwner;
        if (--mutex->nesting != 0) return kNoError;
        mutex->owner = 0;
        wake = mutex->waiters != 0;
    }
    if (wake) internal::WaitCondition().NotifyAll();
    return kNoError;
}

ApiRet DosCloseMutexSem(HMTX hmtx) { return CloseSemaphore(Kind::kMutex, hmtx); }

}  // namespace quarnel::platform
