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

// --- both lists -------------------------------------------------------------------------

// True when the bytes an entry is stored as hold a line end of the list files (CR, LF,
// Ctrl-Z) or NUL. Read back, such an entry would come as two or as another, and in the
// exclusion file every later state byte would go to the entry before its own. The check is on
// the bytes stored, not on the characters typed: in code page 437, "♪" is CR, "◙" LF and "→"
// Ctrl-Z. Every place that adds an entry refuses such a text.
bool HoldsLineEnd(std::string_view stored);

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

// What an entry does, by its state byte: 1 whole (removes the origin text equal to it, A-Z
// as a-z), 2 contained (removes every origin text that holds it), 3 grayed (removes
// nothing). Any other byte is inactive: it removes nothing either, and it is kept as it is
// until the entry is changed, so that the harvest, the list commands and the dialog read
// one file alike and a rewrite loses nothing.
enum class ExclusionKind { kWhole, kContained, kGrayed, kInactive };
ExclusionKind KindOfState(std::uint8_t state);
inline constexpr std::uint8_t kWholeState = 1;
inline constexpr std::uint8_t kContainedState = 2;
inline constexpr std::uint8_t kGrayedState = 3;

// The state of the k-th line read from an exclusion file: the k-th state byte, whatever it
// is; 1 when there is none (a cut file).
std::uint8_t ExclusionStateOf(const ExclusionFileContents& contents, std::size_t k);

// The entries of an exclusion file as the list holds them after loading: each line with its
// state, in the order that inserting them one after the other at their sorted places gives
// (equal texts in file order), in O(n log n) whatever the order of the file. Bytes beyond
// the lines are ignored.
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
