#include "platform/wait_internal.h"

namespace quarnel::platform::internal {

// Never destroyed: threads that end during or after static destruction (the launcher, a
// detached thread, the main thread's thread-local guards) may still take the lock.
Mutex& WaitMutex() {
    static auto* const mutex = new Mutex;
    return *mutex;
}

CondVar& WaitCondition() {
    static auto* const condition = new CondVar;
    return *condition;
}

void WakeAllWaiters() {
    // Taking the lock orders the caller's flag change before any waiter's next check.
    { MutexLock lock(&WaitMutex()); }
    WaitCondition().NotifyAll();
}

}  // namespace quarnel::platform::internal
