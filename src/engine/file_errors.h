#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_error.h"

namespace quarnel {

using platform::FileError;

// What failed, for the one text that tells the user.
enum class FileStep {
    kReadMsgBase,             // "Fehler beim Lesen von <file>: <reason>"
    kReadOriginFile,          // "Fehler beim Lesen der Origin Datei <file>: <reason>"
    kSaveOriginFile,          // "Fehler beim Speichern der Origin Datei <file>: <reason> (...)"
    kUseOriginFile,           // "Origin Datei <file> nicht verwendet, nichts gespeichert: ..."
    kOriginFileBusy,          // "Origin Datei <file> wird von einem anderen Quarn Vorgang ..."
    kReadExclusionFile,       // "Kann Exclude Datei nicht lesen <file>: <reason>"
    kMalformedExclusionFile,  // "Fehlerhafte Exclude Datei <file>: <reason>"
    kWriteExclusionFile,      // "Kann Exclude Datei nicht schreiben <file>: <reason>"
    kReadMessageBaseList,     // "Kann Message-Base Liste nicht lesen <file>: <reason>"
    kWriteMessageBaseList,    // "Kann Message-Base Liste nicht schreiben <file>: <reason>"
    kUseSemaphoreFolder,      // "Semaphoren-Ordner <file> nicht verwendbar: <reason>"
    // A warning, not an error: "Origin Datei <file> ersetzt, doch andere Namen derselben
    // Datei (harte Verweise: <reason>) zeigen weiter den alten Inhalt".
    kOriginFileHardLinks,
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
// "Fehler beim Lesen von <file>: <reason>": a message base (or a text file) not read.
std::string ReadErrorText(const FileError& error);

// A run over a message-base list that names no file: a warning, since such a run gains nothing
// and would otherwise look like a clean one.
std::string NoBasesListedText(const std::string& list_file);

// "<count> new origins harvested": what a run gained (a loss counts negative).
std::string NewOriginsText(std::int64_t count);

// The run's end when it was stopped before it wrote anything.
inline constexpr char kRunStopped[] = "Lauf abgebrochen, Origin Datei unverändert";

// Our own reasons.
inline constexpr char kStoppedReason[] = "abgebrochen";
inline constexpr char kLockedByWriter[] = "von einem anderen Programm gesperrt";
// A run whose thread the system did not give (a limit on threads or memory).
inline constexpr char kNoRunThread[] =
    "Lauf nicht gestartet, das System gibt keinen Thread (Grenze für Threads oder Speicher)";
// "Origin Datei <file> nicht verwendet, nichts gespeichert: <kNoRunThread>".
std::string NoRunThreadText(const std::string& origin_file);

}  // namespace quarnel
