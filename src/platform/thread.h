#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/api_ret.h"

namespace quarnel::platform {

// Suspends the calling thread for ms milliseconds; 0 yields the processor. Returns 95 at
// once when a forced end of the calling thread has been requested (also during the sleep).
// On a thread not started by Thread no forced end can be requested.
ApiRet DosSleep(std::uint32_t ms);

class Thread;

// DosSleep(ms) that also returns as soon as thread has ended (at once when it has): a pause
// that watches a worker sees its end when it happens, not when the pause is over. 95 on a
// forced end of the calling thread, as DosSleep.
ApiRet SleepUntilEnded(const Thread& thread, std::uint32_t ms);

// True on a thread whose forced end has been requested. Long-running work checks it at its
// safe points and returns early, leaving shared data whole.
bool StopRequested();

// Sounds the error beep (frequency in Hz, duration in ms). By default it writes "\a" to
// stderr when stderr is a terminal and does nothing otherwise; the window layer installs a
// handler of its own with SetBeepHandler (an empty function restores the default). The
// handler runs on the thread that calls DosBeep.
void DosBeep(std::uint32_t frequency_hz, std::uint32_t duration_ms);
void SetBeepHandler(std::function<void(std::uint32_t, std::uint32_t)> handler);

// The thread object of a run: a procedure, a stack size and a priority level.
//
// Priority levels 0..6 stand for the original deltas -31, -20, -10, 0, +10, +20, +31 within
// the thread's class; here they map onto Linux per-thread nice values relative to the
// process's nice value: +15, +10, +5, 0, -5, -10, -15 (the result kept within -20..19).
// Levels outside 0..6 are clamped. The lowest level also takes the idle I/O class, so a
// thread at it reads and writes only while no other program wants the disk: a run at full
// speed leaves the desktop responsive. The new thread sets its level itself before the
// procedure runs; a level the system refuses (raising priority without privilege) is left
// as it is, without a failure.
//
// Without privilege Linux lets a thread raise its nice value but never lower it again, and
// a new thread inherits its creator's value. So a caller of Start() whose own value is not
// the process's (that of the main thread at the first Start()) has the thread created by a
// launcher thread, made when first needed, that keeps the process's value; a caller with
// that value creates it itself. Each new thread therefore starts from the process's value,
// whatever the level of the thread that started it.
//
// The stack size is a minimum: the stack gets at least 1 MiB (8 MiB in sanitizer builds),
// since the C++ library and the sanitizers need far more than the original sizes.
//
// A thread cannot be killed safely in C++: Kill() requests a forced end, wakes the
// thread's sleeps and semaphore waits (they return 95) and waits until its procedure has
// returned at its next safe point; StopRequested() tells the procedure to return. A
// procedure that returns while it owns mutex semaphores leaves them abandoned (the next
// requester gets 105) before Terminated() turns true. An exception that escapes the
// procedure is reported on stderr and ends the thread.
//
// All members may be called from any thread; Kill() and Join() on the object's own thread
// do not wait, and releasing the object on its own thread lets the thread run out alone.
// A process that forks must exec before it uses this layer in the child.
class Thread {
public:
    using Procedure = std::function<void()>;

    Thread(Procedure procedure, std::size_t stack_size, int priority_level);
    ~Thread();  // Release: Kill() if it runs, then frees the object.
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void SetPriority(int priority_level);  // applied at the next Start()
    // Runs the procedure on a new thread. Ignored while the thread runs. False when the
    // system gave no new thread (a limit on threads or memory; the caller tells it as its
    // work requires): the object then stays terminated.
    bool Start();
    // True before the first start, after the procedure has returned and after Kill(). A
    // caller that sees true also sees everything the procedure wrote.
    bool Terminated() const;
    // Requests the forced end, wakes the thread and waits until it has ended.
    void Kill();
    // Requests the forced end without waiting. The request holds until the next Start().
    void RequestStop();
    // Waits until the procedure has returned (no stop request).
    void Join();

    static int DeltaForLevel(int level);  // nice delta for a (clamped) level

    struct State;  // shared with the running thread; defined in thread.cpp

private:
    std::shared_ptr<State> state_;
};

namespace internal {
// For tests (TestSeams::FailThreadStarts): while set, every Thread::Start() fails as it does
// at a limit on threads.
void FailThreadStarts(bool fail);
}  // namespace internal

}  // namespace quarnel::platform
