#include "headless/headless.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "control/coordinator.h"
#include "control/run_host.h"
#include "control/start_command.h"
#include "engine/origin_list_ops.h"
#include "engine/run_values.h"
#include "platform/atomic_file.h"
#include "platform/mutex.h"
#include "platform/thread.h"
#include "settings/settings.h"

namespace quarnel {

namespace {

// How often the main thread looks whether the run has ended, between two ticks.
constexpr std::int32_t kPollMs = 5;
// Texts that report a failure stay visible on a terminal, above the live progress line.
constexpr std::string_view kFailurePrefix = "Fehler";

// Standard error, shared by the three status lines, the error boxes and the progress line.
class Console {
public:
    explicit Console(bool terminal) : terminal_(terminal) {}

    bool terminal() const { return terminal_; }

    // A status text of line n (1..3), from any thread.
    void Status(int n, const std::string& text) {
        platform::MutexLock lock(&mu_);
        std::string& last = latest_[static_cast<std::size_t>(n - 1)];
        if (text == last) return;
        last = text;
        if (!terminal_) {
            // Collected and written at every tick: a run without pauses changes its lines
            // thousands of times a second, and one write per text would slow it down.
            pending_ += "[" + std::to_string(n) + "] " + text + "\n";
            if (pending_.size() >= kPendingLimit) FlushPending();
        } else if (text.starts_with(kFailurePrefix)) {
            PrintAbove("[" + std::to_string(n) + "] " + text);
        }
    }

    // Writes the collected status texts; called at every tick and at the end.
    void Flush() {
        platform::MutexLock lock(&mu_);
        FlushPending();
    }

    void Error(const std::string& text) {
        platform::MutexLock lock(&mu_);
        FlushPending();
        if (terminal_) {
            PrintAbove("Error: " + text);
        } else {
            PrintLine("Error: " + text);
        }
    }

    // The live line on a terminal: total percentage, current file and read rate.
    void Progress(int total_percent, const std::string& file, int rate) {
        if (!terminal_) return;
        platform::MutexLock lock(&mu_);
        progress_ = std::to_string(total_percent) + " %  " + file;
        if (rate != 0) progress_ += "  " + std::to_string(rate) + " KB/s";
        std::string line = "\r\033[K" + progress_;
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        progress_shown_ = true;
    }

    // On a terminal the scrolling texts were replaced by the live line: show where each
    // status line ended.
    void Finish() {
        platform::MutexLock lock(&mu_);
        FlushPending();
        if (!terminal_) return;
        ClearProgress();
        for (std::size_t i = 0; i < latest_.size(); ++i) {
            if (!latest_[i].empty()) PrintLine("[" + std::to_string(i + 1) + "] " + latest_[i]);
        }
    }

private:
    static constexpr std::size_t kPendingLimit = 1 << 16;

    void FlushPending() QUARNEL_REQUIRES(mu_) {
        if (pending_.empty()) return;
        std::fwrite(pending_.data(), 1, pending_.size(), stderr);
        std::fflush(stderr);
        pending_.clear();
    }
    void PrintLine(const std::string& text) {
        std::string line = text + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    void ClearProgress() QUARNEL_REQUIRES(mu_) {
        if (!progress_shown_) return;
        std::fputs("\r\033[K", stderr);
        progress_shown_ = false;
    }
    void PrintAbove(const std::string& text) QUARNEL_REQUIRES(mu_) {
        ClearProgress();
        PrintLine(text);
    }

    const bool terminal_;
    platform::Mutex mu_;
    std::array<std::string, 3> latest_ QUARNEL_GUARDED_BY(mu_);
    std::string progress_ QUARNEL_GUARDED_BY(mu_);
    std::string pending_ QUARNEL_GUARDED_BY(mu_);  // status texts not written yet
    bool progress_shown_ QUARNEL_GUARDED_BY(mu_) = false;
};

class ConsoleLine : public StatusSink {
public:
    ConsoleLine(Console& console, int number) : console_(console), number_(number) {}
    void Show(std::string text) override { console_.Status(number_, text); }

private:
    Console& console_;
    const int number_;
};

// The coordinator's host without a window: the tick timer is driven by the main thread's
// wait loop, the rate is always computed, error boxes are printed and need no answer.
class HeadlessHost : public RunHost {
public:
    explicit HeadlessHost(Console& console)
        : console_(console), lines_{{{console, 1}, {console, 2}, {console, 3}}} {}

    StatusSink& StatusLine(int number) override {
        return lines_[static_cast<std::size_t>(std::clamp(number, 1, 3) - 1)];
    }
    void StartTimer() override {
        elapsed_.store(0);
        running_.store(true);
    }
    void StopTimer() override { running_.store(false); }
    std::int32_t TimerElapsed() const override { return elapsed_.load(); }
    bool RateShown() const override { return true; }
    void ErrorBox(const std::string& text) override {
        platform::DosBeep(1000, 200);
        console_.Error(text);
    }

    // One tick of the run's timer, on the main thread.
    void Tick() {
        console_.Flush();
        if (!running_.load()) return;
        elapsed_.fetch_add(kTickMs);
        console_.Progress(Quarn.TotalPercent.load(), Quarn.CurrentFile.Get(),
                          Quarn.KBPerSec.load());
    }

private:
    Console& console_;
    std::array<ConsoleLine, 3> lines_;
    std::atomic<std::int32_t> elapsed_{0};
    std::atomic<bool> running_{false};
};

timespec ToTimespec(std::chrono::nanoseconds d) {
    if (d.count() < 0) d = std::chrono::nanoseconds(0);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(d.count() / 1000000000);
    ts.tv_nsec = static_cast<long>(d.count() % 1000000000);
    return ts;
}

}  // namespace

int RunHeadlessHarvest(const std::string& profile_path) {
    // A file-size limit must give a write error the worker can report, not kill the process.
    platform::IgnoreFileSizeSignal();

    std::string reason;
    if (std::string error = OpenSettings(profile_path, &reason); !error.empty()) {
        std::fprintf(stderr, "quarnel: %s (%s: %s)\n", error.c_str(),
                     profile_path.empty() ? DefaultProfilePath().c_str() : profile_path.c_str(),
                     reason.c_str());
        return 1;
    }
    const TSettingsRec rec = ReadSettings();
    // The exclusion step's closing pause keeps its last text readable in the window; here
    // every text is printed as it comes, so the pause would only make the job slower.
    CopySettingsToRunValues(rec, 0);

    // SIGINT and SIGTERM are taken by this thread alone (every thread started from here
    // inherits the blocked mask) and turn into a forced end of the run.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &stop_signals, &old_mask);

    Console console(isatty(STDERR_FILENO) == 1);
    HeadlessHost host(console);
    platform::Thread coordinator([&host] { HandleThreadProc(host); }, kCoordinatorStack,
                                 std::clamp(rec.PRI, 0, 6));
    coordinator.Start();

    using Clock = std::chrono::steady_clock;
    auto next_tick = Clock::now() + std::chrono::milliseconds(kTickMs);
    bool stopping = false;
    while (!coordinator.Terminated()) {
        const timespec wait = ToTimespec(std::min<std::chrono::nanoseconds>(
            next_tick - Clock::now(), std::chrono::milliseconds(kPollMs)));
        const int sig = sigtimedwait(&stop_signals, nullptr, &wait);
        if ((sig == SIGINT || sig == SIGTERM) && !stopping) {
            stopping = true;
            std::fputs("quarnel: stopping; the origin file stays as it was\n", stderr);
            coordinator.RequestStop();
        }
        if (Clock::now() >= next_tick) {
            host.Tick();
            next_tick += std::chrono::milliseconds(kTickMs);
        }
    }
    coordinator.Join();
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    console.Finish();
    CloseSettings();

    const RunOutcome outcome = Quarn.LastRunOutcome.Get();
    if (!outcome.origin_file_written) {
        std::fprintf(stderr, "quarnel: origin file %s not written: %s\n",
                     Quarn.OriginFileName.c_str(),
                     outcome.error.empty() ? "run ended early" : outcome.error.c_str());
        return 1;
    }
    std::printf("%d neue Origins gequarnt\n", outcome.new_origins);
    return 0;
}

}  // namespace quarnel
