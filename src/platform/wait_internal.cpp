#include "platform/wait_internal.h"

namespace quarnel::platform::internal {

// Never destroyed: threads that end during or after static destruction (the launcher, a
// detached thread, the main thread's thread-local guards) may still take the lock.
std::mutex& WaitMutex() {
    static auto* const mutex = new std::mutex;
    return *mutex;
}

std::condition_variable& WaitCondition() {
    static auto* const condition = new std::condition_variable;
    return *condition;
}

void WakeAllWaiters() {
    // Taking the lock orders the caller's flag change before any waiter's next check.
    { std::lock_guard lock(WaitMutex()); }
    WaitCondition().notify_all();
}

}  // namespace quarnel::platform::internal
