#include "engine/list_edits.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace quarnel {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareOrigin(a, b) == 0;
}

}  // namespace

bool HoldsLineEnd(std::string_view stored) {
    return stored.find_first_of(std::string_view("\r\n\x1A\0", 4)) != std::string_view::npos;
}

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

}  // namespace quarnel
