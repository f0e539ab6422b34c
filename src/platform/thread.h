#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/api_ret.h"

namespace quarnel::platform {

// Suspends the calling thread for ms milliseconds; 0 yields the processor. Returns 95 at
// once when a forced end of the calling thread has been requested (also during the sleep).
ApiRet DosSleep(std::uint32_t ms);

// True on a thread whose forced end has been requested. Long-running work checks it at its
// safe points and returns early, leaving shared data whole.
bool StopRequested();

// Sounds the error beep (frequency in Hz, duration in ms); the window layer may replace it.
void DosBeep(std::uint32_t frequency_hz, std::uint32_t duration_ms);

// The thread object of a run: a procedure, a stack size and a priority level.
//
// Priority levels 0..6 stand for the original deltas -31, -20, -10, 0, +10, +20, +31 within
// the thread's class; here they map onto Linux per-thread nice values relative to the
// process's nice value at start: +15, +10, +5, 0, -5, -10, -15. Levels outside 0..6 are
// clamped. A level the system refuses (raising without privilege) is left as it is.
// Threads are started by a launcher thread that keeps the process's own nice value, so
// each new thread gets its own level regardless of its creator's.
//
// A thread cannot be killed safely in C++: Kill() requests a forced end, wakes the
// thread's sleeps and semaphore waits (they return 95) and waits until its procedure has
// returned at its next safe point.
//
// All members may be called from any thread except the object's own.
class Thread {
public:
    using Procedure = std::function<void()>;

    Thread(Procedure procedure, std::size_t stack_size, int priority_level);
    ~Thread();  // Release: Kill() if it runs, then frees the object.
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void SetPriority(int priority_level);  // applied at the next Start()
    // Runs the procedure on a new thread. Ignored while the thread runs.
    void Start();
    // True before the first start, after the procedure has returned and after Kill().
    bool Terminated() const;
    // Requests the forced end, wakes the thread and waits until it has ended.
    void Kill();
    // Requests the forced end without waiting.
    void RequestStop();
    // Waits until the procedure has returned (no stop request).
    void Join();

    static int DeltaForLevel(int level);  // nice delta for a (clamped) level

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quarnel::platform
