#include "headless/list_commands.h"

#include <unistd.h>

#include <algorithm>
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
#include "platform/file_checks.h"
#include "platform/file_lock.h"
#include "settings/file_names.h"

namespace quarnel {

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kWhole = 1;
constexpr std::uint8_t kContained = 2;
// Lines of the list files hold at most this many bytes; a longer one reads back as two.
constexpr std::size_t kMaxLine = 255;

// A missing list file is an empty list, also behind a link that leads nowhere yet (as for
// a harvest; a change makes the file the link points to); anything else is read.
bool Exists(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

bool HoldsLineEnd(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\x1A\0", 4)) != std::string_view::npos;
}

// "whole" removes the origin text equal to the entry, "contained" every origin text that
// contains it; a "grayed" entry removes nothing.
std::string_view KindName(std::uint8_t state) {
    switch (state) {
        case kWhole:
            return "whole";
        case kContained:
            return "contained";
        default:
            return "grayed";
    }
}

// For messages: the operand as the user typed it, quoted.
std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Takes the list's lock for a change (LockListForChange). Returns false, told, when it cannot
// be had.
bool LockForChange(FileStep write, const std::string& path, platform::LockFile* lock) {
    FileError error;
    switch (LockListForChange(
        path, lock, [&path] { Complain("waiting for another command that changes " + path); },
        &error)) {
        case ListLock::kTaken:
            return true;
        case ListLock::kBadTarget:
            Complain(ErrorText(StepError{write, std::move(error)}) + "; nothing changed");
            return false;
        case ListLock::kBusy:
            Complain("another command kept changing " + path + "; nothing changed");
            return false;
        case ListLock::kBadLockFile:
            break;
    }
    Complain("cannot lock " + path + ": " + platform::FileAndReason(error) + "; nothing changed");
    return false;
}

// True, told, when the list at path is also another of the profile's files: written as a
// list, that file would be garbled (lines regrouped, short lines dropped, a binary layout
// broken).
bool IsAnotherFile(const std::string& path, const ProfileFiles& files) {
    const std::pair<const std::string*, const char*> others[] = {
        {&files.origin_file, "the origin file"},
        {&files.exclusion_file, "the exclusion file"},
        {&files.base_list, "the message-base list"},
        {&files.profile, "the profile"},
    };
    for (const auto& [other, what] : others) {
        if (other != &path && SameFile(path, *other)) {
            Complain(path + " is also " + what + " (" + *other + "); nothing changed");
            return true;
        }
    }
    return false;
}

int Finish(const std::optional<StepError>& write_error) {
    if (!write_error) return 0;
    Complain(ErrorText(*write_error));
    return 1;
}

// --- exclusions ---------------------------------------------------------------------------

// The stored bytes of a text typed on the command line, or a refusal.
bool ExclusionBytes(const std::string& typed, std::string* bytes) {
    if (typed.empty()) {
        Complain("refused an empty text: it would rule out nothing");
        return false;
    }
    if (HoldsLineEnd(typed)) {
        Complain("refused " + Quoted(typed) + ": it holds a line break or Ctrl-Z");
        return false;
    }
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::any_of(typed.begin(), typed.end(), control)) {
        Complain("refused " + Quoted(typed) + ": it holds a control character");
        return false;
    }
    if (!Utf8ToCp437(typed, bytes)) {
        Complain("refused " + Quoted(typed) +
                 ": not UTF-8, or a character that code page 437 has no byte for");
        return false;
    }
    if (bytes->size() > kMaxLine) {
        Complain("refused " + Quoted(typed) + ": longer than 255 bytes");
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
    const std::uint8_t state = line.contained ? kContained : kWhole;
    for (const std::string& typed : line.operands) {
        ExclusionEntry entry{{}, state};
        if (!ExclusionBytes(typed, &entry.text)) return 1;
        if (std::find(entries.begin(), entries.end(), entry) != entries.end()) {
            Complain("refused " + Quoted(typed) + ": already in the exclusion list as '" +
                     std::string(KindName(state)) + "'");
            return 1;
        }
        InsertExclusion(&entries, std::move(entry));
    }
    return Finish(WriteExclusionFile(path, entries));
}

int RemoveExclusions(const CommandLine& line, const std::string& path,
                     std::vector<ExclusionEntry> entries) {
    for (const std::string& typed : line.operands) {
        std::string bytes;
        if (!Utf8ToCp437(typed, &bytes)) bytes = typed;  // matches nothing the list can hold
        const auto removed = std::erase_if(
            entries, [&bytes](const ExclusionEntry& entry) { return entry.text == bytes; });
        if (removed == 0) {
            Complain(Quoted(typed) + " is not in the exclusion list " + path);
            return 1;
        }
    }
    return Finish(WriteExclusionFile(path, entries));
}

// --- message bases ------------------------------------------------------------------------

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// Whether a listed entry is the base a path typed on the command line names: the entry as
// it stands, or the same file, a relative entry counting from the list's folder and the
// typed path from the working folder.
bool Names(const std::string& entry, const std::string& list_file, const std::string& typed,
           const std::string& absolute) {
    if (entry == typed) return true;
    if (absolute.empty()) return false;
    const std::string file = MessageBaseFileOf(entry, list_file);
    return file == absolute || SameFile(file, absolute);
}

// The entry to store for a typed path, or a refusal.
bool BaseEntry(const std::string& typed, const std::string& list_file,
               const std::vector<std::string>& listed, std::string* name) {
    if (typed.empty()) {
        Complain("refused an empty path: it names no message base");
        return false;
    }
    // A list names its bases absolutely, since the harvest may run in any folder.
    *name = AbsoluteName(typed);
    if (name->empty()) {
        Complain("refused " + Quoted(typed) +
                 ": the working folder is gone, so a relative path names no file");
        return false;
    }
    // The list drops such a line when it is read: the entry would be gone at once.
    if (!KeptBaseListLine(*name)) {
        Complain("refused " + Quoted(typed) + ": too short for a line of the message-base list");
        return false;
    }
    if (HoldsLineEnd(*name)) {
        Complain("refused " + Quoted(typed) + ": it holds a line break or Ctrl-Z");
        return false;
    }
    if (name->size() > kMaxLine) {
        Complain("refused " + Quoted(typed) + ": " + *name +
                 " is longer than 255 bytes, the longest line of the message-base list");
        return false;
    }
    for (const std::string& entry : listed) {
        if (Names(entry, list_file, typed, *name)) {
            Complain("refused " + Quoted(typed) + ": already in the message-base list as " + entry);
            return false;
        }
    }
    std::error_code ec;
    const fs::file_status status = fs::status(*name, ec);
    if (status.type() == fs::file_type::not_found) {
        Complain("note: " + *name +
                 " does not exist (yet); a harvest passes it over until it does");
    } else if (status.type() != fs::file_type::regular) {
        Complain("note: " + *name + " is not a regular file; a harvest cannot read it");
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

int AddBases(const CommandLine& line, const std::string& path, std::vector<std::string> grouped) {
    for (const std::string& typed : line.operands) {
        std::string name;
        if (!BaseEntry(typed, path, grouped, &name)) return 1;
        AddMessageBase(&grouped, std::move(name));
    }
    return Finish(WriteMessageBaseList(path, grouped));
}

int RemoveBases(const CommandLine& line, const std::string& path,
                std::vector<std::string> grouped) {
    for (const std::string& typed : line.operands) {
        const std::string absolute = AbsoluteName(typed);
        const auto removed = std::erase_if(
            grouped, [&](const std::string& entry) { return Names(entry, path, typed, absolute); });
        if (removed == 0) {
            Complain(Quoted(typed) + " is not in the message-base list " + path);
            return 1;
        }
    }
    return Finish(WriteMessageBaseList(path, grouped));
}

}  // namespace

int RunExclusionsCommand(const CommandLine& line, const ProfileFiles& files) {
    const std::string& path = files.exclusion_file;
    if (path.empty()) {
        Complain("the profile names no exclusion file (ExcludeName)");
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
            Complain(ErrorText(*contents.error) +
                     (line.action == "list" ? "" : "; nothing changed"));
            return 1;
        }
        // A harvest refuses such a file; the list commands read it as the dialog does, which
        // is how it gets repaired, but say so.
        if (const std::size_t have = contents.state_bytes.size(); have < contents.texts.size()) {
            Complain("note: " + path + " was cut: " + std::to_string(contents.texts.size() - have) +
                     " of " + std::to_string(contents.texts.size()) +
                     " entries have no state byte, so a harvest does not use the file; they are "
                     "read as 'whole', and a change stores them so");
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
        Complain("the profile names no message-base list (ConfName)");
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
            Complain(ErrorText(*error) + (line.action == "list" ? "" : "; nothing changed"));
            return 1;
        }
    }
    if (line.action == "list") return ListBases(path, lines);
    if (line.action == "add") return AddBases(line, path, GroupMessageBases(lines));
    return RemoveBases(line, path, GroupMessageBases(lines));
}

}  // namespace quarnel
