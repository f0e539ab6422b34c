/*
 * Holds a set of texts that are compared with A-Z taken as a-z. The texts sit in an arena in the
 * order first added, with a parallel vector of their folded hashes and an open-addressing table
 * with linear probing whose slots index into them. Add, AddEach and AddAllRanked first grow the
 * table through MakeRoom, then use Find, which returns either the slot of an equal text or the
 * free slot where a new one goes. Rehash rebuilds the table from the stored hashes alone.
 * TakeSorted hands the texts to a StringList in origin order and empties the object.
 */
#include "engine/distinct_texts.h"

#include <algorithm>
#include <cstring>

namespace quarnel {

namespace {

// MakeRoom never sizes the table below this many slots.
constexpr std::size_t kFirstSlots = 64;
// The shift folds the high half into the low bits, which pick the slot. The multiply spreads low
// bits into the high half, which Slot keeps as hash_high.
std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    return h;
}

}  // namespace

std::uint64_t DistinctTexts::FoldedHash(std::string_view text) {
    constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ull;
    // The tail word is zero-padded, so "ab" and "ab\0" fold to the same words. Seeding with the
    // length keeps them apart.
    std::uint64_t h = text.size() * kMultiplier;
    const char* p = text.data();
    std::size_t left = text.size();
    for (; left >= 8; left -= 8, p += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        h = (h ^ FoldWord(word)) * kMultiplier;
        h ^= h >> 29;
    }
    // Example: an 11-byte text gives one full word above, then 3 bytes here with 5 zero bytes.
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, left);
        h = (h ^ FoldWord(word)) * kMultiplier;
    }
    return Mix(h);
}

// Doubles from the larger of 64 and the current size until at most half is in use, and never
// shrinks. Example: 40 held, 16 to add, 64 slots: (40+16)*2 = 112 > 64, so 128.
void DistinctTexts::MakeRoom(std::size_t texts) {
    std::size_t size = std::max(kFirstSlots, slots_.size());
    while ((texts_.size() + texts) * 2 > size) size *= 2;
    if (size != slots_.size()) Rehash(size);
}

bool DistinctTexts::Add(std::string_view text) {
    // Find ends its probe only on a free slot or an equal text, so room must exist before Insert.
    MakeRoom(1);
    return Insert(text, FoldedHash(text));
}

void DistinctTexts::AddEach(std::span<const std::string_view> texts) {
    constexpr std::size_t kAtOnce = 16;
    std::uint64_t hashes[kAtOnce];
    std::string_view batch[kAtOnce];
    for (std::size_t begin = 0; begin < texts.size();) {
        // A text byte for byte equal to the one before it is held already: a base full of
        // one system's messages costs no look-up per line.
        std::size_t n = 0;
        for (; n < kAtOnce && begin < texts.size(); ++begin) {
            // This skip compares bytes exactly; neighbours that differ only in case still go
            // through Insert.
            if (begin > 0 && texts[begin] == texts[begin - 1]) continue;
            batch[n++] = texts[begin];
        }
        // Room for the whole batch first, because Insert does not grow the table and a rehash
        // would make the masks and prefetched slots stale. The batch can be empty when every
        // remaining text repeats its predecessor.
        MakeRoom(n);
        const std::size_t mask = slots_.size() - 1;
        // The slots first, then the texts' entries they name, then the texts: the misses of
        // each step overlap.
        for (std::size_t i = 0; i < n; ++i) {
            hashes[i] = FoldedHash(batch[i]);
            __builtin_prefetch(&slots_[static_cast<std::size_t>(hashes[i]) & mask]);
        }
        std::uint32_t held[kAtOnce];
        for (std::size_t i = 0; i < n; ++i) {
            // Only the home slot is read; a text found further along the probe simply is not
            // prefetched.
            held[i] = slots_[static_cast<std::size_t>(hashes[i]) & mask].index_plus_one;
            if (held[i] != 0) __builtin_prefetch(&texts_[held[i] - 1]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (held[i] != 0) __builtin_prefetch(texts_[held[i] - 1]);
        }
        // Inserting in batch order keeps the rule that the first-added of equal texts stays.
        for (std::size_t i = 0; i < n; ++i) Insert(batch[i], hashes[i]);
    }
}

DistinctTexts::Slot& DistinctTexts::Find(std::string_view text, std::uint64_t hash) {
    const auto hash_high = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    // The probe ends because MakeRoom keeps at most half the slots in use, so a free slot always
    // exists.
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.index_plus_one == 0) return slot;
        if (slot.hash_high != hash_high) continue;
        const std::string_view held = TextArena::View(texts_[slot.index_plus_one - 1]);
        // The length check comes first, since texts equal in origin order are equally long. The
        // exact memcmp settles the common case before CompareOrigin handles texts differing in
        // case.
        if (held.size() == text.size() &&
            (std::memcmp(held.data(), text.data(), text.size()) == 0 ||
             CompareOrigin(held, text) == 0)) {
            return slot;
        }
    }
}

bool DistinctTexts::Insert(std::string_view text, std::uint64_t hash) {
    Slot& slot = Find(text, hash);
    if (slot.index_plus_one != 0) return false;
    texts_.push_back(arena_.Store(text));
    hashes_.push_back(hash);
    // Storing index plus one leaves 0 meaning free: the first text gets 1.
    slot = {static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(hash >> 32)};
    return true;
}

void DistinctTexts::AddAllRanked(DistinctTexts&& other, std::uint32_t rank) {
    // Taking the other object's vectors, table and arena whole avoids hashing or copying anything.
    if (texts_.empty()) {  // the first: taken over as it is
        texts_ = std::move(other.texts_);
        hashes_ = std::move(other.hashes_);
        slots_ = std::move(other.slots_);
        arena_ = std::move(other.arena_);
        ranks_.assign(texts_.size(), rank);
        other.Clear();
        return;
    }
    // Room for all of other's texts, even though many may already be held.
    MakeRoom(other.texts_.size());
    const std::size_t mask = slots_.size() - 1;
    // Ahead of the look-ups, in steps: the slots, then the entries of the texts they name,
    // then those texts (most of another file's texts are held already and compared).
    constexpr std::size_t kSlotsAhead = 24;
    constexpr std::size_t kEntriesAhead = 16;
    constexpr std::size_t kTextsAhead = 8;
    const std::size_t count = other.texts_.size();
    const auto held_at = [&](std::size_t j) {
        return slots_[static_cast<std::size_t>(other.hashes_[j]) & mask].index_plus_one;
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kSlotsAhead < count) {
            __builtin_prefetch(
                &slots_[static_cast<std::size_t>(other.hashes_[i + kSlotsAhead]) & mask]);
        }
        if (i + kEntriesAhead < count) {
            if (const std::uint32_t held = held_at(i + kEntriesAhead); held != 0) {
                __builtin_prefetch(&texts_[held - 1]);
            }
        }
        if (i + kTextsAhead < count) {
            if (const std::uint32_t held = held_at(i + kTextsAhead); held != 0) {
                __builtin_prefetch(texts_[held - 1]);
            }
        }
        const std::string_view text = TextArena::View(other.texts_[i]);
        const std::uint64_t hash = other.hashes_[i];
        Slot& slot = Find(text, hash);
        if (slot.index_plus_one == 0) {
            texts_.push_back(arena_.Store(text));
            hashes_.push_back(hash);
            ranks_.push_back(rank);
            slot = {static_cast<std::uint32_t>(texts_.size()),
                    static_cast<std::uint32_t>(hash >> 32)};
        } else if (const std::size_t held = slot.index_plus_one - 1; rank < ranks_[held]) {
            // Equal texts are equally long: the earlier file's letter case takes the place.
            arena_.Overwrite(texts_[held], text);
            // The hash and slot stay valid, since the new bytes are equal in origin order.
            ranks_[held] = rank;
        }
    }
    other.Clear();
}

void DistinctTexts::Rehash(std::size_t size) {
    // Every text is distinct, so entries are placed by hash alone, with no text compare. size must
    // be a power of two for the mask.
    LargeVector<Slot> slots(size, Slot{0, 0});
    const std::size_t mask = size - 1;
    for (std::size_t index = 0; index < texts_.size(); ++index) {
        const std::uint64_t hash = hashes_[index];
        std::size_t i = static_cast<std::size_t>(hash) & mask;
        while (slots[i].index_plus_one != 0) i = (i + 1) & mask;
        slots[i] = {static_cast<std::uint32_t>(index + 1), static_cast<std::uint32_t>(hash >> 32)};
    }
    slots_.swap(slots);
}

void DistinctTexts::AddAll(const DistinctTexts& other) {
    // Each text goes through Add, so it is hashed again and the table may grow per text.
    for (const TextArena::Text text : other.texts_) Add(TextArena::View(text));
}

StringList DistinctTexts::TakeSorted() {
    // The table and hashes are released before the second arena is filled, so they are not held
    // alongside it.
    slots_.clear();
    slots_.shrink_to_fit();
    hashes_.clear();
    hashes_.shrink_to_fit();
    TextVector sorted = std::move(texts_);
    texts_.clear();
    ranks_.clear();
    ranks_.shrink_to_fit();
    SortInOriginOrder(sorted);  // no two are equal
    // The texts' bytes are copied in their new order, so that the merge with the origin
    // list reads them one after the other instead of all over the arena.
    TextArena arena;
    for (TextArena::Text& text : sorted) text = arena.Store(TextArena::View(text));
    // The old arena is cleared only after every text has been copied out of it.
    arena_.Clear();
    StringList list;
    list.SetDuplicates(StringList::Duplicates::kIgnore);
    list.SetSorted(true);
    list.AdoptAscending(std::move(sorted), std::move(arena));
    return list;
}

void DistinctTexts::Clear() {
    arena_.Clear();
    texts_.clear();
    // shrink_to_fit hands the memory back, not just the contents.
    texts_.shrink_to_fit();
    hashes_.clear();
    hashes_.shrink_to_fit();
    ranks_.clear();
    ranks_.shrink_to_fit();
    slots_.clear();
    slots_.shrink_to_fit();
}

}  // namespace quarnel
