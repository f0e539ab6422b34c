#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/run_changes.h"
#include "engine/run_values.h"
#include "platform/file_error.h"

namespace quarnel {

// A warning or the error of a run as --json and the report give it: the file and the reason
// it was built from (none where it was not built from them), and the text as shown, in the
// language of the run. Only text changes with the language.
struct RunProblem {
    std::optional<std::string> file;
    std::optional<std::string> reason;
    std::string text;
    bool operator==(const RunProblem&) const = default;
};

// A run as its report keeps it.
struct RunRecord {
    std::string time;         // when it ended, UTC: "2026-12-17T12:00:27Z"
    std::string origin_file;  // the origin file's real path (links resolved)
    bool replaced = false;    // the origin file was replaced
    bool dry_run = false;     // a dry run that came to its end (never kept in a report)
    // The count of new origins the run told; none when it did not come to its end.
    std::optional<std::int64_t> count;
    // What the origin file gained and lost; none when the file was not replaced (or, after a
    // dry run, not compared) or could not be read again before it was.
    std::optional<RunChanges> changes;
    std::vector<RunProblem> warnings;  // the error not among them
    std::int64_t omitted_warnings = 0;
    std::optional<RunProblem> error;
};

// The record of the run that has just ended, from its outcome. changes are taken only when
// the origin file was replaced or the dry run came to its end.
RunRecord RecordOfRun(const RunOutcome& outcome, std::optional<RunChanges> changes,
                      const std::string& origin_file);

// The one JSON object of a run's outcome, as `quarnel --harvest --json` prints it (the form
// the manual page gives as stable): replaced, dry_run, count, added, removed, repeated,
// warnings, omitted_warnings, error. with_texts adds what the report keeps beyond it: time,
// origin_file, added_texts, removed_lines and the counts of those not kept. Texts are UTF-8
// (code page 437 decoded); bytes of a file name that are not UTF-8 become U+FFFD.
std::string RunRecordJson(const RunRecord& record, bool with_texts);

// --- the reports of the runs, one file per origin file ---------------------------------

// A run's report keeps the texts and lines of its changes up to this many bytes of JSON, and
// its warnings up to kReportWarningBytes; beyond them it keeps only their counts.
inline constexpr std::size_t kReportTextBytes = std::size_t{3} << 20;
inline constexpr std::size_t kReportWarningBytes = std::size_t{512} << 10;
// A report file holds the last kKeptRuns runs (and the last that replaced the origin file,
// when it is older), newest first, as many as fit in kReportFileBytes.
inline constexpr std::size_t kKeptRuns = 5;
inline constexpr std::size_t kReportFileBytes = std::size_t{4} << 20;

// The folder of the reports: $XDG_STATE_HOME/quarnel, or ~/.local/state/quarnel when that
// is not set to an absolute path. With make, the folders that are missing are made, mode
// 0700, but never in a folder of another user (root with a user's environment would leave
// that user a folder it cannot write). Errors name the folder.
std::optional<FileError> ReportFolder(bool make, std::string* folder);
// The report file of an origin file in folder: its name's readable part (the origin file's
// name, letters, digits, '.', '-' and '_' kept, the rest '_'), a hash of its real path, and
// ".json".
std::string ReportFileOf(const std::string& folder, const std::string& origin_file);
// The origin file's path with its links resolved, as far as it exists.
std::string RealOriginFile(const std::string& origin_file);

// Adds record as the newest run of its origin file's report, keeping the bounds above, and
// replaces the report atomically. Only one process may do this for one origin file at a
// time: the harvest's claim on the origin file orders them. Returns the reason the report
// could not be written, naming the report file (or the folder).
std::optional<FileError> KeepRunRecord(RunRecord record);

// The runs of an origin file's report, newest first; none when there is no report yet.
struct RunRecords {
    std::string file;  // the report file ("" when no folder could be named)
    std::vector<RunRecord> runs;
    std::optional<FileError> error;  // the report exists but cannot be read or is not one
};
RunRecords ReadRunRecords(const std::string& origin_file);
// The newest run that replaced the origin file, or null.
const RunRecord* LastReplacingRun(const RunRecords& records);

// Compares texts, the origin file the harvest worker is about to write, with the stored one
// and keeps the outcome in Quarn.LastRunChanges for the report (within kReportTextBytes).
// rules are the exclusion entries the run applied. Called by the harvest worker before it
// replaces the origin file.
void NoteRunChanges(const StringList& texts, std::span<const ExclusionEntry> rules);

// The report of the run of the run values that has just ended (Quarn.LastRunOutcome,
// Quarn.LastRunChanges), kept unless it was a dry run or was stopped (a stop request of the
// calling thread) before it replaced the origin file. A report that cannot be written is a
// warning of the run. The changes' texts and lines go to the report (TakeForReport); their
// counts stay. Called by the coordinator once the harvest worker has ended by itself, while
// it still holds the claim on the origin file.
void KeepReportOfRun();

}  // namespace quarnel
