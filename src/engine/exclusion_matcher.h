#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/aho_corasick.h"
#include "engine/list_files.h"

namespace quarnel {

// Which origin texts a set of exclusion entries rules out, by the rules a harvest applies
// (RemoveExcluded): state 1 removes the text equal to the entry in the origin order (A-Z
// taken as a-z), state 2 every text that holds the entry, bytes compared exactly (an empty
// one removes nothing); any other state removes nothing. The harvest's report names the rule
// of each removed line with it, and the origins view strikes through and counts with it what
// the next harvest would remove.
//
// Immutable after construction; may be used from several threads at once.
class ExclusionMatcher {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    explicit ExclusionMatcher(std::span<const ExclusionEntry> entries);

    // True when no entry can remove anything.
    bool Empty() const { return whole_.empty() && contained_.Empty(); }
    // The index of an entry that removes text (a whole-text one before a contained one), or
    // kNone.
    std::size_t RuleFor(std::string_view text) const;
    // marks[i] = 1 where an entry removes texts[i], else 0, for i < count.
    void MarkEach(const std::string_view* texts, std::size_t count, char* marks) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    static std::string_view Folded(std::string_view text, std::string& buffer);

    // Whole-text entries by their text with A-Z taken as a-z, to the first entry's index.
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> whole_;
    std::vector<std::size_t> contained_index_;  // a contained pattern's entry index
    AhoCorasickMatcher contained_;              // after contained_index_, which it fills
};

// The entries of an exclusion file that a harvest applies (RemoveExcluded): each line with
// its state byte, where that is 1 or 2. A file with fewer state bytes than lines was cut: a
// harvest does not use it, so none apply, and *cut (when given) is set.
std::vector<ExclusionEntry> AppliedExclusions(const ExclusionFileContents& contents,
                                              bool* cut = nullptr);

}  // namespace quarnel
