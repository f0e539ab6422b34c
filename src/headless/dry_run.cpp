#include "headless/dry_run.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/cp437.h"
#include "engine/line_reader.h"
#include "engine/read_buffer.h"

namespace quarnel {

namespace {

// The loading of the origin file compares a line by its first 79 bytes, A-Z taken as a-z.
constexpr std::size_t kStoredKeyLength = 79;

struct ExactKey {
    static std::size_t Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }
    static bool Equal(std::string_view a, std::string_view b) { return a == b; }
};

struct StoredKey {
    static char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
    static std::size_t Hash(std::string_view text) {
        char folded[kStoredKeyLength];
        const std::size_t length = std::min(text.size(), kStoredKeyLength);
        for (std::size_t i = 0; i < length; ++i) folded[i] = Fold(text[i]);
        return std::hash<std::string_view>{}(std::string_view(folded, length));
    }
    static bool Equal(std::string_view a, std::string_view b) {
        a = a.substr(0, kStoredKeyLength);
        b = b.substr(0, kStoredKeyLength);
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (Fold(a[i]) != Fold(b[i])) return false;
        }
        return true;
    }
};

// A set of positions in a list, each standing for its text's key: open addressing over
// slots at most half full, each a position and 32 bits of its key's hash, so that a probe
// looks at a text only when the hash bits agree. A million texts cost 16 MB, not a copy of
// each.
template <typename Key>
class PositionSet {
public:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

    PositionSet(const StringList& list, std::size_t expected) : list_(list) {
        std::size_t slots = 16;
        while (slots < 2 * expected) slots *= 2;
        slots_.assign(slots, Slot{kNone, 0});
    }

    // The position of the first text added with the key of text; kNone when there is none.
    std::uint32_t Find(std::string_view text) const {
        const std::uint64_t hash = Key::Hash(text);
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        for (std::size_t slot = hash & Mask();; slot = (slot + 1) & Mask()) {
            const Slot& s = slots_[slot];
            if (s.position == kNone) return kNone;
            if (s.tag == tag && Key::Equal(list_[s.position], text)) return s.position;
        }
    }

    // Adds position unless a text with its key is in already; returns the position that
    // stands for the key then.
    std::uint32_t Insert(std::uint32_t position) {
        const std::string_view text = list_[position];
        const std::uint64_t hash = Key::Hash(text);
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        for (std::size_t slot = hash & Mask();; slot = (slot + 1) & Mask()) {
            Slot& s = slots_[slot];
            if (s.position == kNone) {
                s = Slot{position, tag};
                return position;
            }
            if (s.tag == tag && Key::Equal(list_[s.position], text)) return s.position;
        }
    }

private:
    struct Slot {
        std::uint32_t position;
        std::uint32_t tag;
    };
    std::size_t Mask() const { return slots_.size() - 1; }

    const StringList& list_;
    std::vector<Slot> slots_;
};

// Positions count in 32 bits; no list of 4 billion origins gets loaded in the first place.
std::uint32_t Position(std::size_t index) { return static_cast<std::uint32_t>(index); }

void PutLine(Output& out, std::string_view mark, std::string_view text) {
    out.Put(mark);
    out.Put(Cp437ToUtf8(text));
    out.Put("\n");
}

std::string_view KeyPart(std::string_view text) { return text.substr(0, kStoredKeyLength); }

// Each key strictly above the one before, in the origin order: no two texts share a key.
bool KeysAscending(const StringList& texts) {
    for (std::size_t i = 1; i < texts.Count(); ++i) {
        if (CompareOrigin(KeyPart(texts[i - 1]), KeyPart(texts[i])) >= 0) return false;
    }
    return true;
}

// The lines of a file as the line reader gives them; none when it cannot be read whole.
StringList ReadStoredLines(const std::string& origin_file) {
    StringList lines;
    FileByteSource source;
    if (source.Open(origin_file)) return lines;
    LineViews reader(source);
    std::string_view line;
    while (reader.Next(&line)) lines.Add(line);
    if (reader.Failed()) lines.Clear();
    return lines;
}

// The way for an origin file whose keys are strictly ascending, with texts whose keys are
// too. No two stored lines then share a key, nor two texts, and a line and a text of the
// same key are one unless they differ in letter case or past the key: a text is new unless
// a stored line is that very text, and a stored line goes unless a text is that very line.
// Nothing is merged. One pass merges the two; false (nothing put) when the file turns out to
// be another one, or cannot be read whole.
bool PutAscendingChanges(const StringList& texts, const std::string& origin_file, Output& out) {
    FileByteSource source;
    if (source.Open(origin_file)) return false;
    LineViews reader(source);
    std::vector<bool> kept(texts.Count(), false);
    StringList going;  // the stored lines no text keeps, in their order
    std::string last_key;
    bool first = true;
    std::size_t text = 0;
    std::string_view line;
    while (reader.Next(&line)) {
        const std::string_view key = KeyPart(line);
        if (!first && CompareOrigin(last_key, key) >= 0) return false;
        first = false;
        last_key.assign(key);
        while (text < texts.Count() && CompareOrigin(KeyPart(texts[text]), key) < 0) ++text;
        if (text < texts.Count() && texts[text] == line) {
            kept[text] = true;
        } else {
            going.Add(line);
        }
    }
    if (reader.Failed()) return false;
    for (std::size_t i = 0; i < texts.Count(); ++i) {
        if (!kept[i]) PutLine(out, "+ ", texts[i]);
    }
    for (const std::string_view gone : going) PutLine(out, "- ", gone);
    return true;
}

// The way for any other origin file (written by hand or by another tool: lines out of order,
// copies, variants in letter case, lines past the key).
void PutAnyChanges(const StringList& texts, const StringList& stored, Output& out) {
    // Texts and lines stand for their first equal text: each text's, and each stored line's
    // (kNone: no text is that very line).
    std::vector<std::uint32_t> first_text(texts.Count());
    std::vector<std::uint32_t> same_text(stored.Count());
    std::vector<bool> stored_as_is(texts.Count(), false);  // of the first texts
    {
        PositionSet<ExactKey> new_texts(texts, texts.Count());
        for (std::size_t i = 0; i < texts.Count(); ++i) {
            first_text[i] = new_texts.Insert(Position(i));
        }
        for (std::size_t i = 0; i < stored.Count(); ++i) {
            same_text[i] = new_texts.Find(stored[i]);
            if (same_text[i] != new_texts.kNone) stored_as_is[same_text[i]] = true;
        }
    }
    for (std::size_t i = 0; i < texts.Count(); ++i) {
        if (!stored_as_is[first_text[i]]) PutLine(out, "+ ", texts[i]);
    }

    // The keys whose loaded line the new file keeps as it is stored; made when a line that
    // no text keeps asks for it.
    std::optional<PositionSet<StoredKey>> kept_keys;
    std::vector<bool> matched(texts.Count(), false);  // texts of the new file matched to a line
    // The keys whose one counted line is told; made with kept_keys.
    std::optional<PositionSet<StoredKey>> counted_keys;
    std::vector<std::uint32_t> merged;
    for (std::size_t i = 0; i < stored.Count(); ++i) {
        if (const std::uint32_t text = same_text[i];
            text != PositionSet<ExactKey>::kNone && !matched[text]) {
            matched[text] = true;
            continue;
        }
        if (!kept_keys) {
            kept_keys.emplace(texts, texts.Count());
            for (std::size_t t = 0; t < texts.Count(); ++t) {
                if (stored_as_is[t]) kept_keys->Insert(Position(t));
            }
            counted_keys.emplace(stored, stored.Count());
        }
        if (kept_keys->Find(stored[i]) == kept_keys->kNone &&
            counted_keys->Insert(Position(i)) == Position(i)) {
            PutLine(out, "- ", stored[i]);
        } else {
            merged.push_back(Position(i));
        }
    }
    if (merged.empty()) return;
    out.Put(std::string(kDryRunMergedHead) + "\n");
    for (const std::uint32_t line : merged) PutLine(out, "- ", stored[line]);
}

}  // namespace

void PutDryRunChanges(const StringList& texts, const std::string& origin_file, Output& out) {
    if (KeysAscending(texts) && PutAscendingChanges(texts, origin_file, out)) return;
    PutAnyChanges(texts, ReadStoredLines(origin_file), out);
}

}  // namespace quarnel
