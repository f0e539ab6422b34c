/*
 * Sorts exclusion entries by kind: whole-text ones go into a hash map keyed by their
 * ASCII-lowercased text, and contained ones go into an Aho-Corasick matcher, with contained_index_
 * mapping each pattern number back to its entry. RuleFor tries the map before the matcher, while
 * MarkEach runs the matcher first and the map only for what it left unmarked. AppliedExclusions
 * picks out of a read file the entries these apply to.
 */
#include "engine/exclusion_matcher.h"

#include <algorithm>

#include "engine/list_edits.h"

namespace quarnel {

namespace {

std::vector<std::string> ContainedPatterns(std::span<const ExclusionEntry> entries,
                                           std::vector<std::size_t>* index) {
    std::vector<std::string> patterns;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (KindOfState(entries[i].state) != ExclusionKind::kContained) continue;
        patterns.push_back(entries[i].text);
        // Pattern k of the matcher is entry (*index)[k]; this runs inside the constructor's
        // initializer list, so contained_index_ is filled before contained_ is built from the
        // returned patterns.
        index->push_back(i);
    }
    return patterns;
}

}  // namespace

ExclusionMatcher::ExclusionMatcher(std::span<const ExclusionEntry> entries)
    : contained_(ContainedPatterns(entries, &contained_index_)) {
    std::string buffer;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (KindOfState(entries[i].state) != ExclusionKind::kWhole) continue;
        // try_emplace keeps the first index for texts equal after folding: "Foo" at 0 and "FOO" at
        // 3 both map "foo" to 0.
        whole_.try_emplace(std::string(Folded(entries[i].text, buffer)), i);
    }
}

std::string_view ExclusionMatcher::Folded(std::string_view text, std::string& buffer) {
    buffer.assign(text);
    for (char& c : buffer) {
        // Only the bytes A-Z change, others stay as they are; the returned view is valid only
        // while buffer is unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return buffer;
}

std::size_t ExclusionMatcher::RuleFor(std::string_view text) const {
    if (!whole_.empty()) {
        std::string buffer;
        if (const auto it = whole_.find(Folded(text, buffer)); it != whole_.end()) {
            return it->second;
        }
    }
    const std::size_t pattern = contained_.FirstMatch(text);
    return pattern == AhoCorasickMatcher::kNoMatch ? kNone : contained_index_[pattern];
}

void ExclusionMatcher::MarkEach(const std::string_view* texts, std::size_t count,
                                char* marks) const {
    contained_.ContainsAnyEach(texts, count, marks);
    if (whole_.empty()) return;
    std::string buffer;
    for (std::size_t i = 0; i < count; ++i) {
        // Only texts the contained patterns left unmarked are looked up in the map.
        if (marks[i] == 0 && whole_.find(Folded(texts[i], buffer)) != whole_.end()) marks[i] = 1;
    }
}

std::vector<ExclusionEntry> AppliedExclusions(const ExclusionFileContents& contents, bool* cut) {
    std::vector<ExclusionEntry> entries;
    // Example: 3 lines with 2 state bytes count as cut, so nothing is returned; with 3 or more
    // bytes every line has its own, and state_bytes[j] below is in range.
    const bool whole_file = contents.state_bytes.size() >= contents.texts.size();
    if (cut != nullptr) *cut = !whole_file;
    if (!whole_file) return entries;
    for (std::size_t j = 0; j < contents.texts.size(); ++j) {
        const auto state = static_cast<std::uint8_t>(contents.state_bytes[j]);
        const ExclusionKind kind = KindOfState(state);
        if (kind == ExclusionKind::kWhole || kind == ExclusionKind::kContained) {
            entries.push_back({contents.texts[j], state});
        }
    }
    return entries;
}

}  // namespace quarnel
