/*
 * Folds code page 437 bytes for case-blind search through a 256-entry table built at compile time,
 * and holds an origin file's texts for searching. Each text is stored in one buffer followed by a
 * line feed, with a folded copy of equal length, so one starts_ vector gives the offsets into
 * both. Load and Assign fill the buffer through Add and then fold it all at once. Containing runs
 * memmem over the folded copy and maps each hit back to its text through starts_, while MarkEqual
 * and MarkExcluded give one mark per text.
 */
#include "engine/origin_texts.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <unordered_set>

#include "engine/line_reader.h"
#include "engine/read_buffer.h"

namespace quarnel {

namespace {

constexpr std::array<unsigned char, 256> MakeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (std::size_t byte = 0; byte < 256; ++byte) table[byte] = static_cast<unsigned char>(byte);
    // Only ASCII letters shift by 32; for example 'A' (65) becomes 'a' (97).
    for (unsigned char c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<unsigned char>(c + 32);
    // Upper case to lower case, both in code page 437.
    constexpr unsigned char kPairs[][2] = {
        {0x80, 0x87},  // Ç ç
        {0x9A, 0x81},  // Ü ü
        {0x90, 0x82},  // É é
        {0x8E, 0x84},  // Ä ä
        {0x8F, 0x86},  // Å å
        {0x92, 0x91},  // Æ æ
        {0x99, 0x94},  // Ö ö
        {0xA5, 0xA4},  // Ñ ñ
        {0xE4, 0xE5},  // Σ σ
        {0xE8, 0xED},  // Φ φ
    };
    // Only the upper-case byte is overwritten; the lower-case byte still maps to itself, so both
    // fold to the same value.
    for (const auto& pair : kPairs) table[pair[0]] = pair[1];
    return table;
}

constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

}  // namespace

unsigned char FoldForSearch(unsigned char byte) { return kFold[byte]; }

std::string FoldedForSearch(std::string_view bytes) {
    std::string folded(bytes);
    for (char& c : folded) c = static_cast<char>(kFold[static_cast<unsigned char>(c)]);
    return folded;
}

void OriginTexts::Add(std::string_view text) {
    raw_.append(text);
    raw_.push_back('\n');
    // starts_ gets the offset just past the line feed; Add("ab") on an empty store gives raw_
    // "ab\n" and starts_ {0, 3}, so text 0 is [0, 2).
    starts_.push_back(raw_.size());
}

std::optional<FileError> OriginTexts::Load(const std::string& path) {
    raw_.clear();
    folded_.clear();
    // Reset to a single 0, which makes Count() zero and keeps the starts_ invariant.
    starts_.assign(1, 0);
    FileByteSource source;
    if (std::optional<FileError> error = source.Open(path)) {
        struct stat st {};
        // lstat is used so that only a path with no entry at all counts as missing; a link that
        // leads nowhere still returns the open error.
        if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
        return error;
    }
    // The extra byte covers the line feed Add appends to a last line that has none in the file.
    raw_.reserve(static_cast<std::size_t>(source.Size()) + 1);
    LineViews reader(source);
    std::string_view line;
    while (reader.Next(&line)) Add(line);
    // The line feeds between the texts fold to themselves.
    folded_ = FoldedForSearch(raw_);
    // The texts read before a failure are already folded, so they stay searchable.
    if (reader.Failed()) return FileError{path, reader.Error()};
    return std::nullopt;
}

void OriginTexts::Assign(const std::vector<std::string>& texts) {
    raw_.clear();
    folded_.clear();
    starts_.assign(1, 0);
    for (const std::string& text : texts) Add(text);
    folded_ = FoldedForSearch(raw_);
}

std::vector<std::uint32_t> OriginTexts::Search(const std::string& haystack,
                                               std::string_view needle) const {
    std::vector<std::uint32_t> found;
    // No text holds a line feed: such a needle would match across two.
    if (needle.find('\n') != std::string_view::npos) return found;
    if (needle.empty()) {
        found.resize(Count());
        // An empty needle returns every index in order.
        for (std::size_t i = 0; i < found.size(); ++i) found[i] = static_cast<std::uint32_t>(i);
        return found;
    }
    const char* const begin = haystack.data();
    std::size_t position = 0;
    std::size_t text = 0;
    while (position < haystack.size()) {
        const void* hit =
            memmem(begin + position, haystack.size() - position, needle.data(), needle.size());
        if (hit == nullptr) break;
        const auto offset = static_cast<std::size_t>(static_cast<const char*>(hit) - begin);
        while (starts_[text + 1] <= offset) ++text;
        found.push_back(static_cast<std::uint32_t>(text));
        position = starts_[text + 1];
    }
    return found;
}

std::vector<std::uint32_t> OriginTexts::Containing(std::string_view needle) const {
    // Both sides are folded, so letter case is ignored on each.
    return Search(folded_, FoldedForSearch(needle));
}

std::vector<char> OriginTexts::MarkExcluded(const ExclusionMatcher& matcher) const {
    std::vector<char> marks(Count(), 0);
    if (matcher.Empty()) return marks;
    // In chunks, so the views cost a few pages whatever the number of texts.
    constexpr std::size_t kChunk = 4096;
    std::vector<std::string_view> views(kChunk);
    for (std::size_t begin = 0; begin < Count(); begin += kChunk) {
        const std::size_t n = std::min(kChunk, Count() - begin);
        for (std::size_t i = 0; i < n; ++i) views[i] = (*this)[begin + i];
        // The views buffer is reused for each chunk, and the marks are written from offset begin.
        matcher.MarkEach(views.data(), n, marks.data() + begin);
    }
    return marks;
}

std::vector<char> OriginTexts::MarkEqual(const std::vector<std::string>& texts) const {
    std::vector<char> marks(Count(), 0);
    if (texts.empty()) return marks;
    // Duplicate entries in texts collapse into one key.
    const std::unordered_set<std::string_view> wanted(texts.begin(), texts.end());
    for (std::size_t i = 0; i < Count(); ++i) marks[i] = wanted.contains((*this)[i]) ? 1 : 0;
    return marks;
}

}  // namespace quarnel
