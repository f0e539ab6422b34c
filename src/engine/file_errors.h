#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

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
    // The same for the lists (English: "Exclusion file <file> replaced, but other names of
    // the same file (hard links: <reason>) still show the old content", and "Message-base
    // list <file> replaced, ...").
    kExclusionFileHardLinks,
    kBaseListHardLinks,
    // A warning of a harvest: "Exclude Datei <file>: <reason>", the reason saying which
    // entries have no effect (English: "Exclusion file <file>: <reason>").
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
// "Fehler beim Lesen von <file>: <reason>": a message base (or a text file) not read.
std::string ReadErrorText(const FileError& error);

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

// The run's end when it was stopped before it wrote anything.
inline constexpr char kRunStopped[] = "Lauf abgebrochen, Origin Datei unverändert";

// Our own reasons.
inline constexpr char kStoppedReason[] = "abgebrochen";
inline constexpr char kLockedByWriter[] = "von einem anderen Programm gesperrt";
// Why entries of the exclusion file have no effect: their state byte is none of 1 (whole
// text), 2 (contained text) and 3 (grayed). {count} their number, {text} the first one's
// text, {byte} its state byte. English: "entries with an unknown state byte have no effect:
// {count}, the first \"{text}\" (state byte {byte})".
inline constexpr char kInactiveExclusionsReason[] =
    "Einträge mit unbekanntem Statusbyte wirken nicht: {count}, der erste \"{text}\" "
    "(Statusbyte {byte})";
// A run whose thread the system did not give (a limit on threads or memory).
inline constexpr char kNoRunThread[] =
    "Lauf nicht gestartet, das System gibt keinen Thread (Grenze für Threads oder Speicher)";
// "Origin Datei <file> nicht verwendet, nichts gespeichert: <kNoRunThread>".
std::string NoRunThreadText(const std::string& origin_file);

// A run that got fewer reader threads than it asked for reads on with those it got; told
// with --verbose only, since nothing is lost.
// "Only %1 of %2 reader threads started (a limit on threads or memory)"
inline constexpr char kFewerReaders[] =
    "Nur %1 von %2 Lese-Threads gestartet (Grenze für Threads oder Speicher)";
// "No reader thread started (a limit on threads or memory): the files are read one after the
// other"
inline constexpr char kNoReaders[] =
    "Kein Lese-Thread gestartet (Grenze für Threads oder Speicher), die Dateien werden "
    "nacheinander gelesen";

// text with each of %1 .. %9 replaced by that value, in one pass: a value that holds "%2"
// stays as it is. A placeholder without a value stays too.
std::string FillIn(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace quarnel
