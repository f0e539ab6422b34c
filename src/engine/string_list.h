#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/large_memory.h"
#include "engine/text_arena.h"

namespace quarnel {

// The origin order: the letters A-Z taken as a-z, then unsigned bytes; the first differing
// byte decides; a text that is the beginning of a longer one comes first. So "_x" sorts
// before "a" and byte 0xE4 after "z". Returns <0, 0, >0.
int CompareOrigin(std::string_view a, std::string_view b);

// Eight bytes with A-Z taken as a-z, all at once; bytes from 0x80 on stay as they are.
inline std::uint64_t FoldWord(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const std::uint64_t low7 = word & ~kHighBits;
    const std::uint64_t from_a = low7 + (0x80 - 'A') * kOnes;      // high bit: byte >= 'A'
    const std::uint64_t past_z = low7 + (0x80 - 'Z' - 1) * kOnes;  // high bit: byte > 'Z'
    const std::uint64_t upper = from_a & ~past_z & ~word & kHighBits;
    return word | (upper >> 2);  // 0x80 >> 2 is the 0x20 between 'A' and 'a'
}

// The stored texts of a list, in large blocks when there are many.
using TextVector = LargeVector<TextArena::Text>;

// Sorts stored texts in the origin order; texts that compare equal keep their order.
void SortInOriginOrder(TextVector& texts);

// An ordered list of texts (bytes, no code-page conversion).
//
// Unsorted mode appends every added text. Sorted mode keeps the entries ascending in the
// origin order; with duplicates ignored it adds nothing when an entry that compares equal
// is present, so the text added first stays with its own letter case. Switching sorted
// mode on sorts the entries (stable). Not thread-safe: one user at a time.
//
// The texts' bytes live in an arena of the list's own and each entry is one pointer, so a
// list of a million origins costs their bytes plus 9 bytes each. A deleted entry's bytes
// stay until the list is cleared or released.
class StringList {
public:
    enum class Duplicates { kAccept, kIgnore };

    StringList() = default;
    StringList(StringList&&) noexcept = default;
    StringList& operator=(StringList&&) noexcept = default;

    void SetSorted(bool sorted);
    bool Sorted() const { return sorted_; }
    void SetDuplicates(Duplicates duplicates) { duplicates_ = duplicates; }
    Duplicates GetDuplicates() const { return duplicates_; }

    // Returns false when a sorted list ignoring duplicates already holds an equal entry. In
    // sorted mode a text equal to entries (duplicates accepted) goes after them.
    bool Add(std::string_view text);
    // The same result as adding each text in turn, in the given order, but in O(n log n +
    // m) for n new texts and m entries (sorted mode; O(n + m) when the texts come ascending),
    // copying only the texts that are added. Returns how many were added.
    std::size_t AddAll(std::span<const std::string_view> texts);
    // The same for owned texts; leaves texts empty.
    std::size_t AddAll(std::vector<std::string>&& texts);
    // The same for another list's entries, in its order; takes over its bytes instead of
    // copying them and leaves other empty.
    std::size_t AddAll(StringList&& other);

    std::size_t Count() const { return items_.size(); }
    // True when the entries are strictly ascending in the origin order, as every list is
    // that got its texts in that order (false: perhaps not).
    bool KnownAscending() const { return ascending_; }
    std::string_view operator[](std::size_t index) const { return TextArena::View(items_[index]); }
    // A copy of every entry, in list order: for tests and short lists.
    std::vector<std::string> Items() const;

    // The entries in list order, as string_views.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        explicit const_iterator(const TextArena::Text* at) : at_(at) {}
        std::string_view operator*() const { return TextArena::View(*at_); }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        bool operator==(const const_iterator&) const = default;

    private:
        const TextArena::Text* at_ = nullptr;
    };
    const_iterator begin() const { return const_iterator(items_.data()); }
    const_iterator end() const { return const_iterator(items_.data() + items_.size()); }

    // Sorted mode: binary search in the origin order; *index is the first equal entry, or
    // where the text would go. Unsorted: the first byte-equal entry (*index = Count() when
    // there is none).
    bool Find(std::string_view text, std::size_t* index) const;
    void Delete(std::size_t index);  // an index past the end deletes nothing
    // Deletes every entry whose index (before any deletion) remove(index) is true for,
    // keeping the others' order, in one pass.
    template <typename Pred>
    void RemoveIf(Pred remove);
    void Sort();  // stable, origin order
    void Clear();

    // Adds every line of the file (line rules of the line reader), without emptying the list
    // first; after a read error the lines read before it stay. Returns "" or an error text
    // naming the file and the reason.
    std::string LoadFromFile(const std::string& path);
    // Creates the file anew (atomically) with every entry as one line ending in CR LF.
    // Returns "" or an error text naming the file and the reason.
    std::string SaveToFile(const std::string& path) const;

private:
    friend class DistinctTexts;
    using Text = TextArena::Text;

    // Takes texts (ascending in the origin order; strictly, when duplicates are ignored) as
    // the entries of this empty sorted list, and the arena that holds their bytes.
    void AdoptAscending(TextVector&& texts, TextArena&& arena);

    // Unsorted mode: appends text.
    void Append(std::string_view text);
    // Sorted mode: adds texts as though one by one. known_ascending: texts are strictly
    // ascending already. view(t) is the text of t; store(t) the entry for t once it is added.
    template <typename Texts, typename View, typename Store>
    std::size_t AddSorted(Texts& texts, bool known_ascending, View view, Store store);
    template <typename Texts, typename View, typename Store>
    std::size_t MergeSorted(Texts& texts, bool known_ascending, View view, Store store);

    TextVector items_;
    TextArena arena_;
    bool sorted_ = false;
    Duplicates duplicates_ = Duplicates::kAccept;
    // The entries are known to be strictly ascending in the origin order (false: perhaps
    // not). Kept by every change, so that switching sorted mode on, or adding this list to
    // another, needs no pass to find out.
    bool ascending_ = true;
};

template <typename Pred>
void StringList::RemoveIf(Pred remove) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!remove(i)) items_[kept++] = items_[i];
    }
    items_.resize(kept);
}

}  // namespace quarnel
