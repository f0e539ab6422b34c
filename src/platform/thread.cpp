#include "platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/catalogue.h"
#include "platform/mutex.h"
#include "platform/wait_internal.h"

namespace quarnel::platform {
namespace {

constexpr int kLowestLevel = 0;
constexpr int kHighestLevel = 6;
constexpr int kNiceDeltas[] = {15, 10, 5, 0, -5, -10, -15};
constexpr int kMinNice = -20;
constexpr int kMaxNice = 19;

// The stacks the original sizes ask for (32 KiB, 64 KiB) are far below what the C++
// library, std::filesystem and the sanitizers' instrumentation need, so a requested size
// is a minimum on top of this floor.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kMinimumStack = std::size_t{8} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kMinimumStack = std::size_t{8} << 20;
#else
constexpr std::size_t kMinimumStack = std::size_t{1} << 20;
#endif
#else
constexpr std::size_t kMinimumStack = std::size_t{1} << 20;
#endif

int ClampLevel(int level) { return std::clamp(level, kLowestLevel, kHighestLevel); }

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Linux keeps a nice value per thread. PRIO_PROCESS with a thread id addresses that thread.
std::optional<int> NiceOf(pid_t tid) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (nice == -1 && errno != 0) return std::nullopt;
    return nice;
}

// I/O priorities, per thread; the values of <linux/ioprio.h>, which does not compile as C++.
constexpr int kIoWhoProcess = 1;  // IOPRIO_WHO_PROCESS: a thread id names that thread
constexpr int kIoClassShift = 13;
constexpr int kIoClassIdle = 3;

// The process's I/O priority: that of the main thread at the first use.
long BaseIoPriority() {
    static const long base = syscall(SYS_ioprio_get, kIoWhoProcess, getpid());
    return base;
}

void SetIoPriority(pid_t tid, long priority) {
    if (priority >= 0) (void)syscall(SYS_ioprio_set, kIoWhoProcess, tid, priority);
}

// The idle I/O class: the thread reads and writes only while no other program wants the disk.
// Any thread may lower its own I/O priority; a refusal leaves the class it has. A new thread
// inherits its creator's class, so a thread in it starts no threads itself (LaunchEntry).
thread_local bool t_idle_io = false;
void TakeIdleIoClass(pid_t tid) {
    (void)BaseIoPriority();  // known before any thread leaves it
    SetIoPriority(tid, long{kIoClassIdle} << kIoClassShift);
    t_idle_io = true;
}

thread_local const std::atomic<bool>* t_stop_flag = nullptr;
thread_local const void* t_current_state = nullptr;  // the Thread::State of this thread

using Entry = void* (*)(void*);

// The process's nice value: that of the main thread at the first Start().
int BaseNice() {
    static const int base = NiceOf(getpid()).value_or(0);
    return base;
}

// Creates a thread running entry(arg) with at least stack_size bytes of stack; the pthread
// error code (0 on success).
int CreateThread(Entry entry, void* arg, std::size_t stack_size, pthread_t* handle) {
    pthread_attr_t attr;
    if (const int rc = pthread_attr_init(&attr); rc != 0) return rc;
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t page_size = page > 0 ? static_cast<std::size_t>(page) : 4096;
    std::size_t stack = std::max(stack_size, kMinimumStack);
    stack = (stack + page_size - 1) / page_size * page_size;
    // A size the system refuses leaves the default stack (RLIMIT_STACK, usually 8 MiB).
    const bool sized = pthread_attr_setstacksize(&attr, stack) == 0;
    const int rc = pthread_create(handle, sized ? &attr : nullptr, entry, arg);
    pthread_attr_destroy(&attr);
    return rc;
}

// Starts the threads that a thread of another nice value asks for. Without privilege a Linux
// thread may raise its nice value (lower its priority) but never lower it again, and a new
// thread inherits its creator's value. A coordinator running at level 0 would therefore hand
// nice +15 to its workers, which could not get back to level 3. So such threads are created
// by this one long-lived thread, which keeps the process's own nice value (BaseNice()); each
// new thread then moves from there to its own level. Made when first needed.
class Launcher {
public:
    static Launcher& Get() {
        static Launcher* const launcher = new Launcher;  // runs until the process ends
        return *launcher;
    }

    // Creates a thread running entry(arg) on the launcher's thread; returns the pthread
    // error code (0 on success) and the thread's handle.
    int Launch(Entry entry, void* arg, std::size_t stack_size, pthread_t* handle) {
        Request request{entry, arg, stack_size};
        MutexLock lock(&mutex_);
        if (!running_) return EAGAIN;
        queue_.push_back(&request);
        condition_.NotifyAll();
        while (!request.done) condition_.Wait(&mutex_);
        *handle = request.handle;
        return request.result;
    }

private:
    // Filled by Launch(); result, handle and done are written by the launcher thread under
    // mutex_, and Launch() reads them under it.
    struct Request {
        Entry entry;
        void* arg;
        std::size_t stack_size;
        pthread_t handle{};
        int result = 0;
        bool done = false;
    };

    Launcher() {
        pthread_t launcher{};
        running_ = pthread_create(&launcher, nullptr, &Launcher::Loop, this) == 0;
        if (running_) pthread_detach(launcher);
    }

    static void* Loop(void* self) {
        static_cast<Launcher*>(self)->Serve();
        return nullptr;
    }

    void Serve() {
        // The launcher may have inherited a raised nice value from the thread that made it;
        // come back to the process's value if the system allows.
        const pid_t tid = CurrentTid();
        if (NiceOf(tid) != BaseNice()) {
            setpriority(PRIO_PROCESS, static_cast<id_t>(tid), BaseNice());
        }
        // And to its I/O priority, which a thread in the idle class would have handed on.
        SetIoPriority(tid, BaseIoPriority());
        MutexLock lock(&mutex_);
        for (;;) {
            while (queue_.empty()) condition_.Wait(&mutex_);
            Request* request = queue_.front();
            queue_.pop_front();
            request->result = Create(*request);
            request->done = true;
            condition_.NotifyAll();
        }
    }

    static int Create(Request& request) {
        return CreateThread(request.entry, request.arg, request.stack_size, &request.handle);
    }

    Mutex mutex_;
    CondVar condition_;
    std::deque<Request*> queue_ QUARNEL_GUARDED_BY(mutex_);
    bool running_ = false;  // written in the constructor only
};

std::atomic<bool> g_fail_starts{false};  // internal::FailThreadStarts

Mutex g_beep_mutex;
std::function<void(std::uint32_t, std::uint32_t)> g_beep_handler QUARNEL_GUARDED_BY(g_beep_mutex);

}  // namespace

struct Thread::State {
    Procedure procedure;
    std::size_t stack_size = 0;
    std::atomic<int> level{3};
    std::atomic<bool> stop{false};
    std::atomic<bool> terminated{true};

    Mutex control;  // serialises Start, Join, Kill and the destructor
    pthread_t handle QUARNEL_GUARDED_BY(control){};
    bool joinable QUARNEL_GUARDED_BY(control) = false;
};

namespace {

void* ThreadEntry(void* arg) {
    std::shared_ptr<Thread::State>* boot = static_cast<std::shared_ptr<Thread::State>*>(arg);
    const std::shared_ptr<Thread::State> state = std::move(*boot);
    delete boot;

    const pid_t tid = CurrentTid();
    const int target =
        std::clamp(BaseNice() + Thread::DeltaForLevel(state->level.load()), kMinNice, kMaxNice);
    if (NiceOf(tid) != target) {
        // Refused (raising priority without privilege): the thread keeps the value it has.
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), target);
    }
    if (state->level.load() == kLowestLevel) TakeIdleIoClass(tid);

    t_stop_flag = &state->stop;
    t_current_state = state.get();
    try {
        state->procedure();
    } catch (const std::exception& e) {
        const std::string text =
            Fill(Tr(Msg("quarnel: thread procedure ended by an exception: {what}")),
                 {{"what", e.what()}});
        std::fprintf(stderr, "%s\n", text.c_str());
    } catch (...) {
        std::fprintf(stderr, "%s\n", Tr(Msg("quarnel: thread procedure ended by an exception")));
    }
    // Mutexes still held count as abandoned before anyone may see the thread terminated.
    internal::AbandonMutexesOfCurrentThread();
    t_stop_flag = nullptr;
    t_current_state = nullptr;
    state->terminated.store(true, std::memory_order_release);
    // Whoever sleeps until this thread ends (SleepUntilEnded) learns of it now.
    internal::WakeAllWaiters();
    return nullptr;
}

// Starts ThreadEntry(boot): from the calling thread when it has the process's nice value and
// I/O class, which the new thread then inherits (no hand-over to the launcher and back, two
// wake-ups on other processors), else on the launcher.
int LaunchEntry(void* boot, std::size_t stack_size, pthread_t* handle) {
    if (!t_idle_io && NiceOf(CurrentTid()) == BaseNice()) {
        return CreateThread(&ThreadEntry, boot, stack_size, handle);
    }
    return Launcher::Get().Launch(&ThreadEntry, boot, stack_size, handle);
}

// Calls on the object's own thread neither wait nor take its lock: another thread may hold
// that lock while it joins this one.
bool OnOwnThread(const Thread::State& state) { return t_current_state == &state; }

// The caller is not the object's own thread.
void JoinLocked(Thread::State& state) QUARNEL_REQUIRES(state.control) {
    if (!state.joinable) return;
    pthread_join(state.handle, nullptr);
    state.joinable = false;
}

}  // namespace

namespace internal {

const std::atomic<bool>* CurrentStopFlag() { return t_stop_flag; }

}  // namespace internal

namespace {
constexpr std::chrono::microseconds kZeroSleepYieldEvery{5000};
}  // namespace

ApiRet DosSleep(std::uint32_t ms) {
    if (internal::CurrentStopRequested()) return kErrorInterrupt;
    if (ms == 0) {
        // A zero pause gives the processor away, but at most once every 5 ms per thread
        // (about a time slice of the scheduler): a worker that pauses after every batch of
        // lines would otherwise spend more time in the scheduler than in its reading, and on
        // a busy machine lose the processor to another program at each yield, while the
        // scheduler's own time slices already share the processor as finely as anyone
        // could see.
        thread_local auto last_yield = std::chrono::steady_clock::time_point{};
        const auto now = std::chrono::steady_clock::now();
        if (now - last_yield >= kZeroSleepYieldEvery) {
            std::this_thread::yield();
            last_yield = std::chrono::steady_clock::now();
        }
        return internal::CurrentStopRequested() ? kErrorInterrupt : kNoError;
    }
    // An interruptible wait: a forced-end request notifies WaitCondition().
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    MutexLock lock(&internal::WaitMutex());
    while (!internal::CurrentStopRequested()) {
        if (!internal::WaitCondition().WaitUntil(&internal::WaitMutex(), deadline)) break;
    }
    return internal::CurrentStopRequested() ? kErrorInterrupt : kNoError;
}

ApiRet SleepUntilEnded(const Thread& thread, std::uint32_t ms) {
    if (internal::CurrentStopRequested()) return kErrorInterrupt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The ending thread marks itself terminated before it takes the lock to wake the
    // waiters, so a check under the lock cannot miss its end.
    MutexLock lock(&internal::WaitMutex());
    while (!internal::CurrentStopRequested() && !thread.Terminated()) {
        if (!internal::WaitCondition().WaitUntil(&internal::WaitMutex(), deadline)) break;
    }
    return internal::CurrentStopRequested() ? kErrorInterrupt : kNoError;
}

bool StopRequested() { return internal::CurrentStopRequested(); }

void SetBeepHandler(std::function<void(std::uint32_t, std::uint32_t)> handler) {
    MutexLock lock(&g_beep_mutex);
    g_beep_handler = std::move(handler);
}

void DosBeep(std::uint32_t frequency_hz, std::uint32_t duration_ms) {
    std::function<void(std::uint32_t, std::uint32_t)> handler;
    {
        MutexLock lock(&g_beep_mutex);
        handler = g_beep_handler;
    }
    if (handler) {
        handler(frequency_hz, duration_ms);
    } else if (isatty(STDERR_FILENO) == 1) {
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, "\a", 1);
    }
}

Thread::Thread(Procedure procedure, std::size_t stack_size, int priority_level)
    : state_(std::make_shared<State>()) {
    state_->procedure = std::move(procedure);
    state_->stack_size = stack_size;
    state_->level.store(ClampLevel(priority_level));
}

Thread::~Thread() {
    RequestStop();
    MutexLock lock(&state_->control);
    if (OnOwnThread(*state_)) {
        // Released by its own procedure: nobody can wait for it, the thread cleans up itself.
        if (state_->joinable) pthread_detach(state_->handle);
        state_->joinable = false;
        return;
    }
    JoinLocked(*state_);
}

void Thread::SetPriority(int priority_level) { state_->level.store(ClampLevel(priority_level)); }

bool Thread::Start() {
    if (OnOwnThread(*state_)) return true;  // it runs
    MutexLock lock(&state_->control);
    if (!state_->terminated.load(std::memory_order_acquire)) return true;
    JoinLocked(*state_);  // the previous run's thread has returned; collect it
    state_->stop.store(false);
    state_->terminated.store(false);
    auto* boot = new std::shared_ptr<State>(state_);
    pthread_t handle{};
    if (g_fail_starts.load() || LaunchEntry(boot, state_->stack_size, &handle) != 0) {
        delete boot;
        state_->terminated.store(true, std::memory_order_release);
        return false;
    }
    state_->handle = handle;
    state_->joinable = true;
    return true;
}

bool Thread::Terminated() const { return state_->terminated.load(std::memory_order_acquire); }

void Thread::Kill() {
    RequestStop();
    Join();
}

void Thread::RequestStop() {
    state_->stop.store(true, std::memory_order_release);
    internal::WakeAllWaiters();
}

void Thread::Join() {
    if (OnOwnThread(*state_)) return;
    MutexLock lock(&state_->control);
    JoinLocked(*state_);
}

int Thread::DeltaForLevel(int level) { return kNiceDeltas[ClampLevel(level)]; }

void internal::FailThreadStarts(bool fail) { g_fail_starts.store(fail); }

}  // namespace quarnel::platform
