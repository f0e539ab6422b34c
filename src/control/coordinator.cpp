#include "control/coordinator.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "control/other_harvest.h"
#include "engine/file_errors.h"
#include "engine/large_memory.h"
#include "engine/origin_file_claim.h"
#include "engine/run_report.h"
#include "engine/run_values.h"
#include "engine/workers.h"
#include "platform/semaphores.h"
#include "platform/thread.h"

namespace quarnel {

namespace {

constexpr std::size_t kReaderStack = 32768;
constexpr std::size_t kHarvestStack = 65536;
constexpr std::int32_t kComputeEveryMs = 200;

// A pass with all pauses 0 waits this long for the harvest worker's end before it looks at
// the progress again: a tenth of a tick, so no tick's value is missed, without a pass per
// millisecond competing with the workers it watches.
constexpr std::uint32_t kIdlePassMs = 10;

// The error boxes of the semaphore calls: {code} the return code. The original program shows
// them in English in every language, and so does the German catalogue.
inline constexpr Msg kSemCreateFailed = Msg(" Sem Create Return code = {code}");
inline constexpr Msg kMutexCreateFailed = Msg(" Mutex Create Return code = {code}");
inline constexpr Msg kMutexRequestFailed = Msg(" Mutex Request Error{code}");
inline constexpr Msg kMutexReleaseFailed = Msg(" Mutex Release Error{code}");
inline constexpr Msg kMutexCloseFailed = Msg(" Mutex Close Return code = {code}");
inline constexpr Msg kSemCloseFailed = Msg(" Sem Close Return code = {code}");

void ErrorIf(RunHost& host, platform::ApiRet rc, Msg text) {
    if (rc != platform::kNoError) host.ErrorBox(Fill(Tr(text), {{"code", std::to_string(rc)}}));
}

// Everything a run creates, released in the teardown order whatever way the run ends.
struct Run {
    explicit Run(RunHost& run_host) : host(run_host) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    RunHost& host;
    platform::HEV event = 0;
    platform::HMTX mutex = 0;
    std::unique_ptr<platform::Thread> reader;
    std::unique_ptr<platform::Thread> harvest;
    bool timer_started = false;
    // Declared last, so released last: after the workers have ended.
    OriginFileClaim claim;

    ~Run() {
        if (timer_started) host.StopTimer();
        // A harvest worker still waiting for the origin list learns that none will come.
        Quarn.HandOver.Set(HandOverState::kStopped);
        // The harvest thread has ended in a normal run; a reader still loading is ended here
        // at its next safe point, before the list it fills is released.
        if (harvest) harvest->Kill();
        if (reader) reader->Kill();
        reader.reset();
        harvest.reset();
        // A worker ended by force may not have released its status lines.
        Quarn.InfoHandle1.reset();
        Quarn.InfoHandle2.reset();
        Quarn.InfoHandle3.reset();
        if (Quarn.OriginList) Quarn.OriginList->list.reset();
        Quarn.OriginList.reset();
        if (mutex != 0) ErrorIf(host, platform::DosCloseMutexSem(mutex), kMutexCloseFailed);
        if (event != 0) ErrorIf(host, platform::DosCloseEventSem(event), kSemCloseFailed);
        // The blocks the run's readers passed on to each other go back to the system.
        ReleaseKeptBlocks();
    }
};

// The run ends before the workers start, for the reason shown on the first line.
void Refuse(RunHost& host, const std::string& reason) {
    Quarn.LastRunOutcome.SetError(reason);
    host.StatusLine(1).Show(reason);
}

// Another harvest holds the run's semaphore name: two runs would both rewrite one origin
// file. One sentence says so, and which run it is, with the create's return code in it.
void RefuseSecondRun(RunHost& host, std::string_view name, platform::ApiRet rc) {
    Refuse(host,
           OtherHarvestText(OtherHarvestStep::kRefused, platform::SemaphoreHolderOf(name), rc));
}

// Waits (Quarn.WaitForOtherRunMs) until the other harvest that holds the name of the event
// has ended, then creates it. The wait's end that is no create ends the run.
platform::ApiRet CreateEventWhenFree(RunHost& host, platform::HEV* event) {
    host.StatusLine(1).Show(OtherHarvestText(OtherHarvestStep::kWaiting,
                                             platform::SemaphoreHolderOf(kReadOriginsEventName)));
    const platform::ApiRet rc = platform::CreateEventSemWhenFree(kReadOriginsEventName, event,
                                                                 false, Quarn.WaitForOtherRunMs);
    if (rc == platform::kErrorTimeout) {
        Refuse(host, OtherHarvestText(OtherHarvestStep::kOutlasted,
                                      platform::SemaphoreHolderOf(kReadOriginsEventName),
                                      Quarn.WaitForOtherRunMs / 1000));
    } else if (rc == platform::kErrorInterrupt) {
        Refuse(host, Tr(kRunStopped));
    }
    return rc;
}

// A semaphore that could not be created for want of a usable lock-file folder or lock file
// in it: the run could not keep a second one away, and the fault is the folder's, not the
// origin file's.
bool RefusedForFolder(RunHost& host, platform::ApiRet rc) {
    if (rc == platform::kNoError || rc == platform::kErrorDuplicateName) return false;
    std::optional<platform::FileError> problem = platform::SemaphoreFolderProblem();
    if (!problem) return false;
    Refuse(host, ErrorText({FileStep::kUseSemaphoreFolder, std::move(*problem)}));
    return true;
}

// One of the pass's pauses. It ends when the harvest worker ends, so the run is over when
// its work is, however long the pauses in the settings are.
void PassPause(const Run& run, std::int32_t ms) {
    if (ms <= 0) {
        (void)platform::DosSleep(0);
        return;
    }
    (void)platform::SleepUntilEnded(*run.harvest, static_cast<std::uint32_t>(ms));
}

void Monitor(Run& run) {
    std::int32_t last_computed = 0;
    while (!run.harvest->Terminated()) {
        if (platform::StopRequested()) return;
        const std::int32_t slept = std::max(Quarn.MainDelay, 0) + std::max(Quarn.QuarnDelay, 0) +
                                   (run.reader->Terminated() ? 0 : std::max(Quarn.ReadDelay, 0));
        PassPause(run, Quarn.MainDelay);
        if (!run.reader->Terminated()) PassPause(run, Quarn.ReadDelay);

        ErrorIf(run.host, platform::DosRequestMutexSem(run.mutex, MutexTimeout),
                kMutexRequestFailed);
        PassPause(run, Quarn.QuarnDelay);
        const std::int32_t t = run.host.TimerElapsed();
        if (t % kComputeEveryMs == 0 && t > last_computed) {
            const std::int64_t read = Quarn.BytesRead.load();
            if (run.host.RateShown()) Quarn.KBPerSec.store(ComputeKBPerSec(read, t));
            Quarn.TotalPercent.store(ComputeTotalPercent(read, Quarn.BytesTotal.load()));
            last_computed = t;
        }
        ErrorIf(run.host, platform::DosReleaseMutexSem(run.mutex), kMutexReleaseFailed);

        // With all pauses 0 a pass would spin a core.
        if (slept == 0) (void)platform::SleepUntilEnded(*run.harvest, kIdlePassMs);
    }
}

void RunOnce(RunHost& host) {
    Quarn.FilePercent.store(0);
    Quarn.TotalPercent.store(0);
    Quarn.LastRunOutcome.Reset();
    Quarn.LastRunChanges.Reset();

    Run run{host};
    // A run refused the names learns which origin file this one works on.
    platform::SetSemaphoreHolderNote(Quarn.OriginFileName);
    platform::ApiRet rc = platform::DosCreateEventSem(kReadOriginsEventName, &run.event, 0, false);
    if (rc == platform::kErrorDuplicateName && Quarn.WaitForOtherRunMs != 0) {
        rc = CreateEventWhenFree(host, &run.event);
        if (rc == platform::kErrorTimeout || rc == platform::kErrorInterrupt) return;
    }
    if (rc != platform::kNoError) run.event = 0;
    if (rc == platform::kErrorDuplicateName) {
        RefuseSecondRun(host, kReadOriginsEventName, rc);
        return;
    }
    ErrorIf(host, rc, kSemCreateFailed);
    if (RefusedForFolder(host, rc)) return;
    rc = platform::DosCreateMutexSem(kResourceMutexName, &run.mutex, 0, false);
    if (rc != platform::kNoError) run.mutex = 0;
    if (rc == platform::kErrorDuplicateName) {
        RefuseSecondRun(host, kResourceMutexName, rc);
        return;
    }
    ErrorIf(host, rc, kMutexCreateFailed);
    if (RefusedForFolder(host, rc)) return;

    Quarn.OriginList = std::make_unique<OriginListSlot>();
    Quarn.InfoHandle2 = std::make_unique<TInfoHandle>(host.StatusLine(2));
    Quarn.InfoHandle1 = std::make_unique<TInfoHandle>(host.StatusLine(1));
    Quarn.InfoHandle3 = std::make_unique<TInfoHandle>(host.StatusLine(3));
    Quarn.BytesRead.store(0);
    Quarn.HandOver.Reset();
    Quarn.LoadedOriginFile.reset();

    // One origin file, one harvest: held until the teardown has ended both workers.
    if (std::optional<std::string> refusal = run.claim.Take(*Quarn.InfoHandle1)) {
        Refuse(host, *refusal);
        return;
    }

    run.reader =
        std::make_unique<platform::Thread>(ReadThreadProc, kReaderStack, Quarn.PriorityValue);
    run.harvest =
        std::make_unique<platform::Thread>(QuarnThreadProc, kHarvestStack, Quarn.PriorityValue);
    // Without both workers there is no run; a reader that did start is ended by ~Run.
    if (!run.reader->Start() || !run.harvest->Start()) {
        Refuse(host, NoRunThreadText(Quarn.OriginFileName));
        return;
    }

    Quarn.KBPerSec.store(0);
    host.StartTimer();
    run.timer_started = true;

    // On a forced end Monitor returns early and the teardown ends the workers at their
    // next safe point; the origin file stays the old one or the new one, complete.
    Monitor(run);
    // A run that came to its end keeps its report, while the claim still keeps a second
    // harvest of the same file, and so a second writer of its report, away.
    if (run.harvest->Terminated()) KeepReportOfRun();
}

}  // namespace

void HandleThreadProc(RunHost& host) {
    Quarn.RunExists.store(true);
    try {
        RunOnce(host);
    } catch (const std::exception& e) {
        host.ErrorBox(Fill(Tr(kErrorWith), {{"error", e.what()}}));
    } catch (...) {
        host.ErrorBox(Fill(Tr(kErrorWith), {{"error", Tr(kUnknownError)}}));
    }
    Quarn.RunExists.store(false);
}

std::int32_t ComputeKBPerSec(std::int64_t bytes_read, std::int32_t elapsed_ms) {
    if (elapsed_ms <= 0) return 0;
    const long double seconds = static_cast<long double>(elapsed_ms) / 1000.0L;
    // Bytes per second rounded half away from zero, then thousands rounded half to even.
    const long double per_second = std::roundl(static_cast<long double>(bytes_read) / seconds);
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double thousands = std::nearbyintl(per_second / 1000.0L);
    std::fesetround(saved);
    return static_cast<std::int32_t>(std::clamp<long double>(thousands, INT32_MIN, INT32_MAX));
}

std::uint8_t ComputeTotalPercent(std::int64_t bytes_read, std::int64_t bytes_total) {
    if (bytes_total == 0) return 0;
    const long double percent = std::roundl(static_cast<long double>(bytes_read) /
                                            static_cast<long double>(bytes_total) * 100.0L);
    return static_cast<std::uint8_t>(std::clamp<long double>(percent, 0.0L, 100.0L));
}

}  // namespace quarnel
