#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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

// Whether a file name is one of the four message-base types the setup dialog offers: Squish
// (.SQD), Jam (.JDT), Hudson (.BBS) and Fido (.MSG), the extension in any letter case.
bool IsMessageBaseFileName(std::string_view name);

// Every file of the four types in folder and below, sorted by name, each named from folder
// ("folder/sub/a.sqd"). Links to files count; links to folders are not entered (a link back
// up would never end), nor are folders that may not be read. *error: why folder itself
// cannot be read (the list is then empty).
std::vector<std::string> MessageBasesBelow(const std::string& folder,
                                           std::optional<FileError>* error);

// --- the rules of a new entry -----------------------------------------------------------
// The list commands and the setup dialog refuse the same entries, each with its own words.

// Lines of the list files hold at most this many bytes; a longer one reads back as two.
inline constexpr std::size_t kMaxListLine = 255;

enum class ExclusionVerdict {
    kAccepted,
    kEmpty,    // it would rule out nothing
    kLineEnd,  // HoldsLineEnd: read back it would be another entry
    kTooLong,  // over kMaxListLine bytes
    kListed,   // an entry of the same text and kind stands in the list
};
// entry.text as stored (code page 437).
ExclusionVerdict CheckNewExclusion(const std::vector<ExclusionEntry>& entries,
                                   const ExclusionEntry& entry);

// The files a profile names (resolved as the settings resolve them; "" for none) and the
// profile itself: none of them is a message base.
struct ProfileFileNames {
    std::string profile;
    std::string origin_file;
    std::string exclusion_file;
    std::string base_list;
};

enum class BaseVerdict {
    kAccepted,
    kTooShort,       // KeptBaseListLine drops it: the entry would be gone at once
    kLineEnd,        // HoldsLineEnd
    kTooLong,        // over kMaxListLine bytes
    kOriginFile,     // the origin file: a harvest refuses to run while it is listed
    kExclusionFile,  // the exclusion file
    kBaseList,       // the message-base list itself
    kProfile,        // the profile
    kListed,         // an entry names the same file (as it stands, or the same file on disk)
};
struct BaseCheck {
    BaseVerdict verdict = BaseVerdict::kAccepted;
    // The profile's file it is (kOriginFile ... kProfile), or the entry that names it already
    // (kListed).
    std::string other;
};
// name: the absolute name to store. listed: the entries of the list (relative ones count from
// the folder of files.base_list, MessageBaseFileOf).
BaseCheck CheckNewMessageBase(const std::string& name, const std::vector<std::string>& listed,
                              const ProfileFileNames& files);

// The same rules for many names at once (a folder of thousands of bases): each listed entry
// is looked at once, each name to check once, instead of every name against every entry.
class MessageBaseRules {
public:
    MessageBaseRules(const std::vector<std::string>& listed, ProfileFileNames files);
    BaseCheck Check(const std::string& name);
    // An entry added meanwhile: the next names are checked against it too.
    void Add(const std::string& entry);

private:
    struct Key {
        std::uint64_t device;
        std::uint64_t inode;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    ProfileFileNames files_;
    std::unordered_map<std::string, std::string> by_name_;   // the entry and its file -> entry
    std::unordered_map<Key, std::string, KeyHash> by_file_;  // an existing file -> its entry
    struct Missing {
        std::string file;
        std::string entry;
        NameOnDisk seen;  // nothing, or a link that leads nowhere
    };
    std::vector<Missing> missing_;
    NameLooker looker_;
};

}  // namespace quarnel
