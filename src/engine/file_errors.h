#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/catalogue.h"
#include "platform/file_error.h"

namespace quarnel {

using platform::FileError;
using platform::Reason;

// What failed, for the one text that tells the user (file_errors.cpp has each text).
enum class FileStep {
    kReadMsgBase,             // "Error reading <file>: <reason>"
    kReadOriginFile,          // "Error reading the origin file <file>: <reason>"
    kSaveOriginFile,          // "Error saving the origin file <file>: <reason> (...)"
    kUseOriginFile,           // "Origin file <file> not used, nothing saved: <reason>"
    kOriginFileBusy,          // "Origin file <file> is being worked on by another harvest ..."
    kReadExclusionFile,       // "Cannot read the exclusion file <file>: <reason>"
    kMalformedExclusionFile,  // "Malformed exclusion file <file>: <reason>"
    kWriteExclusionFile,      // "Cannot write the exclusion file <file>: <reason>"
    kReadMessageBaseList,     // "Cannot read the message-base list <file>: <reason>"
    kWriteMessageBaseList,    // "Cannot write the message-base list <file>: <reason>"
    kUseSemaphoreFolder,      // "Semaphore folder <file> cannot be used: <reason>"
    // Warnings, not errors: "Origin file <file> replaced, but other names of the same file
    // (hard links: <reason>) still show the old content", the reason the number of those
    // names; the same for the lists.
    kOriginFileHardLinks,
    kExclusionFileHardLinks,
    kBaseListHardLinks,
    // A warning of a harvest: "Exclusion file <file>: <reason>", the reason saying which
    // entries have no effect.
    kInactiveExclusions,
};

// An error as a value: what failed, the file and why. The text is built once, when shown.
struct StepError {
    FileStep what;
    FileError error;
    bool operator==(const StepError&) const = default;
};

std::string ErrorText(const StepError& error);
// "" when there is no error.
std::string ErrorText(const std::optional<StepError>& error);
// "Error reading <file>: <reason>": a message base (or a text file) not read.
std::string ReadErrorText(const FileError& error);
// A listed base that is not there, with the system's reason: a path through a file is no
// missing file but "Not a directory".
FileError MissingBaseError(const std::string& name);
// The error that kept a harvest from saving the origin file, saying so.
std::string NotSavedText(const StepError& error);

// A run over a message-base list that names no file: a warning, since such a run gains nothing
// and would otherwise look like a clean one.
std::string NoBasesListedText(const std::string& list_file);

// "<count> new origins harvested": what a run gained (a loss counts negative).
std::string NewOriginsText(std::int64_t count);

// The warning for a file replaced under one of its names while it has others (hard links,
// links - 1 of them): the rename gives the new content to that name alone. what is one of the
// *HardLinks steps; nullopt for a file with one name.
std::optional<StepError> OtherNamesWarning(FileStep what, const std::string& file,
                                           std::uint64_t links);

// An error that ended a thread or a run otherwise than by a file ("Error: out of memory"), and
// an error box of the run told without a window.
inline constexpr Msg kErrorWith = Msg("Error: {error}");
inline constexpr Msg kUnknownError = Msg("unknown error");

// The run's end when it was stopped before it wrote anything.
inline constexpr Msg kRunStopped = Msg("Run stopped, origin file unchanged");

// Our own reasons.
inline constexpr Msg kStoppedReason = Msg("stopped");
inline constexpr Msg kLockedByWriter = Msg("locked by another program");
// Why entries of the exclusion file have no effect: their state byte is none of 1 (whole
// text), 2 (contained text) and 3 (grayed). {count} their number, {text} the first one's
// text, {byte} its state byte.
inline constexpr Msg kInactiveExclusionsReason =
    Msg("entries with an unknown state byte have no effect: {count}, the first \"{text}\" "
        "(state byte {byte})");
// A run whose thread the system did not give (a limit on threads or memory).
inline constexpr Msg kNoRunThread =
    Msg("run not started, the system gives no thread (a limit on threads or memory)");
// "Origin file <file> not used, nothing saved: <kNoRunThread>".
std::string NoRunThreadText(const std::string& origin_file);

// A run that got fewer reader threads than it asked for reads on with those it got; told
// with --verbose only, since nothing is lost.
inline constexpr Msg kFewerReaders =
    Msg("Only {started} of {asked} reader threads started (a limit on threads or memory)");
inline constexpr Msg kNoReaders =
    Msg("No reader thread started (a limit on threads or memory), the files are read one "
        "after the other");

}  // namespace quarnel
