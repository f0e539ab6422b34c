#include "headless/list_commands.h"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/cp437.h"
#include "engine/list_edits.h"
#include "engine/list_files.h"
#include "engine/origin_file_claim.h"
#include "headless/output.h"
#include "platform/catalogue.h"
#include "platform/file_checks.h"
#include "platform/file_lock.h"
#include "settings/file_names.h"

namespace quarnel {

namespace {

namespace fs = std::filesystem;

// Lines of the list files hold at most this many bytes; a longer one reads back as two.
constexpr std::size_t kMaxLine = 255;

// The commands' own texts, whole; Fill puts the names and numbers in their "{name}"s. {text}
// is an operand as typed, quoted; {list} the list file; {kind} a kind of entry as the list
// shows it ('whole', 'contained'), which is the same in every language.
// A text whose stored bytes would end its line (HoldsLineEnd), typed as such or turned into
// such a byte by code page 437.
inline constexpr Msg kRefusedExclusionLineEnd =
    Msg("refused {text}: as stored (code page 437) it holds a line break, Ctrl-Z or NUL; "
        "\u266A, \u25D9 and \u2192 are such bytes there");
inline constexpr Msg kRefusedBaseLineEnd =
    Msg("refused {text}: it holds a line break, Ctrl-Z or NUL");
inline constexpr Msg kRefusedEmptyText = Msg("refused an empty text: it would rule out nothing");
inline constexpr Msg kRefusedControl = Msg("refused {text}: it holds a control character");
inline constexpr Msg kRefusedNotCp437 =
    Msg("refused {text}: not UTF-8, or a character that code page 437 has no byte for");
inline constexpr Msg kRefusedLongText = Msg("refused {text}: longer than 255 bytes");
inline constexpr Msg kRefusedListed =
    Msg("refused {text}: already in the exclusion list as '{kind}'");
// A change waits for another one: {pid} the process that holds it.
inline constexpr Msg kWaiting = Msg("waiting for another command that changes {list}");
inline constexpr Msg kWaitingFor =
    Msg("waiting for another command that changes {list} (process {pid})");
inline constexpr Msg kBusy = Msg("another command kept changing {list}; nothing changed");
inline constexpr Msg kBusyBy =
    Msg("another command kept changing {list} (process {pid}); nothing changed");
// {error}: why the list cannot be read or written, a whole sentence.
inline constexpr Msg kNothingChanged = Msg("{error}; nothing changed");
inline constexpr Msg kCannotLock = Msg("cannot lock {list}: {reason}; nothing changed");
// The list is another file of the profile: {other} that file.
inline constexpr Msg kAlsoOriginFile =
    Msg("{list} is also the origin file ({other}); nothing changed");
inline constexpr Msg kAlsoExclusionFile =
    Msg("{list} is also the exclusion file ({other}); nothing changed");
inline constexpr Msg kAlsoBaseList =
    Msg("{list} is also the message-base list ({other}); nothing changed");
inline constexpr Msg kAlsoProfile = Msg("{list} is also the profile ({other}); nothing changed");
// "exclusions remove".
inline constexpr Msg kNotListed = Msg("{text} is not in the exclusion list {list}");
inline constexpr Msg kOnlyContained =
    Msg("{text} is in the exclusion list {list} only as 'contained': 'exclusions remove "
        "--contained' removes it");
inline constexpr Msg kNotContained =
    Msg("{text} is in the exclusion list {list} only as '{kind}', not as 'contained': "
        "'exclusions remove' without --contained removes it");
inline constexpr Msg kKeptContained =
    Msg("note: kept the 'contained' entry {text}; 'exclusions remove --contained' removes it");
inline constexpr Msg kKeptOther =
    Msg("note: kept the '{kind}' entry {text}; 'exclusions remove' without --contained removes "
        "it");
// {missing} of {count} entries have no state byte.
inline constexpr Msg kListCut =
    Msg("note: {list} was cut: {missing} of {count} entries have no state byte, so a harvest "
        "does not use the file; they are read as 'whole', and a change stores them so");
inline constexpr Msg kNoExclusionFile = Msg("the profile names no exclusion file (ExcludeName)");
inline constexpr Msg kNoBaseList = Msg("the profile names no message-base list (ConfName)");
// "bases add" of a file that the profile uses otherwise: {file} that file.
inline constexpr Msg kBaseIsOriginFile =
    Msg("refused {text}: it is the origin file {file}, which a harvest writes; a harvest "
        "refuses to run while it is listed");
inline constexpr Msg kBaseIsExclusionFile =
    Msg("refused {text}: it is the exclusion file {file}, no message base");
inline constexpr Msg kBaseIsBaseList =
    Msg("refused {text}: it is the message-base list {file} itself");
inline constexpr Msg kBaseIsProfile =
    Msg("refused {text}: it is the profile {file}, no message base");
// Other refusals of "bases add"; {name} the path as the list would store it.
inline constexpr Msg kRefusedEmptyPath = Msg("refused an empty path: it names no message base");
inline constexpr Msg kRefusedNoFolder =
    Msg("refused {text}: the working folder is gone, so a relative path names no file");
inline constexpr Msg kRefusedShortPath =
    Msg("refused {text}: too short for a line of the message-base list");
inline constexpr Msg kRefusedLongPath =
    Msg("refused {text}: {name} is longer than 255 bytes, the longest line of the message-base "
        "list");
inline constexpr Msg kRefusedListedBase =
    Msg("refused {text}: already in the message-base list as {name}");
inline constexpr Msg kBaseMissing =
    Msg("note: {name} does not exist (yet); a harvest passes it over until it does");
inline constexpr Msg kBaseNotRegular =
    Msg("note: {name} is not a regular file; a harvest cannot read it");
inline constexpr Msg kBaseNotListed = Msg("{text} is not in the message-base list {list}");

// A missing list file is an empty list, also behind a link that leads nowhere yet (as for
// a harvest; a change makes the file the link points to); anything else is read.
bool Exists(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

// "whole" removes the origin text equal to the entry, "contained" every origin text that
// contains it; a "grayed" or "inactive" entry removes nothing. Output for scripts too: never
// translated.
std::string_view KindName(std::uint8_t state) {
    switch (KindOfState(state)) {
        case ExclusionKind::kWhole:
            return "whole";
        case ExclusionKind::kContained:
            return "contained";
        case ExclusionKind::kGrayed:
            return "grayed";
        case ExclusionKind::kInactive:
            break;
    }
    return "inactive";
}

// For messages: the operand as the user typed it, quoted.
std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Takes the list's lock for a change (LockListForChange). Returns false, told, when it cannot
// be had.
bool LockForChange(FileStep write, const std::string& path, platform::LockFile* lock) {
    // Which process holds the list, where the system tells it.
    const auto told = [lock, &path](Msg text, Msg text_with_holder) {
        const std::optional<pid_t> holder = lock->Holder();
        Complain(
            holder ? Fill(Tr(text_with_holder), {{"list", path}, {"pid", std::to_string(*holder)}})
                   : Fill(Tr(text), {{"list", path}}));
    };
    FileError error;
    switch (LockListForChange(
        path, lock, [&told] { told(kWaiting, kWaitingFor); }, &error)) {
        case ListLock::kTaken:
            return true;
        case ListLock::kBadTarget:
            Complain(Fill(Tr(kNothingChanged),
                          {{"error", ErrorText(StepError{write, std::move(error)})}}));
            return false;
        case ListLock::kBusy:
            told(kBusy, kBusyBy);
            return false;
        case ListLock::kBadLockFile:
            break;
    }
    Complain(Fill(Tr(kCannotLock), {{"list", path}, {"reason", platform::FileAndReason(error)}}));
    return false;
}

// True, told, when the list at path is also another of the profile's files: written as a
// list, that file would be garbled (lines regrouped, short lines dropped, a binary layout
// broken).
bool IsAnotherFile(const std::string& path, const ProfileFiles& files) {
    const std::pair<const std::string*, Msg> others[] = {
        {&files.origin_file, kAlsoOriginFile},
        {&files.exclusion_file, kAlsoExclusionFile},
        {&files.base_list, kAlsoBaseList},
        {&files.profile, kAlsoProfile},
    };
    for (const auto& [other, text] : others) {
        if (other != &path && SameFile(path, *other)) {
            Complain(Fill(Tr(text), {{"list", path}, {"other", *other}}));
            return true;
        }
    }
    return false;
}

// The end of a change: the write's error (exit 1), or its warning (exit 0).
int Finish(const std::optional<StepError>& write_error, const std::optional<StepError>& warning) {
    if (write_error) {
        Complain(ErrorText(*write_error));
        return 1;
    }
    if (warning) Complain(ErrorText(*warning));
    return 0;
}

// --- exclusions ---------------------------------------------------------------------------

// The stored bytes of a text typed on the command line, or a refusal.
bool ExclusionBytes(const std::string& typed, std::string* bytes) {
    if (typed.empty()) {
        Complain(Tr(kRefusedEmptyText));
        return false;
    }
    // A line end typed as such, or one that code page 437 makes of a character: one rule,
    // one message.
    if (HoldsLineEnd(typed)) {
        Complain(Fill(Tr(kRefusedExclusionLineEnd), {{"text", Quoted(typed)}}));
        return false;
    }
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::any_of(typed.begin(), typed.end(), control)) {
        Complain(Fill(Tr(kRefusedControl), {{"text", Quoted(typed)}}));
        return false;
    }
    if (!Utf8ToCp437(typed, bytes)) {
        Complain(Fill(Tr(kRefusedNotCp437), {{"text", Quoted(typed)}}));
        return false;
    }
    if (HoldsLineEnd(*bytes)) {
        Complain(Fill(Tr(kRefusedExclusionLineEnd), {{"text", Quoted(typed)}}));
        return false;
    }
    if (bytes->size() > kMaxLine) {
        Complain(Fill(Tr(kRefusedLongText), {{"text", Quoted(typed)}}));
        return false;
    }
    return true;
}

int ListExclusions(const std::vector<ExclusionEntry>& entries) {
    std::string text;
    for (const ExclusionEntry& entry : entries) {
        // The kinds padded to one width, so the texts stand in one column.
        const std::string_view kind = KindName(entry.state);
        text += kind;
        text.append(std::string_view("contained").size() + 1 - kind.size(), ' ');
        text += Cp437ToUtf8(entry.text);
        text += '\n';
    }
    return PrintAndFlush(text);
}

int AddExclusions(const CommandLine& line, const std::string& path,
                  std::vector<ExclusionEntry> entries) {
    const std::uint8_t state = line.contained ? kContainedState : kWholeState;
    for (const std::string& typed : line.operands) {
        ExclusionEntry entry{{}, state};
        if (!ExclusionBytes(typed, &entry.text)) return 1;
        if (CheckNewExclusion(entries, entry) == ExclusionVerdict::kListed) {
            Complain(
                Fill(Tr(kRefusedListed), {{"text", Quoted(typed)}, {"kind", KindName(state)}}));
            return 1;
        }
        InsertExclusion(&entries, std::move(entry));
    }
    std::optional<StepError> warning;
    const std::optional<StepError> error = WriteExclusionFile(path, entries, &warning);
    return Finish(error, warning);
}

// Without --contained, the entries of the text that are not 'contained' go: the 'whole'
// one, and those that act not at all ('grayed', 'inactive'), which could not be named
// otherwise. With --contained, the 'contained' one. The other kind stays, and is told.
int RemoveExclusions(const CommandLine& line, const std::string& path,
                     std::vector<ExclusionEntry> entries) {
    const auto chosen = [&line](const ExclusionEntry& entry) {
        return (KindOfState(entry.state) == ExclusionKind::kContained) == line.contained;
    };
    std::vector<std::string> kept;
    for (const std::string& typed : line.operands) {
        std::string bytes;
        if (!Utf8ToCp437(typed, &bytes)) bytes = typed;  // matches nothing the list can hold
        const auto removed = std::erase_if(entries, [&](const ExclusionEntry& entry) {
            return entry.text == bytes && chosen(entry);
        });
        const auto other = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) {
            return entry.text == bytes && !chosen(entry);
        });
        if (removed == 0) {
            if (other == entries.end()) {
                Complain(Fill(Tr(kNotListed), {{"text", Quoted(typed)}, {"list", path}}));
            } else if (line.contained) {
                Complain(Fill(
                    Tr(kNotContained),
                    {{"text", Quoted(typed)}, {"list", path}, {"kind", KindName(other->state)}}));
            } else {
                Complain(Fill(Tr(kOnlyContained), {{"text", Quoted(typed)}, {"list", path}}));
            }
            return 1;
        }
        for (auto it = other; it != entries.end(); ++it) {
            if (it->text != bytes || chosen(*it)) continue;
            kept.push_back(line.contained ? Fill(Tr(kKeptOther), {{"text", Quoted(typed)},
                                                                  {"kind", KindName(it->state)}})
                                          : Fill(Tr(kKeptContained), {{"text", Quoted(typed)}}));
        }
    }
    std::optional<StepError> warning;
    const std::optional<StepError> error = WriteExclusionFile(path, entries, &warning);
    if (!error) {
        for (const std::string& note : kept) Complain(note);
    }
    return Finish(error, warning);
}

// --- message bases ------------------------------------------------------------------------

// A path typed on the command line, to be found in the message-base list.
struct TypedBase {
    explicit TypedBase(const std::string& path)
        : typed(path), absolute(AbsoluteName(path)), same(absolute) {}
    std::string typed;
    std::string absolute;  // "" when the working folder is gone
    SameFileAs same;
    bool named_one = false;  // an entry was removed for it
};

// A listed entry, looked at on disk at most once however many typed paths it is compared with.
class ListedBase {
public:
    ListedBase(const std::string& entry, const std::string& list_file, NameLooker& looker)
        : entry_(entry), file_(MessageBaseFileOf(entry, list_file)), looker_(looker) {}

    // Whether it is the base a typed path names: the entry as it stands, or the same file, a
    // relative entry counting from the list's folder and the typed path from the working
    // folder.
    bool NamedBy(const TypedBase& base) {
        if (entry_ == base.typed) return true;
        if (base.absolute.empty()) return false;
        if (file_ == base.absolute) return true;
        if (!seen_) seen_ = looker_.Look(file_);
        return base.same.Matches(file_, *seen_);
    }

private:
    const std::string& entry_;
    std::string file_;
    NameLooker& looker_;
    std::optional<NameOnDisk> seen_;
};

// The entry to store for a typed path, or a refusal. rules: those of the list as it stands,
// the entries added before this one included.
bool BaseEntry(const std::string& typed, MessageBaseRules& rules,
               const std::vector<std::string>& listed, std::string* name) {
    if (typed.empty()) {
        Complain(Tr(kRefusedEmptyPath));
        return false;
    }
    // A list names its bases absolutely, since the harvest may run in any folder.
    *name = AbsoluteName(typed);
    if (name->empty()) {
        Complain(Fill(Tr(kRefusedNoFolder), {{"text", Quoted(typed)}}));
        return false;
    }
    BaseCheck check = rules.Check(*name);
    if (check.verdict == BaseVerdict::kAccepted) {
        // An entry typed as it stands in the list is the same entry, wherever it leads.
        const auto same = std::find(listed.begin(), listed.end(), typed);
        if (same != listed.end()) check = {BaseVerdict::kListed, *same};
    }
    const auto refused = [&typed](Msg text, const std::string& file) {
        Complain(Fill(Tr(text), {{"text", Quoted(typed)}, {"file", file}}));
        return false;
    };
    switch (check.verdict) {
        case BaseVerdict::kAccepted:
            break;
        case BaseVerdict::kTooShort:
            // The list drops such a line when it is read: the entry would be gone at once.
            Complain(Fill(Tr(kRefusedShortPath), {{"text", Quoted(typed)}}));
            return false;
        case BaseVerdict::kLineEnd:
            Complain(Fill(Tr(kRefusedBaseLineEnd), {{"text", Quoted(typed)}}));
            return false;
        case BaseVerdict::kTooLong:
            Complain(Fill(Tr(kRefusedLongPath), {{"text", Quoted(typed)}, {"name", *name}}));
            return false;
        case BaseVerdict::kOriginFile:
            return refused(kBaseIsOriginFile, check.other);
        case BaseVerdict::kExclusionFile:
            return refused(kBaseIsExclusionFile, check.other);
        case BaseVerdict::kBaseList:
            return refused(kBaseIsBaseList, check.other);
        case BaseVerdict::kProfile:
            return refused(kBaseIsProfile, check.other);
        case BaseVerdict::kListed:
            Complain(
                Fill(Tr(kRefusedListedBase), {{"text", Quoted(typed)}, {"name", check.other}}));
            return false;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(*name, ec);
    if (status.type() == fs::file_type::not_found) {
        Complain(Fill(Tr(kBaseMissing), {{"name", *name}}));
    } else if (status.type() != fs::file_type::regular) {
        Complain(Fill(Tr(kBaseNotRegular), {{"name", *name}}));
    }
    return true;
}

// The files the entries name, as a harvest reads them from any folder.
int ListBases(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& name : lines) {
        if (!KeptBaseListLine(name)) continue;
        text += MessageBaseFileOf(name, path);
        text += '\n';
    }
    return PrintAndFlush(text);
}

int AddBases(const CommandLine& line, const ProfileFiles& files, std::vector<std::string> grouped) {
    // The rules the setup dialog keeps too; a harvest refuses to run while its origin file is
    // listed, and the lists and the profile are no message bases. Made once: each look at
    // every entry of a long list costs a good part of a second, and a glob names many paths.
    MessageBaseRules rules(
        grouped, {files.profile, files.origin_file, files.exclusion_file, files.base_list});
    for (const std::string& typed : line.operands) {
        std::string name;
        if (!BaseEntry(typed, rules, grouped, &name)) return 1;
        rules.Add(name);
        AddMessageBase(&grouped, std::move(name));
    }
    std::optional<StepError> warning;
    const std::optional<StepError> error = WriteMessageBaseList(files.base_list, grouped, &warning);
    return Finish(error, warning);
}

int RemoveBases(const CommandLine& line, const std::string& path,
                std::vector<std::string> grouped) {
    // One pass over the list for all paths, each entry looked at once: an entry goes for the
    // first path that names it, as if the paths were removed one after the other.
    std::deque<TypedBase> bases(line.operands.begin(), line.operands.end());
    NameLooker looker;
    std::erase_if(grouped, [&](const std::string& entry) {
        ListedBase listed(entry, path, looker);
        for (TypedBase& base : bases) {
            if (listed.NamedBy(base)) {
                base.named_one = true;
                return true;
            }
        }
        return false;
    });
    for (const TypedBase& base : bases) {
        if (!base.named_one) {
            Complain(Fill(Tr(kBaseNotListed), {{"text", Quoted(base.typed)}, {"list", path}}));
            return 1;
        }
    }
    std::optional<StepError> warning;
    const std::optional<StepError> error = WriteMessageBaseList(path, grouped, &warning);
    return Finish(error, warning);
}

}  // namespace

int RunExclusionsCommand(const CommandLine& line, const ProfileFiles& files) {
    const std::string& path = files.exclusion_file;
    if (path.empty()) {
        Complain(Tr(kNoExclusionFile));
        return 1;
    }
    platform::LockFile lock;
    if (line.action != "list" && (IsAnotherFile(path, files) ||
                                  !LockForChange(FileStep::kWriteExclusionFile, path, &lock))) {
        return 1;
    }
    std::vector<ExclusionEntry> entries;
    if (Exists(path)) {
        const ExclusionFileContents contents = ReadExclusionFile(path);
        if (contents.error) {
            Complain(line.action == "list"
                         ? ErrorText(*contents.error)
                         : Fill(Tr(kNothingChanged), {{"error", ErrorText(*contents.error)}}));
            return 1;
        }
        // A harvest refuses such a file; the list commands read it as the dialog does, which
        // is how it gets repaired, but say so.
        if (const std::size_t have = contents.state_bytes.size(); have < contents.texts.size()) {
            Complain(Fill(Tr(kListCut), {{"list", path},
                                         {"missing", std::to_string(contents.texts.size() - have)},
                                         {"count", std::to_string(contents.texts.size())}}));
        }
        entries = ExclusionEntriesOf(contents);
    }
    if (line.action == "list") return ListExclusions(entries);
    if (line.action == "add") return AddExclusions(line, path, std::move(entries));
    return RemoveExclusions(line, path, std::move(entries));
}

int RunBasesCommand(const CommandLine& line, const ProfileFiles& files) {
    const std::string& path = files.base_list;
    if (path.empty()) {
        Complain(Tr(kNoBaseList));
        return 1;
    }
    platform::LockFile lock;
    if (line.action != "list" && (IsAnotherFile(path, files) ||
                                  !LockForChange(FileStep::kWriteMessageBaseList, path, &lock))) {
        return 1;
    }
    std::vector<std::string> lines;
    if (Exists(path)) {
        if (const std::optional<StepError> error = ReadMessageBaseList(path, &lines)) {
            Complain(line.action == "list"
                         ? ErrorText(*error)
                         : Fill(Tr(kNothingChanged), {{"error", ErrorText(*error)}}));
            return 1;
        }
    }
    if (line.action == "list") return ListBases(path, lines);
    if (line.action == "add") return AddBases(line, files, GroupMessageBases(lines));
    return RemoveBases(line, path, GroupMessageBases(lines));
}

}  // namespace quarnel
