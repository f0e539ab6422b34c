#include "engine/run_changes.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>

#include "engine/cp437.h"
#include "engine/exclusion_matcher.h"
#include "engine/line_reader.h"
#include "engine/read_buffer.h"

namespace quarnel {

namespace {

// The loading of the origin file compares a line by its first 79 bytes, A-Z taken as a-z.
constexpr std::size_t kStoredKeyLength = 79;

std::string_view KeyPart(std::string_view text) { return text.substr(0, kStoredKeyLength); }

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct ExactKey {
    static std::size_t Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }
    static bool Equal(std::string_view a, std::string_view b) { return a == b; }
};

struct StoredKey {
    static std::size_t Hash(std::string_view text) {
        char folded[kStoredKeyLength];
        const std::size_t length = std::min(text.size(), kStoredKeyLength);
        for (std::size_t i = 0; i < length; ++i) folded[i] = Fold(text[i]);
        return std::hash<std::string_view>{}(std::string_view(folded, length));
    }
    static bool Equal(std::string_view a, std::string_view b) {
        a = KeyPart(a);
        b = KeyPart(b);
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (Fold(a[i]) != Fold(b[i])) return false;
        }
        return true;
    }
};

// Positions in a list, each standing for its text's key: open addressing over 32-bit slots
// at most half full, so a million texts cost 8 MB, not a copy of each.
template <typename Key>
class PositionSet {
public:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

    PositionSet(const StringList& list, std::size_t expected) : list_(list) {
        std::size_t slots = 16;
        while (slots < 2 * expected) slots *= 2;
        slots_.assign(slots, kNone);
    }

    // The first position added with the key of text; kNone when there is none.
    std::uint32_t Find(std::string_view text) const {
        for (std::size_t slot = Start(text);; slot = (slot + 1) & Mask()) {
            const std::uint32_t position = slots_[slot];
            if (position == kNone || Key::Equal(list_[position], text)) return position;
        }
    }

    // Adds position unless its key is in already; returns the position that stands for it.
    std::uint32_t Insert(std::uint32_t position) {
        const std::string_view text = list_[position];
        for (std::size_t slot = Start(text);; slot = (slot + 1) & Mask()) {
            const std::uint32_t found = slots_[slot];
            if (found == kNone) {
                slots_[slot] = position;
                return position;
            }
            if (Key::Equal(list_[found], text)) return found;
        }
    }

private:
    std::size_t Mask() const { return slots_.size() - 1; }
    std::size_t Start(std::string_view text) const { return Key::Hash(text) & Mask(); }

    const StringList& list_;
    std::vector<std::uint32_t> slots_;
};

// Positions count in 32 bits; no list of 4 billion origins gets loaded in the first place.
std::uint32_t Position(std::size_t index) { return static_cast<std::uint32_t>(index); }

// The rules, matched only when a line turns out to be excluded (most runs remove few).
class RuleFinder {
public:
    explicit RuleFinder(std::span<const ExclusionEntry> rules) : rules_(rules) {}
    const ExclusionEntry* For(std::string_view line) {
        if (!matcher_) matcher_ = std::make_unique<ExclusionMatcher>(rules_);
        const std::size_t index = matcher_->RuleFor(KeyPart(line));
        return index == ExclusionMatcher::kNone ? nullptr : &rules_[index];
    }

private:
    std::span<const ExclusionEntry> rules_;
    std::unique_ptr<ExclusionMatcher> matcher_;
};

// Each key strictly above the one before, in the origin order: no two texts share a key.
bool KeysAscending(const StringList& texts) {
    for (std::size_t i = 1; i < texts.Count(); ++i) {
        if (CompareOrigin(KeyPart(texts[i - 1]), KeyPart(texts[i])) >= 0) return false;
    }
    return true;
}

enum class Stored { kRead, kMissing, kFailed };

// Opens the origin file: kMissing when there is none.
Stored Open(FileByteSource& source, const std::string& origin_file) {
    if (!source.Open(origin_file)) return Stored::kRead;
    std::error_code ec;
    return std::filesystem::exists(origin_file, ec) || ec ? Stored::kFailed : Stored::kMissing;
}

// A line going, as the one-pass way finds it: its position among the lines going, and the
// text of the same key when the new file holds one.
struct Going {
    std::uint32_t line;
    std::uint32_t into;  // PositionSet<>::kNone when no text has the line's key
};

// The way for an origin file whose keys are strictly ascending, with texts whose keys are
// too. No two stored lines then share a key, nor two texts, and a line and a text of the same
// key are one unless the line was longer than a key: a text is new unless a stored line is
// that very text, and a stored line goes unless a text is that very line. Nothing repeats.
// Returns kFailed (nothing told) when the file turns out to be another one, or cannot be
// read whole.
Stored TellAscendingChanges(const StringList& texts, const std::string& origin_file,
                            RuleFinder& rules, ChangeSink& sink) {
    FileByteSource source;
    if (const Stored opened = Open(source, origin_file); opened != Stored::kRead) {
        if (opened == Stored::kMissing) {
            for (const std::string_view text : texts) sink.Added(text);
        }
        return opened;
    }
    LineViews reader(source);
    std::vector<bool> kept(texts.Count(), false);
    StringList going_lines;  // the stored lines no text keeps, in their order
    std::vector<Going> going;
    std::string last_key;
    bool first = true;
    std::size_t text = 0;
    std::string_view line;
    while (reader.Next(&line)) {
        const std::string_view key = KeyPart(line);
        if (!first && CompareOrigin(last_key, key) >= 0) return Stored::kFailed;
        first = false;
        last_key.assign(key);
        while (text < texts.Count() && CompareOrigin(KeyPart(texts[text]), key) < 0) ++text;
        const bool same_key = text < texts.Count() && CompareOrigin(KeyPart(texts[text]), key) == 0;
        if (same_key && texts[text] == line) {
            kept[text] = true;
            continue;
        }
        going.push_back({Position(going_lines.Count()),
                         same_key ? Position(text) : PositionSet<ExactKey>::kNone});
        going_lines.Add(line);
    }
    if (reader.Failed()) return Stored::kFailed;
    for (std::size_t i = 0; i < texts.Count(); ++i) {
        if (!kept[i]) sink.Added(texts[i]);
    }
    for (const Going& g : going) {
        RemovedLineView removed;
        removed.text = going_lines[g.line];
        if (g.into != PositionSet<ExactKey>::kNone) {
            removed.cause = RemovalCause::kMerged;
            removed.into = texts[g.into];
        } else {
            removed.rule = rules.For(removed.text);
        }
        sink.Removed(removed);
    }
    return Stored::kRead;
}

// The lines of the origin file as the line reader gives them.
Stored ReadStoredLines(const std::string& origin_file, StringList* lines) {
    FileByteSource source;
    if (const Stored opened = Open(source, origin_file); opened != Stored::kRead) return opened;
    LineViews reader(source);
    std::string_view line;
    while (reader.Next(&line)) lines->Add(line);
    return reader.Failed() ? Stored::kFailed : Stored::kRead;
}

// The way for any other origin file (written by hand or by another tool: lines out of order,
// copies, variants in letter case, lines past the key). The loading of the origin file keeps
// one line of each key; the count starts from those. So of the lines a key loses, the first
// counts (unless the new file keeps a line of that key as it is stored), and the others
// merely repeated it.
void TellAnyChanges(const StringList& texts, const StringList& stored, RuleFinder& rules,
                    ChangeSink& sink) {
    constexpr std::uint32_t kNone = PositionSet<ExactKey>::kNone;
    // The keys whose loaded line the new file keeps as it is stored.
    PositionSet<StoredKey> kept_keys(texts, texts.Count());
    {
        PositionSet<ExactKey> stored_lines(stored, stored.Count());
        for (std::size_t i = 0; i < stored.Count(); ++i) stored_lines.Insert(Position(i));
        for (std::size_t i = 0; i < texts.Count(); ++i) {
            if (stored_lines.Find(texts[i]) != kNone) {
                kept_keys.Insert(Position(i));
            } else {
                sink.Added(texts[i]);
            }
        }
    }
    PositionSet<ExactKey> new_texts(texts, texts.Count());
    PositionSet<StoredKey> text_keys(texts, texts.Count());
    for (std::size_t i = 0; i < texts.Count(); ++i) {
        new_texts.Insert(Position(i));
        text_keys.Insert(Position(i));
    }
    std::vector<bool> matched(texts.Count(), false);  // texts of the new file matched to a line
    // The keys whose one counted line is told.
    PositionSet<StoredKey> counted_keys(stored, stored.Count());
    std::vector<std::uint32_t> repeated;
    for (std::size_t i = 0; i < stored.Count(); ++i) {
        const std::string_view line = stored[i];
        if (const std::uint32_t text = new_texts.Find(line); text != kNone && !matched[text]) {
            matched[text] = true;
            continue;
        }
        if (kept_keys.Find(line) == kNone && counted_keys.Insert(Position(i)) == Position(i)) {
            RemovedLineView removed;
            removed.text = line;
            if (const std::uint32_t into = text_keys.Find(line); into != kNone) {
                removed.cause = RemovalCause::kMerged;
                removed.into = texts[into];
            } else {
                removed.rule = rules.For(line);
            }
            sink.Removed(removed);
        } else {
            repeated.push_back(Position(i));
        }
    }
    for (const std::uint32_t i : repeated) {
        RemovedLineView removed;
        removed.text = stored[i];
        removed.cause = RemovalCause::kMerged;
        removed.repeated = true;
        const std::uint32_t kept = kept_keys.Find(stored[i]);
        removed.into = kept != kNone ? texts[kept] : stored[counted_keys.Find(stored[i])];
        sink.Removed(removed);
    }
}

// The bytes a text takes as a JSON string in UTF-8, with its quotes and a separator.
std::size_t JsonBytes(std::string_view text) {
    std::size_t bytes = 3;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) {
            bytes += 6;  // \u0000
        } else if (c == '"' || c == '\\') {
            bytes += 2;
        } else {
            const char16_t unicode = Cp437ToUnicode(byte);
            bytes += unicode < 0x80 ? 1 : unicode < 0x800 ? 2 : 3;
        }
    }
    return bytes;
}

// A removed line's object around its texts: its names, the cause and the rule's kind.
constexpr std::size_t kRemovedLineOverhead = 96;

}  // namespace

bool TellRunChanges(const StringList& texts, const std::string& origin_file,
                    std::span<const ExclusionEntry> rules, ChangeSink& sink) {
    RuleFinder finder(rules);
    if (KeysAscending(texts)) {
        const Stored told = TellAscendingChanges(texts, origin_file, finder, sink);
        if (told != Stored::kFailed) return true;
    }
    StringList stored;
    const Stored read = ReadStoredLines(origin_file, &stored);
    if (read == Stored::kFailed) return false;
    TellAnyChanges(texts, stored, finder, sink);
    return true;
}

void RunChangesCollector::Added(std::string_view text) {
    ++changes_.added;
    if (changes_.added_texts_omitted == 0 && Fits(JsonBytes(text), &added_bytes_)) {
        changes_.added_texts.emplace_back(text);
    } else {
        ++changes_.added_texts_omitted;
    }
}

void RunChangesCollector::Removed(const RemovedLineView& line) {
    ++(line.repeated ? changes_.repeated : changes_.removed);
    const std::size_t bytes = kRemovedLineOverhead + JsonBytes(line.text) +
                              (line.rule != nullptr ? JsonBytes(line.rule->text) : 0) +
                              JsonBytes(line.into);
    if (changes_.removed_lines_omitted == 0 && Fits(bytes, &removed_bytes_)) {
        RemovedLine kept{std::string(line.text), line.cause, std::nullopt, std::string(line.into),
                         line.repeated};
        if (line.rule != nullptr) kept.rule = *line.rule;
        changes_.removed_lines.push_back(std::move(kept));
    } else {
        ++changes_.removed_lines_omitted;
    }
}

}  // namespace quarnel
