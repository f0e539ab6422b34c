/*
 * Exercises the named event and mutex semaphores through their return codes: create, open, post,
 * reset, query, wait, request, release and close, within one thread, across threads, and across
 * processes. A fixture gives each case a reset event, an unowned mutex and a handle that is
 * already closed, all under fixed names, and closes the first two afterwards. A case that closes
 * them must recreate them, and one that takes the mutex must release it. Cross-thread cases use
 * OnOtherThread to act as a different thread and AwaitWaiter to be sure a thread is blocked first.
 * Cross-process and directory cases run child actions and compare the single line each one
 * reports.
 */
#include "platform/semaphores.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "child_actions.h"
#include "platform/thread.h"
#include "platform/wait_internal.h"
#include "test_support.h"

namespace quarnel::platform {
namespace {

using std::chrono::seconds;
using test::ChildAction;
using test::ChildOptions;
using test::ChildProcess;

// The line a child action reports, or "" when it wrote none within ten seconds.
std::string Report(ChildProcess& child) { return child.ReadOutLine(seconds(10)).value_or(""); }

// Both names carry the accepted prefix. ReturnCodes relies on them being held for the whole case,
// so that duplicate-name and wrong-type lookups against them are refused.
constexpr char kEventName[] = "\\SEM32\\TEST-EVENT";
constexpr char kMutexName[] = "\\SEM32\\TEST-MUTEX";

// Returns once some thread is blocked on the semaphore behind the handle.
void AwaitWaiter(std::uintptr_t handle) {
    // The ten-second deadline keeps a thread that never starts waiting from hanging the test; the
    // assertion below reports it instead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls the internal waiter count of the semaphore behind the handle until it is nonzero,
    // sleeping 200 microseconds between checks.
    while (internal::WaitersOn(handle) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // A failing ASSERT in this helper returns only from the helper, so the calling test carries on
    // after the failure is recorded.
    ASSERT_NE(internal::WaitersOn(handle), 0u) << "no thread started waiting";
}

// Runs fn on a thread of its own and returns its result.
ApiRet OnOtherThread(const std::function<ApiRet()>& fn) {
    // Mutex ownership belongs to a thread, so running the call on a fresh thread lets it act as
    // someone other than the test's thread.
    ApiRet rc = 0;
    // The lambda writes rc by reference. The join finishes before the return, so the write is
    // complete when rc is read.
    std::thread([&] { rc = fn(); }).join();
    return rc;
}

// An event (reset) and an unowned mutex that every case can use; both are gone after the
// test, so the names are free for the next one.
class SemaphoreTest : public testing::Test {
protected:
    // Order matters here: the event and mutex take kEventName and kMutexName, and the third event
    // is created and closed at once, leaving closed_event_ as a stale handle whose name is free
    // again.
    void SetUp() override {
        ASSERT_EQ(DosCreateEventSem(kEventName, &event_, 0, false), kNoError);
        ASSERT_EQ(DosCreateMutexSem(kMutexName, &mutex_, 0, false), kNoError);
        ASSERT_EQ(DosCreateEventSem("\\SEM32\\TEST-CLOSED", &closed_event_, 0, false), kNoError);
        ASSERT_EQ(DosCloseEventSem(closed_event_), kNoError);
    }
    // A case that closes event_ or mutex_, or leaves the mutex owned, must restore it first, or
    // these EXPECTs fail.
    void TearDown() override {
        EXPECT_EQ(DosCloseEventSem(event_), kNoError);
        EXPECT_EQ(DosCloseMutexSem(mutex_), kNoError);
    }

    // Handles start at 0 so a failed SetUp leaves them at 0 for TearDown rather than
    // uninitialised.
    HEV event_ = 0;
    HMTX mutex_ = 0;
    // Never valid during a case; used only where a closed handle must be rejected.
    HEV closed_event_ = 0;
};

// A row of the ReturnCodes table: call gets the fixture's event, mutex and closed event as
// arguments and must return expected.
struct CodeCase {
    const char* name;
    std::function<ApiRet(HEV event, HMTX mutex, HEV closed)> call;
    ApiRet expected;
};

TEST_F(SemaphoreTest, ReturnCodes) {
    HEV out = 0;
    HMTX out_mutex = 0;
    std::uint32_t count = 0;
    // The lambdas capture out, out_mutex and count by reference, so the loop can check afterwards
    // what each call stored in them.
    const CodeCase cases[] = {
        {"create_without_prefix",
         [&](HEV, HMTX, HEV) { return DosCreateEventSem("SEM32\\X", &out, 0, false); },
         kErrorInvalidName},
        {"create_wrong_prefix",
         [&](HEV, HMTX, HEV) { return DosCreateMutexSem("\\SEM\\X", &out_mutex, 0, false); },
         kErrorInvalidName},
        {"create_prefix_only",
         [&](HEV, HMTX, HEV) { return DosCreateEventSem("\\SEM32\\", &out, 0, false); },
         kErrorInvalidName},
        {"create_name_too_long",
         [&](HEV, HMTX, HEV) {
             // The prefix is 7 characters, so 7 + 249 = 256 characters in all, which the create
             // must refuse as an invalid name.
             return DosCreateEventSem("\\SEM32\\" + std::string(249, 'A'), &out, 0, false);
         },
         kErrorInvalidName},
        {"create_name_with_nul",
         [&](HEV, HMTX, HEV) {
             // The explicit length 10 keeps the embedded NUL inside the view: 7 prefix characters,
             // then A, NUL and B.
             return DosCreateEventSem(std::string_view("\\SEM32\\A\0B", 10), &out, 0, false);
         },
         kErrorInvalidName},
        {"open_bad_name", [&](HEV, HMTX, HEV) { return DosOpenEventSem("X", &out); },
         kErrorInvalidName},
        {"create_event_duplicate",
         [&](HEV, HMTX, HEV) { return DosCreateEventSem(kEventName, &out, 0, false); },
         kErrorDuplicateName},
        {"create_duplicate_in_other_case",
         [&](HEV, HMTX, HEV) { return DosCreateEventSem("\\sem32\\test-event", &out, 0, false); },
         kErrorDuplicateName},
        {"create_mutex_with_event_name",
         [&](HEV, HMTX, HEV) { return DosCreateMutexSem(kEventName, &out_mutex, 0, false); },
         kErrorDuplicateName},
        {"open_missing", [&](HEV, HMTX, HEV) { return DosOpenEventSem("\\SEM32\\NOBODY", &out); },
         kErrorSemNotFound},
        {"open_closed_name",
         [&](HEV, HMTX, HEV) { return DosOpenEventSem("\\SEM32\\TEST-CLOSED", &out); },
         kErrorSemNotFound},
        {"open_event_as_mutex",
         [&](HEV, HMTX, HEV) { return DosOpenMutexSem(kEventName, &out_mutex); },
         kErrorSemNotFound},
        {"create_null_handle",
         [&](HEV, HMTX, HEV) { return DosCreateEventSem("\\SEM32\\N", nullptr, 0, false); },
         kErrorInvalidParameter},
        {"create_unknown_attribute",
         [&](HEV, HMTX, HEV) { return DosCreateEventSem("\\SEM32\\N", &out, 0x800, false); },
         kErrorInvalidParameter},
        {"query_null_count", [&](HEV e, HMTX, HEV) { return DosQueryEventSem(e, nullptr); },
         kErrorInvalidParameter},
        {"post_handle_0", [&](HEV, HMTX, HEV) { return DosPostEventSem(0); }, kErrorInvalidHandle},
        {"post_closed_handle", [&](HEV, HMTX, HEV c) { return DosPostEventSem(c); },
         kErrorInvalidHandle},
        {"post_mutex_handle", [&](HEV, HMTX m, HEV) { return DosPostEventSem(m); },
         kErrorInvalidHandle},
        {"query_closed_handle", [&](HEV, HMTX, HEV c) { return DosQueryEventSem(c, &count); },
         kErrorInvalidHandle},
        {"reset_mutex_handle", [&](HEV, HMTX m, HEV) { return DosResetEventSem(m, &count); },
         kErrorInvalidHandle},
        {"wait_closed_handle", [&](HEV, HMTX, HEV c) { return DosWaitEventSem(c, 0); },
         kErrorInvalidHandle},
        {"close_event_twice", [&](HEV, HMTX, HEV c) { return DosCloseEventSem(c); },
         kErrorInvalidHandle},
        {"request_event_handle", [&](HEV e, HMTX, HEV) { return DosRequestMutexSem(e, 0); },
         kErrorInvalidHandle},
        {"release_handle_0", [&](HEV, HMTX, HEV) { return DosReleaseMutexSem(0); },
         kErrorInvalidHandle},
        {"close_mutex_with_event_handle", [&](HEV e, HMTX, HEV) { return DosCloseMutexSem(e); },
         kErrorInvalidHandle},
        {"reset_when_reset", [&](HEV e, HMTX, HEV) { return DosResetEventSem(e, &count); },
         kErrorAlreadyReset},
        {"wait_immediate_when_reset",
         [&](HEV e, HMTX, HEV) { return DosWaitEventSem(e, kSemImmediateReturn); }, kErrorTimeout},
        {"wait_times_out", [&](HEV e, HMTX, HEV) { return DosWaitEventSem(e, 20); }, kErrorTimeout},
        {"release_unowned", [&](HEV, HMTX m, HEV) { return DosReleaseMutexSem(m); },
         kErrorNotOwner},
    };
    // Each case runs against the same fixture handles, so no case may change their state; the
    // reset and timeout cases only read it.
    for (const CodeCase& c : cases) {
        // The sentinel 12345 shows whether a call wrote a handle at all.
        out = 12345;
        out_mutex = 12345;
        EXPECT_EQ(c.call(event_, mutex_, closed_event_), c.expected) << c.name;
        // A failed create or open stores handle 0 (a caller may close what it got); the other
        // calls store no handle.
        const std::string_view name = c.name;
        // create_null_handle is excluded because it passes no place to store a handle, so neither
        // out nor out_mutex can change.
        if ((name.starts_with("create_") || name.starts_with("open_")) &&
            name != "create_null_handle") {
            // Only one of out and out_mutex is the call's target. For example, create_wrong_prefix
            // writes 0 to out_mutex and leaves out at 12345, giving min 0 and max 12345.
            EXPECT_EQ(std::min(out, out_mutex), 0u) << c.name;
            EXPECT_EQ(std::max(out, out_mutex), 12345u) << c.name << ": the other handle";
        } else {
            EXPECT_EQ(out, 12345u) << c.name;
            EXPECT_EQ(out_mutex, 12345u) << c.name;
        }
    }
}

TEST_F(SemaphoreTest, MutexOwnedByAnotherThread) {
    // The test's thread takes the mutex, so every case below, run on another thread, meets a mutex
    // owned by someone else.
    ASSERT_EQ(DosRequestMutexSem(mutex_, 0), kNoError);
    const struct {
        const char* name;
        std::function<ApiRet()> call;
        ApiRet expected;
    } cases[] = {
        {"request_immediate", [&] { return DosRequestMutexSem(mutex_, 0); }, kErrorTimeout},
        {"request_times_out", [&] { return DosRequestMutexSem(mutex_, 20); }, kErrorTimeout},
        {"release", [&] { return DosReleaseMutexSem(mutex_); }, kErrorNotOwner},
        {"final_close", [&] { return DosCloseMutexSem(mutex_); }, kErrorSemBusy},
    };
    for (const auto& c : cases) EXPECT_EQ(OnOtherThread(c.call), c.expected) << c.name;
    // The owner releases it here, so that TearDown's close is not refused the way final_close was.
    EXPECT_EQ(DosReleaseMutexSem(mutex_), kNoError);
}

// Each post adds one to the count, even the ones reported as already posted: three posts give 3. A
// reset returns the count it cleared.
TEST_F(SemaphoreTest, PostCountGrowsAndResetReturnsIt) {
    std::uint32_t count = 99;
    EXPECT_EQ(DosPostEventSem(event_), kNoError);
    EXPECT_EQ(DosPostEventSem(event_), kErrorAlreadyPosted);
    EXPECT_EQ(DosPostEventSem(event_), kErrorAlreadyPosted);
    ASSERT_EQ(DosQueryEventSem(event_, &count), kNoError);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(DosWaitEventSem(event_, 0), kNoError) << "a posted event does not block";
    EXPECT_EQ(DosResetEventSem(event_, &count), kNoError);
    EXPECT_EQ(count, 3u);
    // A second reset is refused, yet it still stores the count, which is now 0.
    EXPECT_EQ(DosResetEventSem(event_, &count), kErrorAlreadyReset);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(DosQueryEventSem(event_, &count), kNoError);
    EXPECT_EQ(count, 0u);

    HEV posted = 0;
    // Created with the last argument true, the event starts posted with count 1, so the first post
    // is already a repeat.
    ASSERT_EQ(DosCreateEventSem("\\SEM32\\TEST-POSTED", &posted, 0, true), kNoError);
    ASSERT_EQ(DosQueryEventSem(posted, &count), kNoError);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(DosPostEventSem(posted), kErrorAlreadyPosted);
    EXPECT_EQ(DosCloseEventSem(posted), kNoError);
}

TEST_F(SemaphoreTest, PostCountStopsAtLimit) {
    // 0xFFFF posts take the count from 0 to 65535; the 65536th post below must be refused, leaving
    // the count unchanged.
    for (std::uint32_t i = 0; i < 0xFFFF; ++i) ASSERT_NE(DosPostEventSem(event_), 298u) << i;
    EXPECT_EQ(DosPostEventSem(event_), kErrorTooManyPosts);
    std::uint32_t count = 0;
    ASSERT_EQ(DosQueryEventSem(event_, &count), kNoError);
    EXPECT_EQ(count, 0xFFFFu);
}

TEST_F(SemaphoreTest, WaiterReleasedByPostEvenWhenResetAtOnce) {
    ApiRet waited = 99;
    // kSemIndefiniteWait has no timeout, so the thread returns only when a post releases it.
    std::thread waiter([&] { waited = DosWaitEventSem(event_, kSemIndefiniteWait); });
    // Without this, the post and reset could both happen before the wait starts, and the waiter
    // would then block forever on a reset event.
    AwaitWaiter(event_);
    std::uint32_t count = 0;
    ASSERT_EQ(DosPostEventSem(event_), kNoError);
    // The event is reset before the waiter runs again, so the waiter must be released by the post
    // itself and not by finding the event posted when it wakes.
    ASSERT_EQ(DosResetEventSem(event_, &count), kNoError);
    waiter.join();
    EXPECT_EQ(waited, kNoError);
}

// Only the close that would end the semaphore is refused while a thread waits; a thread
// may give up its own handle while others wait through theirs.
TEST_F(SemaphoreTest, FinalCloseOfAWaitedEventIsBusy) {
    HEV own = 0;
    // A second handle to the same event; the waiter blocks through it, not through event_.
    ASSERT_EQ(DosOpenEventSem(kEventName, &own), kNoError);
    ApiRet waited = 99;
    std::thread waiter([&] { waited = DosWaitEventSem(own, kSemIndefiniteWait); });
    AwaitWaiter(own);
    // Closing event_ succeeds because own still keeps the semaphore alive.
    EXPECT_EQ(DosCloseEventSem(event_), kNoError) << "not the last handle";
    EXPECT_EQ(DosCloseEventSem(own), kErrorSemBusy) << "the last handle, waited on";
    // The post releases the waiter, after which the last close is allowed.
    ASSERT_EQ(DosPostEventSem(own), kNoError);
    waiter.join();
    EXPECT_EQ(waited, kNoError);
    EXPECT_EQ(DosCloseEventSem(own), kNoError);
    // The name is free again after the last close; event_ needs a live handle because TearDown
    // closes it.
    ASSERT_EQ(DosCreateEventSem(kEventName, &event_, 0, false), kNoError) << "for TearDown";
}

TEST_F(SemaphoreTest, CloseOfAnOwnedMutex) {
    HMTX second = 0;
    ASSERT_EQ(DosOpenMutexSem(kMutexName, &second), kNoError);
    // The test's thread now owns the mutex, and second is a second handle to it.
    ASSERT_EQ(DosRequestMutexSem(mutex_, 0), kNoError);
    // The owner's close is refused even though second is not the last handle.
    EXPECT_EQ(DosCloseMutexSem(second), kErrorSemBusy) << "the owner closes a handle";
    EXPECT_EQ(OnOtherThread([&] { return DosCloseMutexSem(second); }), kNoError)
        << "another thread gives up a handle that is not the last";
    // mutex_ is now the only handle, and the mutex is still owned, so another thread's close is
    // refused.
    EXPECT_EQ(OnOtherThread([&] { return DosCloseMutexSem(mutex_); }), kErrorSemBusy)
        << "the last handle of an owned mutex";
    ApiRet requested = 99;
    // The waiter opens a handle of its own, so AwaitWaiter(mutex_) sees it blocked on the same
    // semaphore through a different handle.
    std::thread waiter([&] {
        HMTX own = 0;
        EXPECT_EQ(DosOpenMutexSem(kMutexName, &own), kNoError);
        requested = DosRequestMutexSem(own, kSemIndefiniteWait);
        EXPECT_EQ(DosReleaseMutexSem(own), kNoError);
        EXPECT_EQ(DosCloseMutexSem(own), kNoError);
    });
    AwaitWaiter(mutex_);
    // Releasing passes ownership to the waiter, which releases and closes its own handle, leaving
    // mutex_ unowned for TearDown.
    ASSERT_EQ(DosReleaseMutexSem(mutex_), kNoError);
    waiter.join();
    EXPECT_EQ(requested, kNoError);
}

TEST_F(SemaphoreTest, MutexNestsForItsOwner) {
    ASSERT_EQ(DosRequestMutexSem(mutex_, 0), kNoError);
    // For the owner, even an indefinite request returns at once and only deepens the nesting.
    ASSERT_EQ(DosRequestMutexSem(mutex_, kSemIndefiniteWait), kNoError);
    ASSERT_EQ(DosRequestMutexSem(mutex_, 0), kNoError);
    // Each pass checks that another thread is still refused, then drops one level: 3, then 2, then
    // 1, then unowned.
    for (int held = 3; held > 0; --held) {
        EXPECT_EQ(OnOtherThread([&] { return DosRequestMutexSem(mutex_, 0); }), kErrorTimeout)
            << "still held " << held << " times";
        ASSERT_EQ(DosReleaseMutexSem(mutex_), kNoError);
    }
    // A fourth release finds the mutex no longer owned by this thread.
    EXPECT_EQ(DosReleaseMutexSem(mutex_), kErrorNotOwner);
    // The other thread must now get the mutex at once, and it releases it so TearDown can close
    // it.
    EXPECT_EQ(OnOtherThread([&] {
                  const ApiRet rc = DosRequestMutexSem(mutex_, 0);
                  EXPECT_EQ(DosReleaseMutexSem(mutex_), kNoError);
                  return rc;
              }),
              kNoError);
}

TEST_F(SemaphoreTest, WaitingRequesterGetsMutexOnRelease) {
    ASSERT_EQ(DosRequestMutexSem(mutex_, 0), kNoError);
    // Atomic because the requester writes it while the test's thread reads it.
    std::atomic<bool> owned{false};
    ApiRet rc = 99;
    std::thread requester([&] {
        rc = DosRequestMutexSem(mutex_, kSemIndefiniteWait);
        owned = true;
        EXPECT_EQ(DosReleaseMutexSem(mutex_), kNoError);
    });
    // The 20 ms gives the requester time to block. owned must still be false, since the test's
    // thread holds the mutex.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(owned);
    ASSERT_EQ(DosReleaseMutexSem(mutex_), kNoError);
    requester.join();
    EXPECT_EQ(rc, kNoError);
}

TEST_F(SemaphoreTest, CreateOwnedMutex) {
    HMTX owned = 0;
    // The last argument true makes the creating thread the owner, so another thread's immediate
    // request times out.
    ASSERT_EQ(DosCreateMutexSem("\\SEM32\\TEST-OWNED", &owned, 0, true), kNoError);
    EXPECT_EQ(OnOtherThread([&] { return DosRequestMutexSem(owned, 0); }), kErrorTimeout);
    EXPECT_EQ(DosReleaseMutexSem(owned), kNoError);
    EXPECT_EQ(DosCloseMutexSem(owned), kNoError);
}

// The owner ends while it holds the mutex, with or without a requester already waiting;
// the thread is a plain std::thread or one of ours.
TEST_F(SemaphoreTest, OwnerDiedGoesToNextRequester) {
    // Four runs: with or without a requester already waiting, crossed with a std::thread owner or
    // a project Thread owner.
    for (const bool waiting : {false, true}) {
        for (const bool our_thread : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "waiting " << waiting << " our_thread " << our_thread);
            std::atomic<bool> acquired{false};
            // Without a waiting requester, may_end starts true and the owner ends as soon as it
            // has taken the mutex. Otherwise it holds on until the requester has been started.
            std::atomic<bool> may_end{!waiting};
            const auto hold_and_end = [&] {
                EXPECT_EQ(DosRequestMutexSem(mutex_, 0), kNoError);
                // Taking it twice checks that the dead owner's nesting depth of 2 is not passed
                // on; see the single release below.
                EXPECT_EQ(DosRequestMutexSem(mutex_, 0), kNoError);  // nested, too
                acquired = true;
                while (!may_end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            ApiRet requested = 99;
            std::thread requester;
            if (our_thread) {
                // The owner runs as one of the project's Thread objects. After Join, Terminated
                // must report that it ended.
                Thread owner(hold_and_end, 65536, 3);
                owner.Start();
                while (!acquired) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (waiting) {
                    requester = std::thread(
                        [&] { requested = DosRequestMutexSem(mutex_, kSemIndefiniteWait); });
                    // The 20 ms lets the requester block on the owned mutex before the owner is
                    // allowed to end.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    may_end = true;
                }
                owner.Join();
                EXPECT_TRUE(owner.Terminated());
            } else {
                std::thread owner(hold_and_end);
                while (!acquired) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (waiting) {
                    requester = std::thread(
                        [&] { requested = DosRequestMutexSem(mutex_, kSemIndefiniteWait); });
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    may_end = true;
                }
                owner.join();
            }
            if (waiting) {
                requester.join();
                // The requester gets the mutex along with the report that its owner died. It then
                // ends without releasing it.
                EXPECT_EQ(requested, kErrorSemOwnerDied);
                // That requester ended holding it too, so the next one also hears of it.
            }
            // The test's thread now takes a mutex whose last owner died, and it gets the same
            // report.
            EXPECT_EQ(DosRequestMutexSem(mutex_, 0), kErrorSemOwnerDied);
            // One release empties it: the new owner holds it once, whatever nesting the dead owner
            // had.
            EXPECT_EQ(DosReleaseMutexSem(mutex_), kNoError) << "the new owner owns it once";
            EXPECT_EQ(DosReleaseMutexSem(mutex_), kErrorNotOwner);
            // Once taken after the report, the mutex behaves normally again.
            EXPECT_EQ(DosRequestMutexSem(mutex_, 0), kNoError) << "reported only once";
            EXPECT_EQ(DosReleaseMutexSem(mutex_), kNoError);
        }
    }
}

TEST(SemaphoreLifetime, NameFreeAfterLastHandleCloses) {
    constexpr char kName[] = "\\SEM32\\TEST-LIFETIME";
    // Three rounds check that the name can be created again each time after its last handle
    // closes.
    for (int run = 0; run < 3; ++run) {
        HEV created = 0;
        HEV opened = 0;
        ASSERT_EQ(DosCreateEventSem(kName, &created, 0, false), kNoError) << "run " << run;
        ASSERT_EQ(DosOpenEventSem(kName, &opened), kNoError);
        EXPECT_NE(created, opened) << "every open gives a handle of its own";
        // The post goes through opened, and the count must survive the close of created.
        ASSERT_EQ(DosPostEventSem(opened), kNoError);
        ASSERT_EQ(DosCloseEventSem(created), kNoError);

        // One handle left: the semaphore and its name live on, with its post count.
        HEV other = 0;
        EXPECT_EQ(DosCreateEventSem(kName, &other, 0, false), kErrorDuplicateName);
        std::uint32_t count = 0;
        EXPECT_EQ(DosQueryEventSem(opened, &count), kNoError);
        EXPECT_EQ(count, 1u);
        // created is dead although the semaphore lives on through opened.
        EXPECT_EQ(DosQueryEventSem(created, &count), kErrorInvalidHandle);

        ASSERT_EQ(DosCloseEventSem(opened), kNoError);
        // After the last close the semaphore is gone, so an open by name fails.
        EXPECT_EQ(DosOpenEventSem(kName, &other), kErrorSemNotFound);
        EXPECT_EQ(DosPostEventSem(opened), kErrorInvalidHandle) << "handles are not reused";
    }
    HMTX mutex = 0;
    // The freed name carries no type, so a mutex may take it.
    ASSERT_EQ(DosCreateMutexSem(kName, &mutex, 0, false), kNoError) << "a mutex may take it";
    EXPECT_EQ(DosCloseMutexSem(mutex), kNoError);
}

TEST(SemaphoreLifetime, ManyOpensOfOneSemaphore) {
    constexpr char kName[] = "\\SEM32\\TEST-OPENS";
    HEV first = 0;
    ASSERT_EQ(DosCreateEventSem(kName, &first, 0, false), kNoError);
    std::vector<HEV> handles;
    ApiRet rc = kNoError;
    // The 70000 cap ends the loop even if opens never fail.
    while (rc == kNoError && handles.size() < 70000) {
        HEV h = 0;
        rc = DosOpenEventSem(kName, &h);
        if (rc == kNoError) handles.push_back(h);
    }
    EXPECT_EQ(rc, kErrorTooManyOpens);
    // 0xFFFE opens plus the creating handle make 0xFFFF handles to one semaphore.
    EXPECT_EQ(handles.size(), 0xFFFEu);
    for (HEV h : handles) ASSERT_EQ(DosCloseEventSem(h), kNoError);
    ASSERT_EQ(DosCloseEventSem(first), kNoError);
    // After every handle is closed, the name is free to create again.
    EXPECT_EQ(DosCreateEventSem(kName, &first, 0, false), kNoError);
    EXPECT_EQ(DosCloseEventSem(first), kNoError);
}

TEST(SemaphoreAcrossProcesses, NameHeldByAnotherProcess) {
    constexpr char kName[] = "\\SEM32\\TEST-SHARED";
    HEV held = 0;
    ASSERT_EQ(DosCreateEventSem(kName, &held, 0, false), kNoError);
    {
        // The child tries the create in its own process and reports the return code as text.
        ChildProcess child(ChildAction(std::string("create-event ") + kName));
        EXPECT_EQ(Report(child), "285");
    }
    {
        ChildProcess child(ChildAction("create-event \\sem32\\test-shared"));
        EXPECT_EQ(Report(child), "285") << "names compare without case across processes too";
    }
    {
        ChildProcess child(ChildAction(std::string("open-event ") + kName));
        // The child's open fails even though this process holds the name.
        EXPECT_EQ(Report(child), "187") << "open finds only this process's semaphores";
    }
    ASSERT_EQ(DosCloseEventSem(held), kNoError);
    // After the close, the child's create succeeds and reports "0".
    ChildProcess child(ChildAction(std::string("create-event ") + kName));
    EXPECT_EQ(Report(child), "0") << "the name is free once the last handle is closed";
}

TEST(SemaphoreAcrossProcesses, KilledHolderLeavesNoStaleName) {
    constexpr char kName[] = "\\SEM32\\TEST-KILLED";
    // The child creates the event and keeps it; its "0" report means the name is held before the
    // test goes on.
    ChildProcess child(ChildAction(std::string("hold-event ") + kName));
    ASSERT_EQ(Report(child), "0");
    HEV event = 0;
    EXPECT_EQ(DosCreateEventSem(kName, &event, 0, false), kErrorDuplicateName);
    // The refused create stores handle 0.
    EXPECT_EQ(event, 0u);
    child.Kill();
    // Wait reports a death by signal as 128 plus the signal number.
    EXPECT_EQ(child.Wait(), 128 + SIGKILL);
    // Once the child dies the name is free, so a killed holder leaves nothing behind that blocks
    // it.
    ASSERT_EQ(DosCreateEventSem(kName, &event, 0, false), kNoError);
    EXPECT_EQ(DosCloseEventSem(event), kNoError);
}

// A process refused a name learns who holds it from the name's lock file: the holder's
// process id and note, as long as the holder lives and holds the name.
TEST(SemaphoreAcrossProcesses, HolderIsToldWhileItHoldsTheName) {
    constexpr char kName[] = "\\SEM32\\TEST-HOLDER";
    // The note is set before the create, and the holder's note is then read back alongside its
    // process id.
    SetSemaphoreHolderNote("/srv/fido/ORIGIN.TXT");
    HEV held = 0;
    ASSERT_EQ(DosCreateEventSem(kName, &held, 0, false), kNoError);
    EXPECT_EQ(SemaphoreHolderOf(kName),
              (SemaphoreHolder{static_cast<long>(getpid()), "/srv/fido/ORIGIN.TXT"}));
    {
        // The child prints the holder as the process id and the note, separated by one space.
        ChildProcess child(ChildAction(std::string("holder-of ") + kName));
        EXPECT_EQ(Report(child), std::to_string(getpid()) + " /srv/fido/ORIGIN.TXT");
    }
    ASSERT_EQ(DosCloseEventSem(held), kNoError);
    ChildProcess child(ChildAction(std::string("holder-of ") + kName));
    EXPECT_EQ(Report(child), "none") << "a name that ended tells no holder";
}

// A create that waits for the name: it ends when the holder does, when its time runs out, or
// when its thread is to end; a name held in this process is refused at once.
TEST(SemaphoreAcrossProcesses, CreateWaitsWhileAnotherProcessHoldsTheName) {
    using Clock = std::chrono::steady_clock;
    constexpr char kName[] = "\\SEM32\\TEST-WAITED";
    ChildProcess child(ChildAction(std::string("hold-event ") + kName));
    ASSERT_EQ(Report(child), "0");
    HEV event = 0;
    ASSERT_EQ(DosCreateEventSem(kName, &event, 0, false), kErrorDuplicateName);
    // The holder is the child process, not this one.
    const std::optional<SemaphoreHolder> holder = SemaphoreHolderOf(kName);
    ASSERT_TRUE(holder.has_value());
    EXPECT_NE(holder->pid, static_cast<long>(getpid()));

    auto start = Clock::now();
    // With a 300 ms limit, the create gives up no sooner than that and stores handle 0.
    EXPECT_EQ(CreateEventSemWhenFree(kName, &event, false, 300), kErrorTimeout);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(event, 0u);

    ApiRet stopped = kNoError;
    HEV never = 0;
    // A project Thread, so that Kill can end its indefinite wait with kErrorInterrupt instead of
    // leaving it blocked.
    Thread waiter(
        [&] { stopped = CreateEventSemWhenFree(kName, &never, false, kSemIndefiniteWait); }, 0, 3);
    ASSERT_TRUE(waiter.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    waiter.Kill();
    EXPECT_EQ(stopped, kErrorInterrupt);
    EXPECT_EQ(never, 0u);

    ApiRet created = kErrorTimeout;
    // This create waits with no limit, and only the child's death below can let it finish.
    std::thread blocked(
        [&] { created = CreateEventSemWhenFree(kName, &event, false, kSemIndefiniteWait); });
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    // Killing the holder frees the name, and the blocked create then takes it.
    child.Kill();
    EXPECT_EQ(child.Wait(), 128 + SIGKILL);
    blocked.join();
    ASSERT_EQ(created, kNoError);

    HEV again = 0;
    start = Clock::now();
    // The name is now held in this process through event, so the create is refused at once instead
    // of waiting.
    EXPECT_EQ(CreateEventSemWhenFree(kName, &again, false, kSemIndefiniteWait),
              kErrorDuplicateName);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(DosCloseEventSem(event), kNoError);
}

// The lock-file directory is chosen once per process, so each case runs in a child.
TEST(SemaphoreDirectory, RefusesDirectoryOthersControl) {
    test::TempDir temp;
    struct DirCase {
        const char* name;
        // mode is used only after mkdir, so 0 can mean the directory is left for the child to
        // create.
        mode_t mode;  // 0 for a directory that does not exist yet
        bool other_owner;
        const char* expected;
    };
    // Directories a group or others can write, or another user owns, are expected to be refused
    // with a nonzero report.
    const DirCase cases[] = {
        {"missing_is_created", 0, false, "0"}, {"private", 0700, false, "0"},
        {"group_readable", 0750, false, "0"},  {"group_writable", 0770, false, "5"},
        {"world_writable", 0777, false, "5"},  {"sticky_world_writable", 01777, false, "5"},
        {"other_owner", 0700, true, "5"},
    };
    for (const DirCase& c : cases) {
        if (c.other_owner && geteuid() != 0) continue;  // only root can give a directory away
        const std::string dir = (temp / c.name).string();
        if (c.mode != 0) {
            // mkdir's mode is masked by the umask, so chmod then sets the exact mode, sticky bit
            // included.
            ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
            ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
            if (c.other_owner) {
                // Hands the directory to another user and group, which only root may do.
                ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
            }
        }
        ChildProcess child(
            ChildAction("create-event \\SEM32\\TEST-DIR", {{"QUARNEL_SEM_DIR", dir}}));
        EXPECT_EQ(Report(child), c.expected) << c.name;
        // The missing directory must have been created by the child with owner-only permissions.
        if (c.mode == 0) {
            struct stat st {};
            ASSERT_EQ(stat(dir.c_str(), &st), 0) << c.name;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
        }
    }
}

// Without $QUARNEL_SEM_DIR and $XDG_RUNTIME_DIR (a cron job has none) the folder lies in the
// user's own cache folder, never at a fixed name in /tmp that another user could make
// first; one that another user made is refused.
TEST(SemaphoreDirectory, FallsBackToTheUsersOwnCacheFolder) {
    test::TempDir temp;
    struct HomeCase {
        const char* name;
        // The empty string is tested through *c.cache_home below, so no XDG_CACHE_HOME is set for
        // that case.
        const char* cache_home;  // $XDG_CACHE_HOME below the case's folder, "" for none
        bool planted;            // the folder exists already and belongs to another user
        const char* expected;
        const char* folder;  // where the lock files go, below the case's folder
    };
    const HomeCase cases[] = {
        {"fresh_home", "", false, "0", "home/.cache/quarnel"},
        {"cache_home", "cache", false, "0", "cache/quarnel"},
        {"planted_by_another_user", "", true, "5", "home/.cache/quarnel"},
    };
    for (const HomeCase& c : cases) {
        if (c.planted && geteuid() != 0) continue;  // only root can give a folder away
        const std::filesystem::path base = temp / c.name;
        // home exists for every case, since HOME points there even when XDG_CACHE_HOME is used.
        std::filesystem::create_directories(base / "home");
        const std::filesystem::path folder = base / c.folder;
        if (c.planted) {
            // The planted folder is made at the exact place the child would use, then given to
            // another owner.
            std::filesystem::create_directories(folder);
            ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        }
        const std::string cache_home = *c.cache_home ? (base / c.cache_home).string() : "";
        ChildOptions options =
            ChildAction("create-event \\SEM32\\TEST-HOME", {{"HOME", (base / "home").string()}});
        // With these unset, the child can find its folder only through HOME or XDG_CACHE_HOME.
        options.unset_env = {"QUARNEL_SEM_DIR", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};
        if (*c.cache_home) options.env.emplace_back("XDG_CACHE_HOME", cache_home);
        ChildProcess child(options);
        EXPECT_EQ(Report(child), c.expected) << c.name;
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0) << c.name;
        // A planted folder keeps its other owner; otherwise the child, running as this user, made
        // it.
        EXPECT_EQ(st.st_uid, c.planted ? 65534u : geteuid()) << c.name;
        if (!c.planted) {
            EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
            // The folder is not empty, which shows the child wrote its lock file there.
            EXPECT_FALSE(std::filesystem::is_empty(folder)) << c.name << ": no lock file";
        }
    }
}

}  // namespace
}  // namespace quarnel::platform
