#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_errors.h"
#include "engine/info_handle.h"
#include "engine/run_changes.h"
#include "engine/string_list.h"
#include "platform/file_checks.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace quarnel {

class ReadPool;

// A text that one thread publishes and others copy whole; never half-written.
class PublishedText {
public:
    void Set(std::string text) QUARNEL_EXCLUDES(mu_) {
        platform::MutexLock lock(&mu_);
        text_ = std::move(text);
    }
    std::string Get() const QUARNEL_EXCLUDES(mu_) {
        platform::MutexLock lock(&mu_);
        return text_;
    }

private:
    mutable platform::Mutex mu_;
    std::string text_ QUARNEL_GUARDED_BY(mu_);
};

// Holds the one origin list of a run. The coordinator creates the empty slot; the
// origin-file reader puts the list into it and is its only user until it hands the list
// over (OriginHandOver); then the harvest worker is, until it returns; then the coordinator
// releases both.
struct OriginListSlot {
    std::unique_ptr<StringList> list;
};

// Where the hand-over of the origin list stands. It leaves kLoading once: the reader hands
// the list over (after posting the event) or fails (the origin file could not be read, or
// the post failed), or the coordinator stops the run.
enum class HandOverState { kLoading, kHandedOver, kFailed, kStopped };

// The one fact the origin-file reader and the harvest worker share: whoever changes the
// state does so under the lock and wakes the waiter. The reader's writes to the origin list
// happen before its change to kHandedOver, and the worker reads the list only after it has
// seen that state.
class OriginHandOver {
public:
    // The first change away from kLoading counts; later ones are ignored.
    void Set(HandOverState state) QUARNEL_EXCLUDES(mu_);
    HandOverState Get() const QUARNEL_EXCLUDES(mu_);
    // Waits until the state has left kLoading or timeout has passed; returns the state.
    HandOverState WaitFor(std::chrono::milliseconds timeout) QUARNEL_EXCLUDES(mu_);
    // Waits until the state has left kLoading.
    HandOverState Wait() QUARNEL_EXCLUDES(mu_);
    void Reset() QUARNEL_EXCLUDES(mu_);

private:
    mutable platform::Mutex mu_;
    platform::CondVar changed_;
    HandOverState state_ QUARNEL_GUARDED_BY(mu_) = HandOverState::kLoading;
};

// How a run ended, and the warnings and errors it met on the way, each as the text shown
// (naming its file whole).
struct RunOutcome {
    // Set at once when the new origin file has replaced the old one, and never taken back.
    bool origin_file_written = false;
    // A dry run came to the point of writing; OutcomeRecord::TakeDryRunTexts gives what the
    // origin file would have become.
    bool dry_run_complete = false;
    std::int32_t new_origins = 0;
    std::string error;                  // why the origin file was not written; "" when it was
    std::vector<std::string> warnings;  // in the order they came, error included
    // Warnings beyond the first kMaxKeptWarnings, which are only counted: then the last entry
    // of warnings is OmittedWarningsText(omitted_warnings).
    std::size_t omitted_warnings = 0;
    // What the run did otherwise than asked, without loss (fewer reader threads): told when
    // the user asks for the details (--verbose), never as a problem.
    std::vector<std::string> notes;
    // The file and the reason each entry of warnings was built from, in the same order (the
    // omitted warnings' line has none); both empty where the text was not built from them.
    std::vector<FileError> warning_parts;
    // Where the error stands among warnings, and its parts; kNoError when there is none.
    static constexpr std::size_t kNoError = static_cast<std::size_t>(-1);
    std::size_t error_index = kNoError;
    FileError error_parts;
};

// A run keeps this many warnings and counts the rest, so that a list of two million missing
// bases costs neither a gigabyte nor two million lines on standard error.
inline constexpr std::size_t kMaxKeptWarnings = 1000;
// "… and <n> more warnings" ("warning" for one).
std::string OmittedWarningsText(std::size_t omitted);

// The outcome of the current or last run. Workers and the coordinator add to it while the
// run goes on; the window and the headless command copy it, also during a run.
class OutcomeRecord {
public:
    // A warning of the run: a message base passed over, an exclusion-file problem. Beyond
    // kMaxKeptWarnings it is only counted.
    // parts: the file and the reason text was built from, kept apart for --json.
    void AddWarning(std::string text, FileError parts = {}) QUARNEL_EXCLUDES(mu_);
    // Why the origin file was not written; also kept among the warnings (whatever their
    // number), after those before it.
    void SetError(std::string text, FileError parts = {}) QUARNEL_EXCLUDES(mu_);
    void AddNote(std::string text) QUARNEL_EXCLUDES(mu_);
    void SetWritten(std::int32_t new_origins) QUARNEL_EXCLUDES(mu_);
    // A dry run's end: the texts the origin file would hold, in their order.
    void SetDryRunResult(std::int32_t new_origins, StringList texts) QUARNEL_EXCLUDES(mu_);
    RunOutcome Get() const QUARNEL_EXCLUDES(mu_);
    // The texts of SetDryRunResult, once (kept apart from Get(), which is called per tick).
    StringList TakeDryRunTexts() QUARNEL_EXCLUDES(mu_);
    void Reset() QUARNEL_EXCLUDES(mu_);

private:
    mutable platform::Mutex mu_;
    RunOutcome outcome_ QUARNEL_GUARDED_BY(mu_);             // without the omitted warnings' line
    std::size_t kept_warnings_ QUARNEL_GUARDED_BY(mu_) = 0;  // AddWarning's texts kept
    StringList dry_run_texts_ QUARNEL_GUARDED_BY(mu_);
};

inline constexpr std::string_view kReadOriginsEventName = "\\SEM32\\QUARNEL-READ_ORIGINS";
inline constexpr std::string_view kResourceMutexName = "\\SEM32\\QUARNEL-RESOURCE_HANDLE";
inline constexpr std::uint32_t MutexTimeout = 60000;  // ms

// The values of a harvest run, one instance for the process (Quarn, below).
//
// Lock rules: the settings copies are written only while no run exists (the start of the
// coordinator thread orders them before every reader). The progress values are written by
// the message-base reading and the coordinator under the resource mutex semaphore and read
// by the window thread without it, so each is written and read as a whole: numbers as
// atomics, the current file name as a PublishedText. The status objects and the origin
// list slot belong to the coordinator, which creates them before it starts the workers and
// releases them after both have ended; who uses the list when is told by HandOver.
class RunValues {
public:
    // Copied from the settings at every start.
    std::string OriginFileName;
    std::string BaseListFileName;
    std::string ExcludeFileName;
    std::int32_t PriorityValue;
    std::int32_t MainDelay;   // ms
    std::int32_t ReadDelay;   // ms
    std::int32_t QuarnDelay;  // ms
    std::int32_t EventDelay;  // ms
    // How many threads read the message bases at once when QuarnDelay is 0: 0 means one
    // per processor the process may run on, but no more than one per 4 MiB of the listed
    // bases; 1 reads them one after the other.
    std::int32_t ReadThreads;
    // A dry run does all of a run but leaves the origin file alone: the reader creates no
    // empty one, and the harvest worker hands the texts it would write to LastRunOutcome
    // instead of writing them. Set by the headless command.
    bool DryRun;
    // How long a run waits for another harvest of this user that holds the run's semaphore
    // names, in ms: 0 not at all (the run is refused), 0xFFFFFFFF without limit. Set by the
    // headless command (--wait).
    std::uint32_t WaitForOtherRunMs;
    // The pause after the exclusion step's last text: 1000 ms keep it readable in the
    // window; the headless command, which prints every text, sets 0.
    std::uint32_t ExcludePauseMs;
    // The profile the settings came from: no run writes its origin file over it.
    std::string ProfileFileName;
    // Why the settings copied at the start cannot be used (a name the start command
    // refused), or empty; the coordinator then refuses the run with this text.
    std::string SettingsRefusal;

    // Progress. BytesTotal and BytesRead are 64-bit so message bases of 2 GiB and more
    // still give a right progress.
    PublishedText CurrentFile;             // the name as it is on disk
    std::atomic<std::int64_t> BytesTotal;  // written once per run
    std::atomic<std::int64_t> BytesRead;
    std::atomic<std::uint8_t> FilePercent;
    std::atomic<std::uint8_t> TotalPercent;  // held to 0..100
    std::atomic<std::int32_t> KBPerSec;

    // Status lines of a run: the harvest worker releases 2 and then 1 as its last acts, the
    // reader releases 3.
    std::unique_ptr<TInfoHandle> InfoHandle1;
    std::unique_ptr<TInfoHandle> InfoHandle2;
    std::unique_ptr<TInfoHandle> InfoHandle3;

    std::unique_ptr<OriginListSlot> OriginList;
    OriginHandOver HandOver;
    // The origin file as the reader loaded (or created) it: the harvest worker replaces it
    // only while it is still this file, unchanged. Written by the reader before it hands the
    // list over, read by the harvest worker after it has seen the hand-over.
    std::optional<platform::FileIdentity> LoadedOriginFile;

    // The readers of the message bases while several read at once: made and released by
    // the harvest worker around its reading of the listed files; null otherwise. The files'
    // texts and progress live here until the harvest worker has taken them.
    std::unique_ptr<ReadPool> Readers;

    OutcomeRecord LastRunOutcome;
    // What the run changed in the origin file, for its report (see RunChangesRecord).
    RunChangesRecord LastRunChanges;

    // From the coordinator's first step to its last: test seams may be used only while this
    // is false.
    std::atomic<bool> RunExists{false};

    RunValues();
    ~RunValues();
    RunValues(const RunValues&) = delete;
    RunValues& operator=(const RunValues&) = delete;

    // Back to the state at program start. Only while no run exists.
    void Reset();
};

// The process-wide run values.
inline RunValues Quarn;

}  // namespace quarnel
