#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/list_files.h"
#include "engine/string_list.h"

namespace quarnel {

// The order and group rules of the two lists a sysop edits, the exclusion list and the
// message-base list. The setup dialog and the list commands both follow them, so a list
// edited in either place is written the same way.

// --- exclusion list ---------------------------------------------------------------------

// The exclusion list is kept ascending in the origin order (A-Z taken as a-z, then unsigned
// bytes). A new entry goes behind every entry that compares equal to it, so the same text
// may stand twice and equal entries keep the order they came in. text_at(i) gives the text
// of the i-th of count entries; the result is the index the new entry takes.
template <typename TextAt>
std::size_t ExclusionInsertPosition(std::size_t count, std::string_view text, TextAt text_at) {
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (CompareOrigin(text, text_at(middle)) < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// Inserts entry at its sorted place.
void InsertExclusion(std::vector<ExclusionEntry>* entries, ExclusionEntry entry);

// The state of the k-th line read from an exclusion file: the k-th state byte when it is 1
// (unchecked), 2 (checked) or 3 (grayed); any other byte, and a missing one, give 1.
std::uint8_t ExclusionStateOf(const ExclusionFileContents& contents, std::size_t k);

// The entries of an exclusion file as the list holds them after loading: each line with its
// state, inserted one after the other at its sorted place. Bytes beyond the lines are
// ignored.
std::vector<ExclusionEntry> ExclusionEntriesOf(const ExclusionFileContents& contents);

// --- message-base list ------------------------------------------------------------------

// The four groups of message-base files, in their display and saving order.
enum class BaseGroup { kJam = 0, kSquish = 1, kHudson = 2, kOther = 3 };

// The group of a file name by its extension: the text from the last "." of the whole name
// to its end (a "/", "\" or ":" does not end the search, so a dot in a directory name
// counts when the file name has none). ".JDT", ".SQD" and ".BBS" in any letter case are
// Jam, Squish and Hudson; everything else, a name without a dot included, is Other.
BaseGroup ClassifyMessageBase(std::string_view name);

// Whether a line of the list file is taken into the edited list: lines of two bytes or
// fewer (an empty one included) are dropped; nothing is trimmed.
bool KeptBaseListLine(std::string_view line);

// The list file's lines as the edited list holds them, and as the next save writes them:
// the kept lines grouped Jam, Squish, Hudson, Other, each group in file order.
std::vector<std::string> GroupMessageBases(const std::vector<std::string>& lines);

// Appends name as the last entry of its group in a grouped list.
void AddMessageBase(std::vector<std::string>* grouped, std::string name);

}  // namespace quarnel
