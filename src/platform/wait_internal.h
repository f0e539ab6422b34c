#pragma once

// Shared between the semaphores and the thread object; not part of the platform's API.

#include <atomic>
#include <cstdint>

#include "platform/mutex.h"

namespace quarnel::platform::internal {

// One lock and one condition for every blocking call of this layer: semaphore waits and
// DosSleep. A forced-end request notifies the condition under the lock, so a thread that
// checked its stop flag under the lock cannot miss the wake-up. The lock also guards all
// semaphore state (see semaphores.cpp). Both objects live until the process ends.
Mutex& WaitMutex();
CondVar& WaitCondition();

// The forced-end flag of the calling thread; null on a thread not started by Thread.
const std::atomic<bool>* CurrentStopFlag();

inline bool CurrentStopRequested() {
    const std::atomic<bool>* flag = CurrentStopFlag();
    return flag != nullptr && flag->load(std::memory_order_acquire);
}

// Marks every mutex semaphore that the calling thread owns as abandoned: the next requester
// gets it with 105. Runs when any thread ends (a thread-local guard) and explicitly at the
// end of a Thread procedure, before the object reports terminated.
void AbandonMutexesOfCurrentThread();

// How many threads wait on the semaphore behind a handle (0 for an invalid handle); lets
// tests know that a thread has blocked.
std::uint32_t WaitersOn(std::uintptr_t handle);

// Wakes every blocking call so that it re-checks its condition and the stop flags.
void WakeAllWaiters();

}  // namespace quarnel::platform::internal
