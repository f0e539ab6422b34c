#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/string_list.h"
#include "engine/text_arena.h"

namespace quarnel {

// Texts each held once: of texts that are equal in the origin order (A-Z taken as a-z), the
// first added stays, with its own letter case, as a sorted string list that ignores
// duplicates keeps it. The texts are kept in the order they were first added, their bytes
// in an arena, and found by a hash of their folded bytes, so adding a text that is held
// already costs a hash and a compare and allocates nothing: memory follows the distinct
// texts, not how often they occur.
//
// Not thread-safe: one thread adds at a time (each reader of the harvest has its own).
class DistinctTexts {
public:
    DistinctTexts() = default;
    DistinctTexts(DistinctTexts&&) noexcept = default;
    DistinctTexts& operator=(DistinctTexts&&) noexcept = default;

    // Adds text unless an equal one is held. True when it was added.
    bool Add(std::string_view text);
    // Adds texts in their order, as Add one by one does, with the look-ups of all of them
    // under way at once.
    void AddEach(std::span<const std::string_view> texts);
    // Adds other's texts in the order they were first added there.
    void AddAll(const DistinctTexts& other);
    // Adds other's texts, each of rank rank; of equal texts the one of the lowest rank stays
    // (ranks come from files in list order: the texts of files taken in any order then end
    // as those of the files taken in list order would). The text of a rank already held
    // stays. Only for an object that is given ranked texts alone.
    void AddAllRanked(DistinctTexts&& other, std::uint32_t rank);

    std::size_t Count() const { return texts_.size(); }
    // The texts in the order first added.
    std::string_view operator[](std::size_t index) const { return TextArena::View(texts_[index]); }
    // The texts in the origin order, as a sorted list that ignores duplicates; the list
    // takes over the texts' bytes. Leaves this object empty.
    StringList TakeSorted();
    void Clear();

    // The hash of a text's bytes with A-Z taken as a-z: equal in the origin order, equal
    // hash.
    static std::uint64_t FoldedHash(std::string_view text);

private:
    // A slot of the open-addressing table: 0 when free, else the index of a text plus 1 and
    // the upper half of its hash, which settles most mismatches without a look at the text.
    struct Slot {
        std::uint32_t index_plus_one;
        std::uint32_t hash_high;
    };

    // Makes the table large enough for texts more texts (at most half of it in use).
    void MakeRoom(std::size_t texts);
    void Rehash(std::size_t size);  // a power of two
    // Adds text, whose hash is given, unless an equal one is held; true when added. Room
    // for one more text must be there.
    bool Insert(std::string_view text, std::uint64_t hash);
    // The slot of an equal text, or the free slot where text goes.
    Slot& Find(std::string_view text, std::uint64_t hash);

    TextArena arena_;
    TextVector texts_;  // in the order first added
    // Each text's FoldedHash, beside texts_: the table grows, and another object takes these
    // texts over, without hashing (and so without reading) a text again.
    LargeVector<std::uint64_t> hashes_;
    LargeVector<std::uint32_t> ranks_;  // each text's rank, when added ranked
    LargeVector<Slot> slots_;           // a power of two, at most half in use
};

}  // namespace quarnel
