#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

// The origin order: the letters A-Z taken as a-z, then unsigned bytes; the first differing
// byte decides; a text that is the beginning of a longer one comes first. So "_x" sorts
// before "a" and byte 0xE4 after "z". Returns <0, 0, >0.
int CompareOrigin(std::string_view a, std::string_view b);

// An ordered list of texts (bytes, no code-page conversion).
//
// Unsorted mode appends every added text. Sorted mode keeps the entries ascending in the
// origin order; with duplicates ignored it adds nothing when an entry that compares equal
// is present, so the text added first stays with its own letter case. Switching sorted
// mode on sorts the entries (stable). Not thread-safe: one user at a time.
class StringList {
public:
    enum class Duplicates { kAccept, kIgnore };

    void SetSorted(bool sorted);
    bool Sorted() const { return sorted_; }
    void SetDuplicates(Duplicates duplicates) { duplicates_ = duplicates; }
    Duplicates GetDuplicates() const { return duplicates_; }

    // Returns false when a sorted list ignoring duplicates already holds an equal entry. In
    // sorted mode a text equal to entries (duplicates accepted) goes after them.
    bool Add(std::string text);
    // The same result as adding each text in turn, in the given order, but in O(n log n +
    // m) for n new texts and m entries (sorted mode; O(n + m) when the texts come ascending),
    // and allocating nothing for texts that are already present. Leaves texts empty. Returns
    // how many were added.
    std::size_t AddAll(std::vector<std::string>&& texts);
    std::size_t AddAll(StringList&& other) { return AddAll(std::move(other.items_)); }

    std::size_t Count() const { return items_.size(); }
    const std::string& operator[](std::size_t index) const { return items_[index]; }
    const std::vector<std::string>& Items() const { return items_; }
    // Hands the entries over and leaves the list empty.
    std::vector<std::string> TakeItems() { return std::exchange(items_, {}); }

    // Sorted mode: binary search in the origin order; *index is the first equal entry, or
    // where the text would go. Unsorted: the first byte-equal entry (*index = Count() when
    // there is none).
    bool Find(std::string_view text, std::size_t* index) const;
    void Delete(std::size_t index);  // an index past the end deletes nothing
    // Deletes every entry for which remove(entry) is true, keeping the others' order.
    template <typename Pred>
    void RemoveIf(Pred remove);
    void Sort();  // stable, origin order
    void Clear() { items_.clear(); }

    // Adds every line of the file (line rules of the line reader), without emptying the list
    // first; after a read error the lines read before it stay. Returns "" or an error text
    // naming the file and the reason.
    std::string LoadFromFile(const std::string& path);
    // Creates the file anew (atomically) with every entry as one line ending in CR LF.
    // Returns "" or an error text naming the file and the reason.
    std::string SaveToFile(const std::string& path) const;

private:
    std::vector<std::string> items_;
    bool sorted_ = false;
    Duplicates duplicates_ = Duplicates::kAccept;
};

template <typename Pred>
void StringList::RemoveIf(Pred remove) {
    std::erase_if(items_, remove);
}

}  // namespace quarnel
