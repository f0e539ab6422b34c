#include "platform/thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/semaphores.h"

namespace quarnel::platform {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

int OwnNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }
int ProcessNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())); }
// The calling thread's I/O scheduling class (the values of <linux/ioprio.h>, which does not
// compile as C++).
constexpr int kIoClassIdle = 3;
int OwnIoClass() {
    constexpr int kWhoProcess = 1;
    const long value = syscall(SYS_ioprio_get, kWhoProcess, syscall(SYS_gettid));
    return value < 0 ? -1 : static_cast<int>(value >> 13);
}

void WaitFor(const std::atomic<bool>& flag) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!flag && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(1));
    ASSERT_TRUE(flag) << "the thread did not get there within ten seconds";
}

TEST(ThreadObject, TerminatedStates) {
    std::atomic<bool> started{false};
    std::atomic<bool> may_return{false};
    int runs = 0;  // written by the thread, read after Terminated() without a lock
    Thread thread(
        [&] {
            ++runs;
            started = true;
            while (!may_return && !StopRequested()) (void)DosSleep(1);
        },
        32768, 3);
    EXPECT_TRUE(thread.Terminated()) << "before the first start";

    thread.Start();
    EXPECT_FALSE(thread.Terminated()) << "running";
    thread.Start();  // ignored while it runs
    WaitFor(started);
    may_return = true;
    while (!thread.Terminated()) std::this_thread::sleep_for(milliseconds(1));
    EXPECT_EQ(runs, 1) << "procedure returned";

    started = false;
    may_return = false;
    thread.Start();
    WaitFor(started);
    EXPECT_FALSE(thread.Terminated());
    thread.Kill();
    EXPECT_TRUE(thread.Terminated()) << "after Kill()";
    EXPECT_EQ(runs, 2);
}

TEST(ThreadObject, JoinWaitsForTheProcedure) {
    std::vector<int> written;
    Thread thread(
        [&] {
            (void)DosSleep(20);
            for (int i = 0; i < 1000; ++i) written.push_back(i);
        },
        32768, 3);
    thread.Start();
    thread.Join();
    EXPECT_TRUE(thread.Terminated());
    EXPECT_EQ(written.size(), 1000u);
    EXPECT_FALSE(StopRequested()) << "the main thread was not started by Thread";
}

// Kill() must end each kind of wait within moments, with 95 from the interrupted call.
TEST(ThreadObject, KillEndsWaitsAtOnce) {
    HMTX mutex = 0;
    HEV event = 0;
    ASSERT_EQ(DosCreateMutexSem("\\SEM32\\TEST-KILL-MUTEX", &mutex, 0, true), kNoError);
    ASSERT_EQ(DosCreateEventSem("\\SEM32\\TEST-KILL-EVENT", &event, 0, false), kNoError);
    const struct {
        const char* name;
        std::function<ApiRet()> wait;
    } cases[] = {
        {"sleep", [] { return DosSleep(60000); }},
        {"mutex_indefinite", [&] { return DosRequestMutexSem(mutex, kSemIndefiniteWait); }},
        {"mutex_timeout", [&] { return DosRequestMutexSem(mutex, 60000); }},
        {"event_indefinite", [&] { return DosWaitEventSem(event, kSemIndefiniteWait); }},
        {"event_timeout", [&] { return DosWaitEventSem(event, 60000); }},
    };
    for (const auto& c : cases) {
        std::atomic<bool> waiting{false};
        ApiRet rc = 99;
        bool stop_seen = false;
        Thread thread(
            [&] {
                waiting = true;
                rc = c.wait();
                stop_seen = StopRequested();
            },
            32768, 3);
        thread.Start();
        WaitFor(waiting);
        std::this_thread::sleep_for(milliseconds(20));  // let it block
        const auto before = Clock::now();
        thread.Kill();
        const auto took = Clock::now() - before;
        EXPECT_TRUE(thread.Terminated()) << c.name;
        EXPECT_EQ(rc, kErrorInterrupt) << c.name;
        EXPECT_TRUE(stop_seen) << c.name;
        EXPECT_LT(took, milliseconds(1000)) << c.name;
        std::printf("%s ended %lld us after Kill()\n", c.name,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    }
    EXPECT_EQ(DosReleaseMutexSem(mutex), kNoError);
    EXPECT_EQ(DosCloseMutexSem(mutex), kNoError);
    EXPECT_EQ(DosCloseEventSem(event), kNoError);
}

// After a stop request nothing blocks any more, but what is free at once is still granted
// so that the procedure can finish its bookkeeping on its way out.
TEST(ThreadObject, StoppedThreadDoesNotBlock) {
    HMTX mutex = 0;
    HEV event = 0;
    ASSERT_EQ(DosCreateMutexSem("\\SEM32\\TEST-STOPPED", &mutex, 0, false), kNoError);
    ASSERT_EQ(DosCreateEventSem("\\SEM32\\TEST-STOPPED-EV", &event, 0, false), kNoError);
    std::atomic<bool> stop_requested{false};
    std::vector<ApiRet> rcs;
    Thread thread(
        [&] {
            while (!stop_requested) std::this_thread::sleep_for(milliseconds(1));
            rcs.push_back(DosSleep(0));
            rcs.push_back(DosSleep(60000));
            rcs.push_back(DosWaitEventSem(event, kSemIndefiniteWait));
            rcs.push_back(DosRequestMutexSem(mutex, kSemIndefiniteWait));
            rcs.push_back(DosReleaseMutexSem(mutex));
        },
        32768, 3);
    thread.Start();
    thread.RequestStop();
    stop_requested = true;
    thread.Join();
    const std::vector<ApiRet> expected = {kErrorInterrupt, kErrorInterrupt, kErrorInterrupt,
                                          kNoError, kNoError};
    EXPECT_EQ(rcs, expected);
    EXPECT_EQ(DosCloseMutexSem(mutex), kNoError);
    EXPECT_EQ(DosCloseEventSem(event), kNoError);
}

TEST(ThreadObject, ReleaseEndsARunningThread) {
    ApiRet rc = 99;
    {
        Thread thread([&] { rc = DosSleep(60000); }, 32768, 3);
        thread.Start();
        std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_EQ(rc, kErrorInterrupt);
}

// Kill(), Join() and Start() on the object's own thread must neither wait for itself nor
// hang; releasing the object from its own procedure lets the thread run out alone.
TEST(ThreadObject, CallsOnItsOwnThreadDoNotWait) {
    Thread* self = nullptr;
    bool stop_seen = false;
    Thread thread(
        [&] {
            self->Join();
            self->Start();
            self->Kill();
            stop_seen = StopRequested();
        },
        32768, 3);
    self = &thread;
    thread.Start();
    thread.Join();
    EXPECT_TRUE(stop_seen) << "Kill() on itself still requests the end";

    std::atomic<bool> may_go{false};
    std::atomic<bool> released{false};
    Thread* orphan = new Thread(
        [&] {
            while (!may_go) std::this_thread::sleep_for(milliseconds(1));
            delete orphan;
            released = true;
        },
        32768, 3);
    orphan->Start();
    may_go = true;
    WaitFor(released);
}

TEST(ThreadObject, ExceptionInProcedureEndsOnlyTheThread) {
    Thread thread([] { throw std::runtime_error("test"); }, 32768, 3);
    thread.Start();
    thread.Join();
    EXPECT_TRUE(thread.Terminated());
}

// 32 KiB asked for, but the procedure may use far more (the C++ library does).
TEST(ThreadObject, SmallStackSizeIsAMinimum) {
    std::atomic<int> sum{0};
    Thread thread(
        [&] {
            volatile char big[512 * 1024];
            std::memset(const_cast<char*>(big), 1, sizeof(big));
            sum = big[0] + big[sizeof(big) - 1];
        },
        32768, 3);
    thread.Start();
    thread.Join();
    EXPECT_EQ(sum, 2);
}

TEST(ThreadObject, DosSleepSuspendsTheCaller) {
    const auto before = Clock::now();
    EXPECT_EQ(DosSleep(30), kNoError);
    EXPECT_GE(Clock::now() - before, milliseconds(30));
    EXPECT_EQ(DosSleep(0), kNoError);
}

// A sleep that watches a thread ends with that thread, not when its time is up; it ends at
// once for a thread that has ended, and with 95 when its own thread is to end.
TEST(ThreadObject, SleepUntilEndedReturnsWhenTheThreadEnds) {
    std::atomic<bool> may_return{false};
    Thread worker(
        [&] {
            while (!may_return && !StopRequested()) (void)DosSleep(1);
        },
        32768, 3);
    worker.Start();
    const auto before = Clock::now();
    Thread releaser(
        [&] {
            (void)DosSleep(50);
            may_return = true;
        },
        32768, 3);
    releaser.Start();
    EXPECT_EQ(SleepUntilEnded(worker, 600000), kNoError);
    EXPECT_TRUE(worker.Terminated());
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(60)) << "slept out its time";
    EXPECT_EQ(SleepUntilEnded(worker, 600000), kNoError) << "an ended thread";

    ApiRet rc = kNoError;
    std::atomic<bool> sleeping{false};
    Thread idle([] { (void)DosSleep(600000); }, 32768, 3);
    idle.Start();
    Thread sleeper(
        [&] {
            sleeping = true;
            rc = SleepUntilEnded(idle, 600000);
        },
        32768, 3);
    sleeper.Start();
    WaitFor(sleeping);
    sleeper.Kill();
    EXPECT_EQ(rc, kErrorInterrupt);
    EXPECT_FALSE(idle.Terminated());
    idle.Kill();
}

TEST(ThreadPriority, DeltaForLevel) {
    const struct {
        int level;
        int delta;
    } cases[] = {
        {0, 15},  {1, 10},     {2, 5},          {3, 0},   {4, -5},   {5, -10},         {6, -15},
        {-1, 15}, {-1000, 15}, {INT32_MIN, 15}, {7, -15}, {99, -15}, {INT32_MAX, -15},
    };
    for (const auto& c : cases) EXPECT_EQ(Thread::DeltaForLevel(c.level), c.delta) << c.level;
}

// Each level lands on the process's nice value plus its delta; raising priority may be
// refused without privilege, and then the thread keeps the process's value.
TEST(ThreadPriority, ThreadRunsAtItsLevel) {
    const int base = ProcessNice();
    for (int level = -1; level <= 7; ++level) {
        int nice = 99;
        Thread thread([&] { nice = OwnNice(); }, 32768, 3);
        thread.SetPriority(level);
        thread.Start();
        thread.Join();
        const int target = std::clamp(base + Thread::DeltaForLevel(level), -20, 19);
        if (target < base && nice == base) continue;  // refused: left as it was
        EXPECT_EQ(nice, target) << "level " << level;
    }
}

// A thread at the lowest level starts one at the normal level: the new one must not
// inherit its creator's lowered priority.
TEST(ThreadPriority, NewThreadDoesNotInheritCreatorsLevel) {
    const int base = ProcessNice();
    int creator_nice = 99;
    int child_nice = 99;
    Thread creator(
        [&] {
            creator_nice = OwnNice();
            Thread child([&] { child_nice = OwnNice(); }, 32768, 3);
            child.Start();
            child.Join();
        },
        32768, 0);
    creator.Start();
    creator.Join();
    EXPECT_EQ(creator_nice, std::min(base + 15, 19));
    EXPECT_EQ(child_nice, base);
}

// The lowest level reads and writes in the idle I/O class, so a run without pauses leaves the
// disk to the desktop; every other level keeps the class the process has, and a thread started
// from one at the lowest level does not inherit it.
TEST(ThreadPriority, LowestLevelTakesTheIdleIoClass) {
    const int process_class = OwnIoClass();
    ASSERT_NE(process_class, kIoClassIdle);
    for (int level : {-5, 0, 1, 3, 6}) {
        int io_class = -2;
        int child_class = -2;
        Thread thread(
            [&] {
                io_class = OwnIoClass();
                Thread child([&] { child_class = OwnIoClass(); }, 32768, 3);
                child.Start();
                child.Join();
            },
            32768, level);
        thread.Start();
        thread.Join();
        EXPECT_EQ(io_class, level <= 0 ? kIoClassIdle : process_class) << "level " << level;
        EXPECT_EQ(child_class, process_class) << "level " << level;
    }
}

TEST(Beep, HandlerReplacesTheDefault) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> beeps;
    SetBeepHandler([&](std::uint32_t hz, std::uint32_t ms) { beeps.emplace_back(hz, ms); });
    DosBeep(1000, 200);
    SetBeepHandler({});
    DosBeep(440, 10);  // default again: no handler call
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_EQ(beeps[0], std::make_pair(1000u, 200u));
}

}  // namespace
}  // namespace quarnel::platform
