#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/thread_annotations.h"

namespace quarnel::platform {

// A mutex the thread-safety analysis knows: members it guards are marked
// QUARNEL_GUARDED_BY(mu_), and functions that need it held QUARNEL_REQUIRES(mu_).
class QUARNEL_CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() QUARNEL_ACQUIRE() { mu_.lock(); }
    void Unlock() QUARNEL_RELEASE() { mu_.unlock(); }

private:
    friend class CondVar;
    std::mutex mu_;
};

// Holds a Mutex for its scope.
class QUARNEL_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex* mu) QUARNEL_ACQUIRE(mu) : mu_(mu) { mu_->Lock(); }
    ~MutexLock() QUARNEL_RELEASE() { mu_->Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex* const mu_;
};

// A condition used with one Mutex. The waits release the mutex while they block and hold it
// again when they return; callers loop on their predicate, as with any condition variable:
//
//     MutexLock lock(&mu_);
//     while (state_ == State::kLoading) changed_.Wait(&mu_);
class CondVar {
public:
    CondVar() = default;
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;

    void Wait(Mutex* mu) QUARNEL_REQUIRES(mu) {
        std::unique_lock lock(mu->mu_, std::adopt_lock);
        cv_.wait(lock);
        lock.release();
    }
    // False when the time ran out (spurious wake-ups return true).
    bool WaitFor(Mutex* mu, std::chrono::milliseconds timeout) QUARNEL_REQUIRES(mu) {
        std::unique_lock lock(mu->mu_, std::adopt_lock);
        const bool notified = cv_.wait_for(lock, timeout) == std::cv_status::no_timeout;
        lock.release();
        return notified;
    }
    // False when the deadline passed (spurious wake-ups return true).
    bool WaitUntil(Mutex* mu, std::chrono::steady_clock::time_point deadline) QUARNEL_REQUIRES(mu) {
        std::unique_lock lock(mu->mu_, std::adopt_lock);
        const bool notified = cv_.wait_until(lock, deadline) == std::cv_status::no_timeout;
        lock.release();
        return notified;
    }
    void NotifyAll() { cv_.notify_all(); }

private:
    std::condition_variable cv_;
};

}  // namespace quarnel::platform
