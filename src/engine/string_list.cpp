#include "engine/string_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#include "engine/line_reader.h"
#include "platform/atomic_file.h"

namespace quarnel {

namespace {

// Only A-Z fold; the bytes of the code page above 127 compare as they are.
inline unsigned char Fold(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return static_cast<unsigned char>(byte - 'A') < 26 ? static_cast<unsigned char>(byte + 32)
                                                       : byte;
}

// Below this share of new texts, AddAll inserts in place instead of merging into a new list.
constexpr std::size_t kFewNewFactor = 8;

bool OriginLess(const std::string& a, const std::string& b) { return CompareOrigin(a, b) < 0; }

// The texts' bytes lie scattered on the heap: a pass in list order fetches them this many
// entries ahead, so the comparisons do not wait on memory.
constexpr std::size_t kPrefetchAhead = 16;

void PrefetchAhead(const std::vector<std::string>& texts, std::size_t index) {
    if (index + kPrefetchAhead < texts.size()) {
        __builtin_prefetch(texts[index + kPrefetchAhead].data());
    }
}

}  // namespace

int CompareOrigin(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    // Equal words are passed over eight bytes at a time; the first differing word is then
    // compared byte by byte with A-Z folded.
    while (i + 8 <= common) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) break;
        i += 8;
    }
    for (; i < common; ++i) {
        if (a[i] == b[i]) continue;
        const unsigned char x = Fold(a[i]);
        const unsigned char y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

void StringList::SetSorted(bool sorted) {
    if (sorted && !sorted_) Sort();
    sorted_ = sorted;
}

bool StringList::Add(std::string text) {
    if (!sorted_) {
        items_.push_back(std::move(text));
        return true;
    }
    auto place = std::upper_bound(items_.begin(), items_.end(), text, OriginLess);
    if (duplicates_ == Duplicates::kIgnore && place != items_.begin() &&
        CompareOrigin(*std::prev(place), text) == 0) {
        return false;
    }
    items_.insert(place, std::move(text));
    return true;
}

std::size_t StringList::AddAll(std::vector<std::string>&& texts) {
    const std::size_t before = items_.size();
    if (!sorted_) {
        if (items_.empty()) {
            items_.swap(texts);
        } else {
            items_.insert(items_.end(), std::make_move_iterator(texts.begin()),
                          std::make_move_iterator(texts.end()));
        }
        texts.clear();
        return items_.size() - before;
    }

    // Adding one by one keeps the first of equal texts (duplicates ignored) or puts a later
    // one after the earlier ones (accepted): a stable sort, then the first of each run of
    // equals. Texts that arrive in order, as from a stored origin file, need no sort.
    const bool ignore = duplicates_ == Duplicates::kIgnore;
    bool in_order = true;
    for (std::size_t i = 1; i < texts.size() && in_order; ++i) {
        PrefetchAhead(texts, i);
        const int order = CompareOrigin(texts[i - 1], texts[i]);
        in_order = order < 0 || (order == 0 && !ignore);
    }
    if (!in_order) {
        std::stable_sort(texts.begin(), texts.end(), OriginLess);
        if (ignore) {
            texts.erase(std::unique(texts.begin(), texts.end(),
                                    [](const std::string& a, const std::string& b) {
                                        return CompareOrigin(a, b) == 0;
                                    }),
                        texts.end());
        }
    }

    if (items_.empty()) {
        items_.swap(texts);
        texts.clear();
        return items_.size();
    }
    if (texts.empty()) return 0;
    if (CompareOrigin(items_.back(), texts.front()) < 0) {
        items_.insert(items_.end(), std::make_move_iterator(texts.begin()),
                      std::make_move_iterator(texts.end()));
        texts.clear();
        return items_.size() - before;
    }

    // A few texts into many entries (a run's new origins into the stored ones): look each
    // up, then move the entries back in place, so the large list is neither copied nor
    // allocated anew while its spare capacity lasts.
    if (texts.size() * kFewNewFactor < items_.size()) {
        std::vector<std::size_t> places;
        std::size_t kept = 0;
        auto from = items_.begin();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::string& text = texts[i];
            from = ignore ? std::lower_bound(from, items_.end(), text, OriginLess)
                          : std::upper_bound(from, items_.end(), text, OriginLess);
            if (ignore && from != items_.end() && CompareOrigin(*from, text) == 0) continue;
            places.push_back(static_cast<std::size_t>(from - items_.begin()));
            if (kept != i) texts[kept] = std::move(texts[i]);
            ++kept;
        }
        if (kept == 0) {
            texts.clear();
            return 0;
        }
        std::size_t read = items_.size();
        items_.resize(items_.size() + kept);
        std::size_t write = items_.size();
        for (std::size_t j = kept; j-- > 0;) {
            while (read > places[j]) items_[--write] = std::move(items_[--read]);
            items_[--write] = std::move(texts[j]);
        }
        texts.clear();
        return kept;
    }

    // One pass over both; on equality the entry already present comes first, and with
    // duplicates ignored the new text is dropped.
    std::vector<std::string> merged;
    merged.reserve(items_.size() + texts.size());
    std::size_t old_index = 0;
    std::size_t new_index = 0;
    while (old_index < items_.size() && new_index < texts.size()) {
        PrefetchAhead(items_, old_index);
        PrefetchAhead(texts, new_index);
        const int order = CompareOrigin(items_[old_index], texts[new_index]);
        if (order <= 0) {
            if (order == 0 && ignore) ++new_index;
            merged.push_back(std::move(items_[old_index++]));
        } else {
            merged.push_back(std::move(texts[new_index++]));
        }
    }
    for (; old_index < items_.size(); ++old_index) merged.push_back(std::move(items_[old_index]));
    for (; new_index < texts.size(); ++new_index) merged.push_back(std::move(texts[new_index]));
    items_.swap(merged);
    texts.clear();
    return items_.size() - before;
}

bool StringList::Find(std::string_view text, std::size_t* index) const {
    if (sorted_) {
        const auto place = std::lower_bound(items_.begin(), items_.end(), text,
                                            [](const std::string& entry, std::string_view t) {
                                                return CompareOrigin(entry, t) < 0;
                                            });
        *index = static_cast<std::size_t>(place - items_.begin());
        return place != items_.end() && CompareOrigin(*place, text) == 0;
    }
    const auto place = std::find(items_.begin(), items_.end(), text);
    *index = static_cast<std::size_t>(place - items_.begin());
    return place != items_.end();
}

void StringList::Delete(std::size_t index) {
    if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void StringList::Sort() {
    // A list that is in order already (the usual case for a loaded origin file) costs one
    // linear pass.
    if (std::is_sorted(items_.begin(), items_.end(), OriginLess)) return;
    std::stable_sort(items_.begin(), items_.end(), OriginLess);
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
        for (const std::string& item : items_) {
            writer.Write(item);
            writer.Write("\r\n");
        }
        error = writer.Commit();
    }
    return error ? platform::FileAndReason(*error) : std::string();
}

}  // namespace quarnel
