#include "headless/headless.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "control/coordinator.h"
#include "control/run_host.h"
#include "control/start_command.h"
#include "engine/file_errors.h"
#include "engine/origin_list_ops.h"
#include "engine/run_changes.h"
#include "engine/run_report.h"
#include "engine/run_values.h"
#include "headless/dry_run.h"
#include "headless/output.h"
#include "headless/status_console.h"
#include "platform/atomic_file.h"
#include "platform/thread.h"
#include "settings/settings.h"

namespace quarnel {

namespace {

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// {file}: the origin file, {signal}: "SIGTERM", {error}: the run's error as shown.
inline constexpr Msg kStoppedBySignal =
    Msg("stopped by {signal}; the origin file {file} was not replaced");
inline constexpr Msg kNotReplaced = Msg("the origin file {file} was not replaced: {error}");
inline constexpr Msg kEndedEarly =
    Msg("the origin file {file} was not replaced: the run ended early");
inline constexpr Msg kSignalTooLate =
    Msg("{signal} came too late to stop the run: the origin file {file} was already replaced");
inline constexpr Msg kCountNotWritten = Msg("cannot write the count to standard output: {reason}");
inline constexpr Msg kCountNotWrittenReplaced =
    Msg("cannot write the count to standard output: {reason} (the origin file {file} was "
        "replaced)");

class ConsoleLine : public StatusSink {
public:
    ConsoleLine(StatusConsole& console, int number) : console_(console), number_(number) {}
    void Show(std::string text) override { console_.Status(number_, text); }

private:
    StatusConsole& console_;
    const int number_;
};

// The coordinator's host without a window: the tick timer is driven by the main thread's
// wait loop, the rate is always computed, error boxes are printed and need no answer.
class HeadlessHost : public RunHost {
public:
    explicit HeadlessHost(StatusConsole& console)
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
        const RunOutcome outcome = Quarn.LastRunOutcome.Get();
        if (!running_.load()) {
            console_.Tick(outcome, 0, {}, 0);
            return;
        }
        elapsed_.fetch_add(kTickMs);
        console_.Tick(outcome, Quarn.TotalPercent.load(), Quarn.CurrentFile.Get(),
                      Quarn.KBPerSec.load());
    }

private:
    StatusConsole& console_;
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

std::string SignalName(int sig) {
    switch (sig) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return Fill(Tr(Msg("signal {number}")), {{"number", std::to_string(sig)}});
    }
}

void OnLateStopSignal(int sig) { g_late_stop_signal = sig; }

// Once the run is over, a stop signal may still end a write that blocks (a full pipe): it
// interrupts the write, which then fails, rather than ending the process with a status that
// would deny the replaced origin file.
void InterruptWritesOnStopSignals(const sigset_t& stop_signals) {
    struct sigaction action {};
    action.sa_handler = OnLateStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the blocked write returns EINTR
    for (int sig : kStopSignals) sigaction(sig, &action, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
}

// What the run left, told on standard output and error. Returns the exit status.
int Report(const RunOutcome& outcome, int stop_signal, bool json) {
    const bool done = outcome.origin_file_written || outcome.dry_run_complete;
    int status = 0;
    if (!done) {
        if (stop_signal != 0) {
            Complain(Fill(Tr(kStoppedBySignal),
                          {{"signal", SignalName(stop_signal)}, {"file", Quarn.OriginFileName}}));
            status = 128 + stop_signal;
        } else {
            Complain(outcome.error.empty() ? Fill(Tr(kEndedEarly), {{"file", Quarn.OriginFileName}})
                                           : Fill(Tr(kNotReplaced), {{"file", Quarn.OriginFileName},
                                                                     {"error", outcome.error}}));
            status = 1;
        }
        // A script that asked for the object gets it also when the run failed.
        if (!json) return status;
    }
    if (stop_signal != 0 && outcome.origin_file_written) {
        Complain(Fill(Tr(kSignalTooLate),
                      {{"signal", SignalName(stop_signal)}, {"file", Quarn.OriginFileName}}));
    }
    Output out(STDOUT_FILENO);
    std::optional<RunChanges> changes = Quarn.LastRunChanges.Get();
    if (outcome.dry_run_complete) {
        changes = PutDryRunChanges(Quarn.LastRunOutcome.TakeDryRunTexts(), Quarn.OriginFileName,
                                   json ? nullptr : &out);
    }
    if (json) {
        out.Put(
            RunRecordJson(RecordOfRun(outcome, std::move(changes), Quarn.OriginFileName), false) +
            "\n");
    } else {
        out.Put(NewOriginsText(outcome.new_origins) + "\n");
    }
    if (const std::string error = out.Flush(); !error.empty()) {
        Complain(Fill(Tr(outcome.origin_file_written ? kCountNotWrittenReplaced : kCountNotWritten),
                      {{"reason", error}, {"file", Quarn.OriginFileName}}));
        return status == 0 ? 1 : status;
    }
    return status;
}

// The terminal of the live line: standard error when it is one, else standard output when
// that is one (standard error, sent to a log, then gets the problems alone); -1 for none.
int LiveTerminal() {
    if (isatty(STDERR_FILENO) == 1) return STDERR_FILENO;
    if (isatty(STDOUT_FILENO) == 1) return STDOUT_FILENO;
    return -1;
}

StatusConsole::Mode ConsoleMode(const HarvestOptions& options) {
    if (options.verbose) return StatusConsole::Mode::kStream;
    return LiveTerminal() >= 0 ? StatusConsole::Mode::kLive : StatusConsole::Mode::kQuiet;
}

}  // namespace

int RunHeadlessHarvest(const HarvestOptions& options) {
    // A file-size limit must give a write error the worker can report, not kill the process.
    platform::IgnoreFileSizeSignal();

    const TSettingsRec rec = ReadSettings();
    // The exclusion step's closing pause keeps its last text readable in the window; here
    // it would only make the job slower.
    CopySettingsToRunValues(rec, 0);
    if (options.no_pause) {
        Quarn.MainDelay = Quarn.ReadDelay = Quarn.QuarnDelay = Quarn.EventDelay = 0;
    }
    Quarn.DryRun = options.dry_run;
    Quarn.WaitForOtherRunMs = options.wait_ms;

    // The stop signals are taken by this thread alone (every thread started from here
    // inherits the blocked mask) and turn into a stop request of the run. They stay blocked
    // until the outcome is known, so none can end the process between the replace of the
    // origin file and the report of it.
    // The coordinator's thread tells this one that the run is over with a signal of its own,
    // which the wait for the stop signals takes too: the end is seen when it happens, not at
    // the next tick.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    for (int sig : kStopSignals) sigaddset(&stop_signals, sig);
    const int run_over_signal = SIGRTMIN;
    sigset_t wait_signals = stop_signals;
    sigaddset(&wait_signals, run_over_signal);
    pthread_sigmask(SIG_BLOCK, &wait_signals, nullptr);
    const pthread_t main_thread = pthread_self();
    std::atomic<bool> run_over{false};

    StatusConsole console(ConsoleMode(options), LiveTerminal());
    HeadlessHost host(console);
    platform::Thread coordinator(
        [&host, &run_over, main_thread, run_over_signal] {
            HandleThreadProc(host);
            run_over.store(true);
            pthread_kill(main_thread, run_over_signal);
        },
        kCoordinatorStack, std::clamp(rec.PRI, 0, 6));
    if (!coordinator.Start()) {
        Quarn.LastRunOutcome.SetError(NoRunThreadText(Quarn.OriginFileName));
    }

    using Clock = std::chrono::steady_clock;
    auto next_tick = Clock::now() + std::chrono::milliseconds(kTickMs);
    int stop_signal = 0;
    while (!run_over.load() && !coordinator.Terminated()) {
        const timespec wait = ToTimespec(next_tick - Clock::now());
        const int sig = sigtimedwait(&wait_signals, nullptr, &wait);
        if (sig > 0 && sig != run_over_signal && stop_signal == 0) {
            stop_signal = sig;
            coordinator.RequestStop();
        }
        if (Clock::now() >= next_tick) {
            host.Tick();
            next_tick += std::chrono::milliseconds(kTickMs);
        }
    }
    coordinator.Join();
    // A signal that came while the run was ending still counts as a stop request.
    const timespec no_wait{};
    if (const int sig = sigtimedwait(&stop_signals, nullptr, &no_wait); sig > 0 && !stop_signal) {
        stop_signal = sig;
    }
    CloseSettings();

    const RunOutcome outcome = Quarn.LastRunOutcome.Get();
    console.Finish(outcome);
    InterruptWritesOnStopSignals(stop_signals);
    return Report(outcome, stop_signal, options.json);
}

}  // namespace quarnel
