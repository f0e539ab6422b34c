#include "engine/file_errors.h"

#include "platform/catalogue.h"

namespace quarnel {

std::string ErrorText(const StepError& e) {
    const std::string& file = e.error.file;
    const std::string& reason = e.error.reason;
    switch (e.what) {
        case FileStep::kReadMsgBase:
            return "Fehler beim Lesen von " + file + ": " + reason;
        case FileStep::kReadOriginFile:
            return "Fehler beim Lesen der Origin Datei " + file + ": " + reason;
        case FileStep::kSaveOriginFile:
            return "Fehler beim Speichern der Origin Datei " + file + ": " + reason +
                   " (alte Datei unverändert)";
        case FileStep::kUseOriginFile:
            return "Origin Datei " + file + " nicht verwendet, nichts gespeichert: " + reason;
        case FileStep::kOriginFileBusy:
            return "Origin Datei " + file +
                   " wird von einem anderen Quarn Vorgang bearbeitet, nichts gespeichert";
        case FileStep::kReadExclusionFile:
            return "Kann Exclude Datei nicht lesen " + file + ": " + reason;
        case FileStep::kMalformedExclusionFile:
            return "Fehlerhafte Exclude Datei " + file + ": " + reason;
        case FileStep::kWriteExclusionFile:
            return "Kann Exclude Datei nicht schreiben " + file + ": " + reason;
        case FileStep::kReadMessageBaseList:
            return "Kann Message-Base Liste nicht lesen " + file + ": " + reason;
        case FileStep::kWriteMessageBaseList:
            return "Kann Message-Base Liste nicht schreiben " + file + ": " + reason;
        case FileStep::kUseSemaphoreFolder:
            return "Semaphoren-Ordner " + file + " nicht verwendbar: " + reason;
        case FileStep::kOriginFileHardLinks:
            return "Origin Datei " + file +
                   " ersetzt, doch andere Namen derselben Datei (harte Verweise: " + reason +
                   ") zeigen weiter den alten Inhalt";
        case FileStep::kExclusionFileHardLinks:
            return "Exclude Datei " + file +
                   " ersetzt, doch andere Namen derselben Datei (harte Verweise: " + reason +
                   ") zeigen weiter den alten Inhalt";
        case FileStep::kBaseListHardLinks:
            return "Message-Base Liste " + file +
                   " ersetzt, doch andere Namen derselben Datei (harte Verweise: " + reason +
                   ") zeigen weiter den alten Inhalt";
        case FileStep::kInactiveExclusions:
            return "Exclude Datei " + file + ": " + reason;
    }
    return file + ": " + reason;
}

std::string ErrorText(const std::optional<StepError>& error) {
    return error ? ErrorText(*error) : std::string();
}

std::string ReadErrorText(const FileError& error) {
    return ErrorText({FileStep::kReadMsgBase, error});
}

std::string NoRunThreadText(const std::string& origin_file) {
    return ErrorText({FileStep::kUseOriginFile, {origin_file, kNoRunThread}});
}

std::string NoBasesListedText(const std::string& list_file) {
    return Fill(Tr(Msg("The message-base list {file} names no message base; nothing was read")),
                {{"file", list_file}});
}

std::string NewOriginsText(std::int64_t count) {
    return Fill(Tr(MsgN("{count} new origin harvested", "{count} new origins harvested"), count),
                {{"count", std::to_string(count)}});
}

std::optional<StepError> OtherNamesWarning(FileStep what, const std::string& file,
                                           std::uint64_t links) {
    if (links <= 1) return std::nullopt;
    return StepError{what, {file, std::to_string(links - 1)}};
}

std::string FillIn(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string filled;
    filled.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const auto number = static_cast<std::size_t>(next - '0');
        if (text[i] == '%' && next >= '1' && next <= '9' && number <= values.size()) {
            filled += *(values.begin() + (number - 1));
            ++i;
        } else {
            filled += text[i];
        }
    }
    return filled;
}

}  // namespace quarnel
