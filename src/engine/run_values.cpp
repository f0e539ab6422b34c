/*
 * Implements the shared state of a harvest run: the hand-over of the origin list as a lock-guarded
 * state with a condition variable, the outcome record that workers fill while other threads copy
 * it, and the reset of the process-wide run values. Each OutcomeRecord method takes the record's
 * one mutex, so a copy from Get never sees a half-added warning.
 */
#include "engine/run_values.h"

#include <cassert>
#include <utility>

#include "engine/read_pool.h"

namespace quarnel {

void OriginHandOver::Set(HandOverState state) {
    platform::MutexLock lock(&mu_);
    // Only the first change from kLoading counts, so a reader that fails after the coordinator has
    // stopped the run leaves kStopped in place.
    if (state_ != HandOverState::kLoading) return;
    state_ = state;
    changed_.NotifyAll();
}

HandOverState OriginHandOver::Get() const {
    platform::MutexLock lock(&mu_);
    return state_;
}

HandOverState OriginHandOver::WaitFor(std::chrono::milliseconds timeout) {
    // The deadline is fixed before waiting, so wakeups that leave the state in kLoading do not
    // stretch the total wait: with a 500 ms timeout and a wakeup after 200 ms, the next wait is
    // about 300 ms.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    platform::MutexLock lock(&mu_);
    while (state_ == HandOverState::kLoading) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remainder is cut to whole milliseconds, so less than 1 ms left ends the wait and
        // returns kLoading.
        if (left.count() <= 0) break;
        changed_.WaitFor(&mu_, left);
    }
    return state_;
}

HandOverState OriginHandOver::Wait() {
    platform::MutexLock lock(&mu_);
    while (state_ == HandOverState::kLoading) changed_.Wait(&mu_);
    return state_;
}

void OriginHandOver::Reset() {
    platform::MutexLock lock(&mu_);
    state_ = HandOverState::kLoading;
}

std::string OmittedWarningsText(std::size_t omitted) {
    return "… und " + std::to_string(omitted) + " weitere " +
           (omitted == 1 ? "Warnung" : "Warnungen");
}

void OutcomeRecord::AddWarning(std::string text, FileError parts) {
    platform::MutexLock lock(&mu_);
    // Once kMaxKeptWarnings texts are kept, later warnings only raise the count; SetError is not
    // held to this limit.
    if (kept_warnings_ == kMaxKeptWarnings) {
        ++outcome_.omitted_warnings;
        return;
    }
    ++kept_warnings_;
    outcome_.warnings.push_back(std::move(text));
    outcome_.warning_parts.push_back(std::move(parts));
}

void OutcomeRecord::SetError(std::string text, FileError parts) {
    platform::MutexLock lock(&mu_);
    // An error after the replace (a failure while reporting) does not undo it.
    outcome_.error_index = outcome_.warnings.size();
    outcome_.warnings.push_back(text);
    outcome_.warning_parts.push_back(parts);
    outcome_.error = std::move(text);
    outcome_.error_parts = std::move(parts);
}

void OutcomeRecord::AddNote(std::string text) {
    platform::MutexLock lock(&mu_);
    outcome_.notes.push_back(std::move(text));
}

void OutcomeRecord::SetWritten(std::int32_t new_origins) {
    platform::MutexLock lock(&mu_);
    outcome_.origin_file_written = true;
    outcome_.new_origins = new_origins;
    // The error fields are cleared, but its text stays among the warnings.
    outcome_.error.clear();
    outcome_.error_index = RunOutcome::kNoError;
    outcome_.error_parts = {};
}

void OutcomeRecord::SetDryRunResult(std::int32_t new_origins, StringList texts) {
    platform::MutexLock lock(&mu_);
    outcome_.dry_run_complete = true;
    outcome_.new_origins = new_origins;
    dry_run_texts_ = std::move(texts);
}

StringList OutcomeRecord::TakeDryRunTexts() {
    platform::MutexLock lock(&mu_);
    return std::exchange(dry_run_texts_, {});
}

RunOutcome OutcomeRecord::Get() const {
    platform::MutexLock lock(&mu_);
    RunOutcome outcome = outcome_;
    // The omitted-warnings line is added only to the copy, so repeated calls never add it twice.
    if (outcome.omitted_warnings > 0) {
        outcome.warnings.push_back(OmittedWarningsText(outcome.omitted_warnings));
    }
    return outcome;
}

void OutcomeRecord::Reset() {
    platform::MutexLock lock(&mu_);
    outcome_ = RunOutcome{};
    kept_warnings_ = 0;
    dry_run_texts_.Clear();
}

RunValues::RunValues() { Reset(); }
RunValues::~RunValues() = default;

void RunValues::Reset() {
    // A reset during a run would release the slot, readers and status handles that the workers
    // still use.
    assert(!RunExists.load());
    OriginFileName = "ORIGIN.TXT";
    BaseListFileName = "ORIGL.CFG";
    ExcludeFileName.clear();
    PriorityValue = 0;
    MainDelay = 0;
    ReadDelay = 0;
    QuarnDelay = 0;
    EventDelay = 0;
    ReadThreads = 0;
    DryRun = false;
    WaitForOtherRunMs = 0;
    ExcludePauseMs = 1000;
    ProfileFileName.clear();
    SettingsRefusal.clear();
    CurrentFile.Set({});
    BytesTotal.store(1);
    BytesRead.store(0);
    FilePercent.store(0);
    TotalPercent.store(0);
    KBPerSec.store(0);
    InfoHandle1.reset();
    InfoHandle2.reset();
    InfoHandle3.reset();
    OriginList.reset();
    Readers.reset();
    LoadedOriginFile.reset();
    HandOver.Reset();
    LastRunOutcome.Reset();
    LastRunChanges.Reset();
}

}  // namespace quarnel
