/*
 * Carries out the origins command on a profile's origin file. The 'list' action prints the file's
 * texts, or with only_new the texts the last replacing harvest added; they can be filtered by a
 * contained text, counted, or written as a labelled group. Any other action prints the front run
 * record as a report, in JSON or as readable text. Texts picks the source and ListOrigins filters
 * and formats it, while ReportOrigins reads the run records itself and asks Why for each removed
 * line's reason. Texts are stored as code page 437 bytes and are turned into UTF-8 for output,
 * except in the code page 437 group form.
 */
#include "headless/origins_command.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/cp437.h"
#include "engine/file_errors.h"
#include "engine/origin_texts.h"
#include "engine/run_report.h"
#include "headless/output.h"
#include "platform/catalogue.h"

namespace quarnel {

namespace {

inline constexpr Msg kNoOriginFile = Msg("the profile names no origin file (OrigSave)");
inline constexpr Msg kNoReport = Msg("no harvest of {file} has kept a report yet");
inline constexpr Msg kNoChanges =
    Msg("the report of the last harvest of {file} does not know what it changed");
inline constexpr Msg kTextsNotKept =
    Msg("note: the report keeps {kept} of the {count} texts the last harvest added");
inline constexpr Msg kLabelNotCp437 =
    Msg("the LABEL '{label}' holds a character that code page 437 has no byte for");
inline constexpr Msg kReportHead = Msg("Harvest of {file} at {time}");
inline constexpr Msg kNotReplaced = Msg("The origin file was not replaced: {error}");
inline constexpr Msg kExcludedWhole = Msg("excluded by the whole-text rule \"{rule}\"");
inline constexpr Msg kExcludedContained = Msg("excluded by the contained-text rule \"{rule}\"");
inline constexpr Msg kExcludedByVariant = Msg("excluded by a rule that matched a variant of it");
inline constexpr Msg kKeptAs = Msg("kept as \"{text}\"");
inline constexpr Msg kRepeats = Msg("repeats \"{text}\"");
inline constexpr Msg kAddedNotKept =
    Msg("... and {count} more added texts the report does not keep");
inline constexpr Msg kRemovedNotKept =
    Msg("... and {count} more removed lines the report does not keep");
inline constexpr Msg kWarnings = Msg("Warnings:");
inline constexpr Msg kMoreWarnings = Msg("... and {count} more warnings");
inline constexpr Msg kCannotWrite = Msg("cannot write to standard output: {reason}");

// Complains and gives exit status 1, so a refusal can be returned in one expression.
int Fail(const std::string& message) {
    Complain(message);
    return 1;
}

// The texts the command starts from: the origin file's, or the last harvest's additions.
bool Texts(const CommandLine& line, const std::string& origin_file, OriginTexts* texts) {
    // Without only_new the whole origin file is the source; a load error is told as a failed read
    // of the origin file.
    if (!line.only_new) {
        if (std::optional<FileError> error = texts->Load(origin_file)) {
            Complain(ErrorText({FileStep::kReadOriginFile, std::move(*error)}));
            return false;
        }
        return true;
    }
    // With only_new the source is the run records read for the origin file, not the file itself.
    const RunRecords records = ReadRunRecords(origin_file);
    if (records.error) {
        Complain(platform::FileAndReason(*records.error));
        return false;
    }
    // Only the last run that replaced the origin file counts. One without a change record cannot
    // tell which texts are new, so it is refused rather than showing an empty list.
    const RunRecord* run = LastReplacingRun(records);
    if (run == nullptr) {
        Complain(Fill(Tr(kNoReport), {{"file", origin_file}}));
        return false;
    }
    if (!run->changes) {
        Complain(Fill(Tr(kNoChanges), {{"file", origin_file}}));
        return false;
    }
    const RunChanges& changes = *run->changes;
    // The report may keep fewer texts than the harvest added: with 100 kept of 130 added, the note
    // says so and the command goes on with the 100.
    if (changes.added_texts_omitted > 0) {
        Complain(Fill(Tr(kTextsNotKept), {{"kept", std::to_string(changes.added_texts.size())},
                                          {"count", std::to_string(changes.added)}}));
    }
    texts->Assign(changes.added_texts);
    return true;
}

int ListOrigins(const CommandLine& line, const std::string& origin_file) {
    std::string label;
    // The encoding defaults to code page 437; only the exact string "utf-8" selects the UTF-8
    // form.
    const bool utf8 = line.encoding.value_or("cp437") == "utf-8";
    if (line.random_group) {
        label = *line.random_group;
        // In the code page 437 form the label is written as bytes, so it must convert; in the
        // UTF-8 form it is used as typed.
        if (!utf8 && !Utf8ToCp437(*line.random_group, &label)) {
            return Fail(Fill(Tr(kLabelNotCp437), {{"label", *line.random_group}}));
        }
    }
    OriginTexts texts;
    if (!Texts(line, origin_file, &texts)) return 1;
    std::vector<std::uint32_t> shown;
    if (line.contains) {
        // A character that code page 437 has not is in no text.
        std::string needle;
        // When the needle cannot be converted, shown stays empty, so --count prints 0 and nothing
        // is listed.
        if (Utf8ToCp437(*line.contains, &needle)) shown = texts.Containing(needle);
    } else {
        shown = texts.Containing("");
    }
    // With --count only the number of matching texts is printed, in either form, and the group
    // label is not written.
    if (line.count) return PrintAndFlush(std::to_string(shown.size()) + "\n");

    Output out(STDOUT_FILENO);
    if (line.random_group) {
        // The editors of the field read code page 437 with CR LF; the UTF-8 form is a Unix
        // file.
        const char* end = utf8 ? "\n" : "\r\n";
        out.Put(label);
        out.Put(end);
        for (const std::uint32_t i : shown) {
            // Empty texts are skipped in the group form, so no bare "* " line is written.
            if (texts[i].empty()) continue;
            out.Put("* ");
            out.Put(utf8 ? Cp437ToUtf8(texts[i]) : std::string(texts[i]));
            out.Put(end);
        }
    } else {
        // Plain listing: each text in UTF-8 on its own line, empty texts kept as empty lines.
        for (const std::uint32_t i : shown) {
            out.Put(Cp437ToUtf8(texts[i]));
            out.Put("\n");
        }
    }
    // A write failure surfaces only at Flush, as a non-empty reason.
    if (const std::string error = out.Flush(); !error.empty()) {
        return Fail(Fill(Tr(kCannotWrite), {{"reason", error}}));
    }
    return 0;
}

// The order of tests decides the reason: a repeated line is told as a repeat even when merged, and
// only a line neither repeated nor merged is put down to a rule. One without a recorded rule was
// matched through a variant; rule state 2 reads as contained, any other state as whole.
std::string Why(const RemovedLine& line) {
    if (line.repeated) return Fill(Tr(kRepeats), {{"text", Cp437ToUtf8(line.into)}});
    if (line.cause == RemovalCause::kMerged) {
        return Fill(Tr(kKeptAs), {{"text", Cp437ToUtf8(line.into)}});
    }
    if (!line.rule) return Tr(kExcludedByVariant);
    return Fill(Tr(line.rule->state == 2 ? kExcludedContained : kExcludedWhole),
                {{"rule", Cp437ToUtf8(line.rule->text)}});
}

int ReportOrigins(const CommandLine& line, const std::string& origin_file) {
    const RunRecords records = ReadRunRecords(origin_file);
    if (records.error) return Fail(platform::FileAndReason(*records.error));
    if (records.runs.empty()) return Fail(Fill(Tr(kNoReport), {{"file", origin_file}}));
    // Unlike only_new in the list form, which looks for the last replacing run, the report takes
    // the front record whether or not it replaced the file.
    const RunRecord& run = records.runs.front();
    // With --json the record is printed as JSON and none of the readable text below is built.
    if (line.json) return PrintAndFlush(RunRecordJson(run, true) + "\n");

    std::string text = Fill(Tr(kReportHead), {{"file", run.origin_file}, {"time", run.time}});
    text += "\n";
    // A replacing run shows its count of new origins, 0 when none is recorded; a failed one shows
    // its error, or an empty reason when none was kept.
    if (run.replaced) {
        text += NewOriginsText(run.count.value_or(0)) + "\n";
    } else {
        text += Fill(Tr(kNotReplaced), {{"error", run.error ? run.error->text : ""}}) + "\n";
    }
    if (run.changes) {
        const RunChanges& changes = *run.changes;
        // Added texts are marked "+" and removed lines "-" with their reason in parentheses; each
        // group is followed by a count line when the report dropped some.
        for (const std::string& added : changes.added_texts) {
            text += "+ " + Cp437ToUtf8(added) + "\n";
        }
        if (changes.added_texts_omitted > 0) {
            text +=
                Fill(Tr(kAddedNotKept), {{"count", std::to_string(changes.added_texts_omitted)}});
            text += "\n";
        }
        for (const RemovedLine& removed : changes.removed_lines) {
            text += "- " + Cp437ToUtf8(removed.text) + "  (" + Why(removed) + ")\n";
        }
        if (changes.removed_lines_omitted > 0) {
            text += Fill(Tr(kRemovedNotKept),
                         {{"count", std::to_string(changes.removed_lines_omitted)}});
            text += "\n";
        }
    }
    // The heading is written even when every warning was dropped, so the count of further warnings
    // still stands under it.
    if (!run.warnings.empty() || run.omitted_warnings > 0) {
        text += std::string(Tr(kWarnings)) + "\n";
        for (const RunProblem& warning : run.warnings) text += "  " + warning.text + "\n";
        if (run.omitted_warnings > 0) {
            text += "  " +
                    Fill(Tr(kMoreWarnings), {{"count", std::to_string(run.omitted_warnings)}}) +
                    "\n";
        }
    }
    return PrintAndFlush(text);
}

}  // namespace

int RunOriginsCommand(const CommandLine& line, const std::string& origin_file) {
    // Any action other than "list" gives the report.
    if (origin_file.empty()) return Fail(Tr(kNoOriginFile));
    return line.action == "list" ? ListOrigins(line, origin_file)
                                 : ReportOrigins(line, origin_file);
}

}  // namespace quarnel
