/*
 * Implements the order, grouping and admission rules of the exclusion list and the message-base
 * list. Exclusion entries stay sorted by CompareOrigin, and a new one is placed by binary search
 * behind its equals; loading reaches the same order with a stable sort. Message-base names are put
 * into four extension groups that stay in group order, and a new name goes at the end of its
 * group. A new entry first passes byte checks, then MessageBaseRules compares it with the
 * profile's own files, the listed names and the disk identities it gathered once per listed entry
 * in its constructor or Add.
 */
#include "engine/list_edits.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <system_error>
#include <utility>

#include "engine/origin_file_claim.h"
#include "platform/file_checks.h"

namespace quarnel {

namespace {

// The length test comes first, so CompareOrigin only decides case-folded equality of texts of one
// length: ".jdt" equals ".JDT", ".jd" does not.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareOrigin(a, b) == 0;
}

}  // namespace

// The view is built with an explicit length of 4 so that NUL is one of the searched bytes; a plain
// literal would end the set before it.
bool HoldsLineEnd(std::string_view stored) {
    return stored.find_first_of(std::string_view("\r\n\x1A\0", 4)) != std::string_view::npos;
}

// ExclusionInsertPosition returns the index past every equal entry, so "b" inserted into [a, b, c]
// lands at index 2, behind the existing b; the vector insert then shifts the tail, O(n) per call.
void InsertExclusion(std::vector<ExclusionEntry>* entries, ExclusionEntry entry) {
    const std::size_t at = ExclusionInsertPosition(
        entries->size(), entry.text,
        [entries](std::size_t i) -> std::string_view { return (*entries)[i].text; });
    entries->insert(entries->begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
}

ExclusionKind KindOfState(std::uint8_t state) {
    switch (state) {
        case kWholeState:
            return ExclusionKind::kWhole;
        case kContainedState:
            return ExclusionKind::kContained;
        case kGrayedState:
            return ExclusionKind::kGrayed;
        default:
            return ExclusionKind::kInactive;
    }
}

std::uint8_t ExclusionStateOf(const ExclusionFileContents& contents, std::size_t k) {
    if (k >= contents.state_bytes.size()) return kWholeState;
    // The char is cast straight to a byte, so '\xFF' becomes 255 and reads back as an inactive
    // state rather than a negative one.
    return static_cast<std::uint8_t>(contents.state_bytes[k]);
}

std::vector<ExclusionEntry> ExclusionEntriesOf(const ExclusionFileContents& contents) {
    std::vector<ExclusionEntry> entries;
    entries.reserve(contents.texts.size());
    for (std::size_t k = 0; k < contents.texts.size(); ++k) {
        entries.push_back({contents.texts[k], ExclusionStateOf(contents, k)});
    }
    // Stable: an entry inserted behind every equal one keeps the file order among equals.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return CompareOrigin(a.text, b.text) < 0;
    });
    return entries;
}

BaseGroup ClassifyMessageBase(std::string_view name) {
    // The search runs over the whole name, so "bases.d/foo" yields the extension ".d/foo" and the
    // group Other.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return BaseGroup::kOther;
    const std::string_view extension = name.substr(dot);
    if (EqualsIgnoringCase(extension, ".JDT")) return BaseGroup::kJam;
    if (EqualsIgnoringCase(extension, ".SQD")) return BaseGroup::kSquish;
    if (EqualsIgnoringCase(extension, ".BBS")) return BaseGroup::kHudson;
    return BaseGroup::kOther;
}

bool KeptBaseListLine(std::string_view line) { return line.size() > 2; }

std::vector<std::string> GroupMessageBases(const std::vector<std::string>& lines) {
    // One look at each name, then the groups one after the other, each in file order.
    std::array<std::vector<std::string>, 4> groups;
    for (const std::string& line : lines) {
        if (KeptBaseListLine(line)) {
            groups[static_cast<std::size_t>(ClassifyMessageBase(line))].push_back(line);
        }
    }
    std::vector<std::string> grouped;
    // The count of lines is an upper bound; dropped short lines only leave the reserve unused.
    grouped.reserve(lines.size());
    for (std::vector<std::string>& group : groups) {
        std::move(group.begin(), group.end(), std::back_inserter(grouped));
    }
    return grouped;
}

void AddMessageBase(std::vector<std::string>* grouped, std::string name) {
    const BaseGroup group = ClassifyMessageBase(name);
    // Behind the last entry whose group is this one or an earlier one.
    const auto after = std::find_if(grouped->rbegin(), grouped->rend(), [group](const auto& e) {
        return ClassifyMessageBase(e) <= group;
    });
    grouped->insert(after.base(), std::move(name));
}

bool IsMessageBaseFileName(std::string_view name) {
    const std::size_t slash = name.find_last_of('/');
    const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = file.find_last_of('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = file.substr(dot);
    // .MSG counts here, though ClassifyMessageBase puts it in Other; unlike ClassifyMessageBase,
    // only the part after the last '/' is searched for the dot.
    for (std::string_view type : {".SQD", ".JDT", ".BBS", ".MSG"}) {
        if (EqualsIgnoringCase(extension, type)) return true;
    }
    return false;
}

std::vector<std::string> MessageBasesBelow(const std::string& folder,
                                           std::optional<FileError>* error) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code ec;
    // skip_permission_denied makes unreadable subfolders be passed over instead of failing the
    // walk; the default options do not follow links to folders.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        *error = FileError{folder, platform::Reason::System(ec.value())};
        return found;
    }
    *error = std::nullopt;
    // increment(ec) reports errors through ec instead of throwing.
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;  // a folder that vanished meanwhile ends the walk with what was found
        const fs::directory_entry& entry = *it;
        std::error_code type_ec;
        // The name test runs first so the file-type query, which follows links, is made only for
        // candidate names.
        if (!IsMessageBaseFileName(entry.path().native())) continue;
        if (entry.is_regular_file(type_ec)) found.push_back(entry.path().string());
    }
    // Plain byte order of the full paths.
    std::sort(found.begin(), found.end());
    return found;
}

ExclusionVerdict CheckNewExclusion(const std::vector<ExclusionEntry>& entries,
                                   const ExclusionEntry& entry) {
    // The checks run in this order, so an empty text is kEmpty and a text over 255 bytes with a CR
    // is kLineEnd; the duplicate test uses ExclusionEntry's own equality.
    if (entry.text.empty()) return ExclusionVerdict::kEmpty;
    if (HoldsLineEnd(entry.text)) return ExclusionVerdict::kLineEnd;
    if (entry.text.size() > kMaxListLine) return ExclusionVerdict::kTooLong;
    if (std::find(entries.begin(), entries.end(), entry) != entries.end())
        return ExclusionVerdict::kListed;
    return ExclusionVerdict::kAccepted;
}

BaseCheck CheckNewMessageBase(const std::string& name, const std::vector<std::string>& listed,
                              const ProfileFileNames& files) {
    // Builds a MessageBaseRules for one name, so a single check still costs one pass over every
    // listed entry.
    return MessageBaseRules(listed, files).Check(name);
}

std::size_t MessageBaseRules::KeyHash::operator()(const Key& key) const {
    // The shift keeps a key whose device and inode are equal from hashing to zero.
    return std::hash<std::uint64_t>()(key.inode) ^ (std::hash<std::uint64_t>()(key.device) << 1);
}

MessageBaseRules::MessageBaseRules(const std::vector<std::string>& listed, ProfileFileNames files)
    : files_(std::move(files)) {
    for (const std::string& entry : listed) Add(entry);
}

void MessageBaseRules::Add(const std::string& entry) {
    const std::string file = MessageBaseFileOf(entry, files_.base_list);
    // Both the entry as written and the file it resolves to are keys; emplace keeps the first
    // entry for a key, so a duplicate reports the earlier entry.
    by_name_.emplace(entry, entry);
    by_name_.emplace(file, entry);
    // An existing file is indexed by device and inode; any other gets its disk state looked at
    // once and kept for Check.
    if (const std::optional<platform::FileIdentity> identity = platform::IdentityOfPath(file)) {
        by_file_.emplace(Key{identity->device, identity->inode}, entry);
    } else {
        // Looked at here once, not again for every name checked.
        missing_.push_back({file, entry, looker_.Look(file)});
    }
}

BaseCheck MessageBaseRules::Check(const std::string& name) {
    if (!KeptBaseListLine(name)) return {BaseVerdict::kTooShort, {}};
    if (HoldsLineEnd(name)) return {BaseVerdict::kLineEnd, {}};
    if (name.size() > kMaxListLine) return {BaseVerdict::kTooLong, {}};
    // The first of these files that the name matches decides the verdict, in this order.
    const std::pair<const std::string*, BaseVerdict> own[] = {
        {&files_.origin_file, BaseVerdict::kOriginFile},
        {&files_.exclusion_file, BaseVerdict::kExclusionFile},
        {&files_.base_list, BaseVerdict::kBaseList},
        {&files_.profile, BaseVerdict::kProfile},
    };
    for (const auto& [file, verdict] : own) {
        if (SameFile(name, *file)) return {verdict, *file};
    }
    // An exact textual match is found before any disk access.
    if (const auto named = by_name_.find(name); named != by_name_.end())
        return {BaseVerdict::kListed, named->second};
    // The same file on disk (SameFile): one that exists is one inode; a name with nothing
    // there may still be the path a missing entry's links lead to.
    if (const std::optional<platform::FileIdentity> identity = platform::IdentityOfPath(name)) {
        const auto same = by_file_.find(Key{identity->device, identity->inode});
        if (same != by_file_.end()) return {BaseVerdict::kListed, same->second};
        return {};
    }
    // The name is resolved once here, and each missing entry is compared using the state stored
    // for it.
    SameFileAs same(name);
    for (const Missing& missing : missing_) {
        if (same.Matches(missing.file, missing.seen)) return {BaseVerdict::kListed, missing.entry};
    }
    return {};
}

}  // namespace quarnel
