/*
 * Turns each FileStep into its one translatable message and fills in the file and reason of a
 * StepError. The other functions wrap that text, or build a StepError or FileError for one
 * particular case. Translation and filling happen only when one of these functions is called, so a
 * StepError can be kept and compared as a plain value until then.
 */
#include "engine/file_errors.h"

#include <sys/stat.h>

#include <cerrno>

namespace quarnel {

namespace {

// The one text of each step; {file} the file, {reason} why, {count} the other names.
Msg StepText(FileStep what) {
    switch (what) {
        case FileStep::kReadMsgBase:
            return Msg("Error reading {file}: {reason}");
        case FileStep::kReadOriginFile:
            return Msg("Error reading the origin file {file}: {reason}");
        case FileStep::kSaveOriginFile:
            return Msg("Error saving the origin file {file}: {reason} (old file unchanged)");
        case FileStep::kUseOriginFile:
            return Msg("Origin file {file} not used, nothing saved: {reason}");
        case FileStep::kOriginFileBusy:
            return Msg("Origin file {file} is being worked on by another harvest, nothing saved");
        case FileStep::kReadExclusionFile:
            return Msg("Cannot read the exclusion file {file}: {reason}");
        case FileStep::kMalformedExclusionFile:
            return Msg("Malformed exclusion file {file}: {reason}");
        case FileStep::kWriteExclusionFile:
            return Msg("Cannot write the exclusion file {file}: {reason}");
        case FileStep::kReadMessageBaseList:
            return Msg("Cannot read the message-base list {file}: {reason}");
        case FileStep::kWriteMessageBaseList:
            return Msg("Cannot write the message-base list {file}: {reason}");
        case FileStep::kUseSemaphoreFolder:
            return Msg("Semaphore folder {file} cannot be used: {reason}");
        case FileStep::kOriginFileHardLinks:
            return Msg(
                "Origin file {file} replaced, but other names of the same file (hard links: "
                "{count}) still show the old content");
        case FileStep::kExclusionFileHardLinks:
            return Msg(
                "Exclusion file {file} replaced, but other names of the same file (hard links: "
                "{count}) still show the old content");
        case FileStep::kBaseListHardLinks:
            return Msg(
                "Message-base list {file} replaced, but other names of the same file (hard "
                "links: {count}) still show the old content");
        case FileStep::kInactiveExclusions:
            return Msg("Exclusion file {file}: {reason}");
    }
    // Reached only for a value that none of the cases names, which then gets the plain read-error
    // text.
    return StepText(FileStep::kReadMsgBase);
}

}  // namespace

std::string ErrorText(const StepError& e) {
    const std::string reason = e.error.reason.Shown();
    // The reason fills both {reason} and {count}. For the *HardLinks steps, OtherNamesWarning
    // stores the number of other names as the reason, so a file with 3 links shows as "hard links:
    // 2".
    return Fill(Tr(StepText(e.what)),
                {{"file", e.error.file}, {"reason", reason}, {"count", reason}});
}

std::string ErrorText(const std::optional<StepError>& error) {
    return error ? ErrorText(*error) : std::string();
}

std::string ReadErrorText(const FileError& error) {
    return ErrorText({FileStep::kReadMsgBase, error});
}

std::string NotSavedText(const StepError& error) {
    // The whole step text goes inside this one, e.g. "Error saving the origin file f: <reason>
    // (old file unchanged), origin file not saved".
    return Fill(Tr(Msg("{error}, origin file not saved")), {{"error", ErrorText(error)}});
}

std::string NoRunThreadText(const std::string& origin_file) {
    return ErrorText({FileStep::kUseOriginFile, {origin_file, kNoRunThread}});
}

FileError MissingBaseError(const std::string& name) {
    struct stat info {};
    // When stat fails, its errno is the reason, e.g. ENOTDIR for a name that runs through a file.
    // When stat succeeds, or fails without setting errno, ENOENT is reported.
    const int error = stat(name.c_str(), &info) != 0 && errno != 0 ? errno : ENOENT;
    return platform::ErrnoError(name, error);
}

std::string NoBasesListedText(const std::string& list_file) {
    return Fill(Tr(Msg("The message-base list {file} names no message base; nothing was read")),
                {{"file", list_file}});
}

std::string NewOriginsText(std::int64_t count) {
    // MsgN picks the singular or plural form by count, and the count itself fills {count}.
    return Fill(Tr(MsgN("{count} new origin harvested", "{count} new origins harvested"), count),
                {{"count", std::to_string(count)}});
}

std::optional<StepError> OtherNamesWarning(FileStep what, const std::string& file,
                                           std::uint64_t links) {
    // Zero or one link means there is no other name, so there is no warning.
    if (links <= 1) return std::nullopt;
    // links - 1 leaves out the name just replaced, so a file with 3 links reports 2.
    return StepError{what, {file, Reason::Verbatim(std::to_string(links - 1))}};
}

}  // namespace quarnel
