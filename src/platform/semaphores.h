#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/api_ret.h"
#include "platform/file_error.h"

namespace quarnel::platform {

// Named event and mutex semaphores with the behaviour and return codes of the original
// system's services. All calls may be made from any thread.
//
// Names begin with "\SEM32\" and are at most 255 bytes long (otherwise 123); they compare
// without regard to the case of ASCII letters, and events and mutexes share one name
// space. Names are system-wide: a create whose name this process or another running
// process holds fails with 285. Across processes the name is held by a lock file (flock)
// per name in the folder named by $QUARNEL_SEM_DIR, else $XDG_RUNTIME_DIR/quarnel, else
// $XDG_CACHE_HOME/quarnel or ~/.cache/quarnel (never a fixed name in /tmp, which another
// user could create first); the folder is created with mode 0700 when missing and refused
// (create gives 5, SemaphoreFolderProblem() tells why) when another user owns it or others
// may write to it. Names are therefore system-wide only among runs that find the same
// folder: one user's runs in one environment. The kernel drops
// the lock when a process dies, so a crashed or killed run never leaves a stale name; the
// lock files themselves stay. Within one process, open finds the semaphore by name; a name
// held only by another process, or by a semaphore of the other kind, is not found (187).
//
// Every open and create gives a new handle; the semaphore ends when its last handle is
// closed, and the name is free again. That final close fails with 301 while a thread waits
// on the semaphore or owns the mutex; a thread that owns a mutex cannot close any handle
// of it (301). Other closes succeed while threads wait through their own handles.
//
// Handle 0, a closed handle and a handle of the other kind give 6. A failed create or open
// stores handle 0. A null handle or count pointer gives 87, and so do attribute flags
// other than 0 and 1 (shared). Limits: 65535 posts (298), 65535 nested requests (103),
// 65535 handles per semaphore (291) and per process (290).
//
// Waits (mutex requests, event waits) and DosSleep are cut short when a forced end of the
// calling thread is requested (see thread.h); they then return 95. A request or wait that
// can be satisfied at once still succeeds on such a thread, so that it can finish its
// bookkeeping; one with timeout 0 that cannot gives 640.

using HEV = std::uintptr_t;
using HMTX = std::uintptr_t;

inline constexpr std::uint32_t kSemIndefiniteWait = 0xFFFFFFFFu;
inline constexpr std::uint32_t kSemImmediateReturn = 0;

// Who holds a name in another process: the lock file of a name tells the process id of its
// holder and the note the holder gave (SetSemaphoreHolderNote), written when it created the
// name and emptied when the name ends.
struct SemaphoreHolder {
    long pid = 0;
    std::string note;
    bool operator==(const SemaphoreHolder&) const = default;
};

// The note written into the lock file of every name this process creates from now on, after
// its process id: what a process refused that name may tell its user (a harvest gives its
// origin file). Any thread.
void SetSemaphoreHolderNote(std::string note);

// The holder of name: this process with the note of that create, or the live process whose
// id its lock file holds. nullopt when nothing can be known: the name is free, its holder
// has not written yet or is gone, or the lock file cannot be read.
std::optional<SemaphoreHolder> SemaphoreHolderOf(std::string_view name);

// Why the lock-file folder, or the lock file of the name in it (a folder, link or device at
// its name, too many open files), was refused at the last create (the folder named as found,
// and the reason, which names the lock file); nullopt when it was not.
std::optional<FileError> SemaphoreFolderProblem();

// Creates the event, posted or reset. 285 when the name exists, 123 for a bad name.
[[nodiscard]] ApiRet DosCreateEventSem(std::string_view name, HEV* hev, std::uint32_t attributes,
                                       bool posted);
// The same, but while another process holds the name the call waits for it, on the name's
// lock (no polling: it returns as soon as the holder ends), up to timeout_ms
// (kSemIndefiniteWait: no limit): then 640; 95 when a forced end of the calling thread is
// requested meanwhile. A name held in this process gives 285 at once: it would not come free
// while this thread waits. The calling thread is woken every kNameWaitLookMs by a timer
// signal of its own to look at the time and at its forced end; meanwhile a system call of
// that thread may return EINTR.
[[nodiscard]] ApiRet CreateEventSemWhenFree(std::string_view name, HEV* hev, bool posted,
                                            std::uint32_t timeout_ms);
inline constexpr std::uint32_t kNameWaitLookMs = 100;
// 187 when no semaphore of that name exists in this process.
[[nodiscard]] ApiRet DosOpenEventSem(std::string_view name, HEV* hev);
// Adds one to the post count; 299 when it was posted already (the count still grows).
[[nodiscard]] ApiRet DosPostEventSem(HEV hev);
// Stores the post count in *count.
[[nodiscard]] ApiRet DosQueryEventSem(HEV hev, std::uint32_t* count);
// Stores the post count in *count and sets it to 0; 300 when it was 0 already.
[[nodiscard]] ApiRet DosResetEventSem(HEV hev, std::uint32_t* count);
// Waits until the post count is above 0; 640 after timeout_ms (kSemIndefiniteWait: no limit).
[[nodiscard]] ApiRet DosWaitEventSem(HEV hev, std::uint32_t timeout_ms);
// 301 when it is the last handle and a thread waits on the event.
[[nodiscard]] ApiRet DosCloseEventSem(HEV hev);

// Creates the mutex, owned by the calling thread or unowned.
[[nodiscard]] ApiRet DosCreateMutexSem(std::string_view name, HMTX* hmtx, std::uint32_t attributes,
                                       bool owned);
[[nodiscard]] ApiRet DosOpenMutexSem(std::string_view name, HMTX* hmtx);
// The owner may request again (nesting count; each request needs its release). 640 after
// timeout_ms; 105 when the previous owner thread ended holding it (the caller owns it
// then); 95 on a forced end.
[[nodiscard]] ApiRet DosRequestMutexSem(HMTX hmtx, std::uint32_t timeout_ms);
// 288 when the calling thread does not own it.
[[nodiscard]] ApiRet DosReleaseMutexSem(HMTX hmtx);
// 301 when the caller owns it, or when it is the last handle and the mutex is owned or
// waited on.
[[nodiscard]] ApiRet DosCloseMutexSem(HMTX hmtx);

}  // namespace quarnel::platform
