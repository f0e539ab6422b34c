#include "engine/string_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "engine/line_reader.h"
#include "platform/atomic_file.h"

namespace quarnel {

namespace {

// Below this share of new texts, adding inserts in place instead of merging into a new list.
constexpr std::size_t kFewNewFactor = 8;

}  // namespace

namespace {

// -1, 0 or 1 as the folded bytes of two words of text compare (memory order).
int CompareWords(std::uint64_t x, std::uint64_t y) {
    if (x == y) return 0;
    x = __builtin_bswap64(FoldWord(x));
    y = __builtin_bswap64(FoldWord(y));
    if (x == y) return 0;
    return x < y ? -1 : 1;
}

}  // namespace

int CompareOrigin(std::string_view a, std::string_view b) {
    // Eight bytes at a time, A-Z folded all at once; the last few bytes of the shorter text
    // as one word padded alike on both sides.
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 8 <= common; i += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (const int order = CompareWords(x, y); order != 0) return order;
    }
    if (i < common) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a.data() + i, common - i);
        std::memcpy(&y, b.data() + i, common - i);
        if (const int order = CompareWords(x, y); order != 0) return order;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {

// The first sixteen bytes of a text, A-Z folded, as two numbers that order as the bytes do
// (a shorter text padded with zero bytes): a smaller key means a smaller text. Texts with
// equal keys are told apart by CompareOrigin.
struct Keyed {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    TextArena::Text text = nullptr;

    explicit Keyed(TextArena::Text t) : text(t) {
        const std::string_view view = TextArena::View(t);
        std::uint64_t words[2] = {0, 0};
        std::memcpy(words, view.data(), std::min<std::size_t>(view.size(), sizeof words));
        high = __builtin_bswap64(FoldWord(words[0]));
        low = __builtin_bswap64(FoldWord(words[1]));
    }
    Keyed() = default;
    bool SameKey(const Keyed& other) const { return high == other.high && low == other.low; }
};

bool KeyedLess(const Keyed& a, const Keyed& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return CompareOrigin(TextArena::View(a.text), TextArena::View(b.text)) < 0;
}

// Below this many texts a comparison sort beats the passes of the radix sort.
constexpr std::size_t kRadixFrom = std::size_t{1} << 15;
constexpr unsigned kDigitBits = 16;

// A stable sort of the keys, sixteen bits at a time from the last: eight passes over the
// texts whatever their number, and no look at their bytes. A pass whose digit is the same
// everywhere moves nothing and is left out.
void RadixSortKeys(LargeVector<Keyed>& keyed) {
    LargeVector<Keyed> other(keyed.size());
    std::vector<std::uint32_t> counts(std::size_t{1} << kDigitBits);
    for (unsigned pass = 0; pass < 128 / kDigitBits; ++pass) {
        const bool in_low = pass < 64 / kDigitBits;
        const unsigned shift = (pass * kDigitBits) % 64;
        const auto digit = [in_low, shift](const Keyed& k) {
            return static_cast<std::size_t>(((in_low ? k.low : k.high) >> shift) & 0xFFFF);
        };
        std::fill(counts.begin(), counts.end(), 0);
        for (const Keyed& k : keyed) ++counts[digit(k)];
        if (counts[digit(keyed.front())] == keyed.size()) continue;
        std::uint32_t sum = 0;
        for (std::uint32_t& count : counts) sum += std::exchange(count, sum);
        for (const Keyed& k : keyed) other[counts[digit(k)]++] = k;
        keyed.swap(other);
    }
}

}  // namespace

void SortInOriginOrder(TextVector& texts) {
    LargeVector<Keyed> keyed;
    keyed.reserve(texts.size());
    for (const TextArena::Text text : texts) keyed.emplace_back(text);
    if (keyed.size() < kRadixFrom) {
        std::stable_sort(keyed.begin(), keyed.end(), KeyedLess);
    } else {
        RadixSortKeys(keyed);
        // Texts that begin with the same sixteen bytes (folded) are ordered by the rest.
        for (std::size_t begin = 0; begin < keyed.size();) {
            std::size_t end = begin + 1;
            while (end < keyed.size() && keyed[end].SameKey(keyed[begin])) ++end;
            if (end - begin > 1) {
                std::stable_sort(keyed.begin() + static_cast<std::ptrdiff_t>(begin),
                                 keyed.begin() + static_cast<std::ptrdiff_t>(end), KeyedLess);
            }
            begin = end;
        }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = keyed[i].text;
}

void StringList::AdoptAscending(TextVector&& texts, TextArena&& arena) {
    items_ = std::move(texts);
    texts.clear();
    arena_ = std::move(arena);
    ascending_ = true;
}

void StringList::SetSorted(bool sorted) {
    if (sorted && !sorted_) Sort();
    sorted_ = sorted;
}

void StringList::Append(std::string_view text) {
    if (ascending_ && !items_.empty()) {
        ascending_ = CompareOrigin(TextArena::View(items_.back()), text) < 0;
    }
    items_.push_back(arena_.Store(text));
}

bool StringList::Add(std::string_view text) {
    if (!sorted_) {
        Append(text);
        return true;
    }
    auto place =
        std::upper_bound(items_.begin(), items_.end(), text, [](std::string_view t, Text entry) {
            return CompareOrigin(t, TextArena::View(entry)) < 0;
        });
    if (place != items_.begin() && CompareOrigin(TextArena::View(*std::prev(place)), text) == 0) {
        if (duplicates_ == Duplicates::kIgnore) return false;
        ascending_ = false;
    }
    items_.insert(place, arena_.Store(text));
    return true;
}

// Adding one by one keeps the first of equal texts (duplicates ignored) or puts a later one
// after the earlier ones (accepted): a stable sort, then the first of each run of equals,
// then one merge in which an entry already present comes before an equal new text (and
// with duplicates ignored drops it). Texts that arrive in order, as from a stored origin
// file, need no sort.
template <typename Texts, typename View, typename Store>
std::size_t StringList::AddSorted(Texts& texts, bool known_ascending, View view, Store store) {
    const std::size_t added = MergeSorted(texts, known_ascending, view, store);
    if (added > 0 && duplicates_ == Duplicates::kAccept) ascending_ = false;
    return added;
}

template <typename Texts, typename View, typename Store>
std::size_t StringList::MergeSorted(Texts& texts, bool known_ascending, View view, Store store) {
    using T = typename Texts::value_type;
    const auto less = [&view](const T& a, const T& b) {
        return CompareOrigin(view(a), view(b)) < 0;
    };
    const bool ignore = duplicates_ == Duplicates::kIgnore;
    bool in_order = true;
    for (std::size_t i = 1; i < texts.size() && in_order && !known_ascending; ++i) {
        const int order = CompareOrigin(view(texts[i - 1]), view(texts[i]));
        in_order = order < 0 || (order == 0 && !ignore);
    }
    if (!in_order) {
        std::stable_sort(texts.begin(), texts.end(), less);
        if (ignore) {
            texts.erase(std::unique(texts.begin(), texts.end(),
                                    [&view](const T& a, const T& b) {
                                        return CompareOrigin(view(a), view(b)) == 0;
                                    }),
                        texts.end());
        }
    }
    if (texts.empty()) return 0;

    const std::size_t before = items_.size();
    if constexpr (std::is_same_v<T, Text>) {
        if (items_.empty()) {  // entries of another list: taken as they are
            items_.swap(texts);
            return items_.size();
        }
    }
    if (items_.empty() || CompareOrigin(TextArena::View(items_.back()), view(texts.front())) < 0) {
        items_.reserve(before + texts.size());
        for (const T& text : texts) items_.push_back(store(text));
        return texts.size();
    }

    const auto entry_less = [](Text entry, std::string_view text) {
        return CompareOrigin(TextArena::View(entry), text) < 0;
    };
    const auto text_less = [](std::string_view text, Text entry) {
        return CompareOrigin(text, TextArena::View(entry)) < 0;
    };

    // A few texts into many entries (a run's new origins into the stored ones): look each
    // up, then move the entries back in place, so the large list is neither copied nor
    // allocated anew while its spare capacity lasts.
    if (texts.size() * kFewNewFactor < items_.size()) {
        std::vector<std::size_t> places;
        std::vector<Text> added;
        auto from = items_.begin();
        for (const T& text : texts) {
            const std::string_view v = view(text);
            from = ignore ? std::lower_bound(from, items_.end(), v, entry_less)
                          : std::upper_bound(from, items_.end(), v, text_less);
            if (ignore && from != items_.end() && CompareOrigin(TextArena::View(*from), v) == 0) {
                continue;
            }
            places.push_back(static_cast<std::size_t>(from - items_.begin()));
            added.push_back(store(text));
        }
        std::size_t read = items_.size();
        items_.resize(items_.size() + added.size());
        std::size_t write = items_.size();
        for (std::size_t j = added.size(); j-- > 0;) {
            while (read > places[j]) items_[--write] = items_[--read];
            items_[--write] = added[j];
        }
        return added.size();
    }

    // One pass over both.
    TextVector merged;
    merged.reserve(items_.size() + texts.size());
    std::size_t old_index = 0;
    std::size_t new_index = 0;
    while (old_index < items_.size() && new_index < texts.size()) {
        const int order = CompareOrigin(TextArena::View(items_[old_index]), view(texts[new_index]));
        if (order <= 0) {
            if (order == 0 && ignore) ++new_index;
            merged.push_back(items_[old_index++]);
        } else {
            merged.push_back(store(texts[new_index++]));
        }
    }
    for (; old_index < items_.size(); ++old_index) merged.push_back(items_[old_index]);
    for (; new_index < texts.size(); ++new_index) merged.push_back(store(texts[new_index]));
    items_.swap(merged);
    return items_.size() - before;
}

std::size_t StringList::AddAll(std::span<const std::string_view> texts) {
    if (!sorted_) {
        items_.reserve(items_.size() + texts.size());
        for (const std::string_view text : texts) Append(text);
        return texts.size();
    }
    std::vector<std::string_view> views(texts.begin(), texts.end());
    return AddSorted(
        views, false, [](std::string_view v) { return v; },
        [this](std::string_view v) { return arena_.Store(v); });
}

std::size_t StringList::AddAll(std::vector<std::string>&& texts) {
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    const std::size_t added = AddAll(std::span<const std::string_view>(views));
    texts.clear();
    return added;
}

std::size_t StringList::AddAll(StringList&& other) {
    if (&other == this) return 0;
    TextVector texts = std::move(other.items_);
    TextArena arena = std::move(other.arena_);
    const bool other_ascending = other.ascending_;
    other.Clear();
    std::size_t added = texts.size();
    if (!sorted_) {
        if (!texts.empty()) {
            ascending_ = ascending_ && other_ascending &&
                         (items_.empty() || CompareOrigin(TextArena::View(items_.back()),
                                                          TextArena::View(texts.front())) < 0);
        }
        if (items_.empty()) {
            items_.swap(texts);
        } else {
            items_.insert(items_.end(), texts.begin(), texts.end());
        }
    } else {
        added = AddSorted(
            texts, other_ascending, [](Text t) { return TextArena::View(t); },
            [](Text t) { return t; });
    }
    // The texts added point into the other list's bytes, which this list now owns.
    arena_.Absorb(std::move(arena));
    return added;
}

std::vector<std::string> StringList::Items() const {
    std::vector<std::string> items;
    items.reserve(items_.size());
    for (const Text text : items_) items.emplace_back(TextArena::View(text));
    return items;
}

bool StringList::Find(std::string_view text, std::size_t* index) const {
    if (sorted_) {
        const auto place = std::lower_bound(items_.begin(), items_.end(), text,
                                            [](Text entry, std::string_view t) {
                                                return CompareOrigin(TextArena::View(entry), t) < 0;
                                            });
        *index = static_cast<std::size_t>(place - items_.begin());
        return place != items_.end() && CompareOrigin(TextArena::View(*place), text) == 0;
    }
    const auto place = std::find_if(items_.begin(), items_.end(),
                                    [text](Text entry) { return TextArena::View(entry) == text; });
    *index = static_cast<std::size_t>(place - items_.begin());
    return place != items_.end();
}

void StringList::Delete(std::size_t index) {
    if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void StringList::Sort() {
    // Sorted mode keeps the entries in order at every step.
    if (sorted_ || ascending_) return;
    const auto less = [](Text a, Text b) {
        return CompareOrigin(TextArena::View(a), TextArena::View(b)) < 0;
    };
    // A list that is in order already costs one linear pass.
    if (std::is_sorted(items_.begin(), items_.end(), less)) return;
    SortInOriginOrder(items_);
}

void StringList::Clear() {
    items_.clear();
    items_.shrink_to_fit();
    arena_.Clear();
    ascending_ = true;
}

std::string StringList::LoadFromFile(const std::string& path) {
    std::vector<std::string> lines;
    const std::optional<platform::FileError> error = ReadAllLines(path, &lines);
    AddAll(std::move(lines));
    return error ? platform::FileAndReason(*error) : std::string();
}

std::string StringList::SaveToFile(const std::string& path) const {
    platform::AtomicFileWriter writer;
    std::optional<platform::FileError> error = writer.Open(path);
    if (!error) {
        for (const std::string_view item : *this) {
            writer.Write(item);
            writer.Write("\r\n");
        }
        error = writer.Commit();
    }
    return error ? platform::FileAndReason(*error) : std::string();
}

}  // namespace quarnel
