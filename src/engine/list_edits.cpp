#include "engine/list_edits.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace quarnel {

namespace {

constexpr std::uint8_t kUnchecked = 1;
constexpr std::uint8_t kGrayed = 3;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareOrigin(a, b) == 0;
}

}  // namespace

void InsertExclusion(std::vector<ExclusionEntry>* entries, ExclusionEntry entry) {
    const std::size_t at = ExclusionInsertPosition(
        entries->size(), entry.text,
        [entries](std::size_t i) -> std::string_view { return (*entries)[i].text; });
    entries->insert(entries->begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
}

std::uint8_t ExclusionStateOf(const ExclusionFileContents& contents, std::size_t k) {
    if (k >= contents.state_bytes.size()) return kUnchecked;
    const auto state = static_cast<std::uint8_t>(contents.state_bytes[k]);
    return state >= kUnchecked && state <= kGrayed ? state : kUnchecked;
}

std::vector<ExclusionEntry> ExclusionEntriesOf(const ExclusionFileContents& contents) {
    std::vector<ExclusionEntry> entries;
    entries.reserve(contents.texts.size());
    for (std::size_t k = 0; k < contents.texts.size(); ++k) {
        InsertExclusion(&entries, {contents.texts[k], ExclusionStateOf(contents, k)});
    }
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
    std::vector<std::string> grouped;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(grouped),
                 [](const std::string& line) { return KeptBaseListLine(line); });
    std::stable_sort(grouped.begin(), grouped.end(), [](const auto& a, const auto& b) {
        return ClassifyMessageBase(a) < ClassifyMessageBase(b);
    });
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
