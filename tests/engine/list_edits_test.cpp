#include "engine/list_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace quarnel {
namespace {

// An exclusion file's contents with the texts in the given order and one state byte each.
ExclusionFileContents Contents(const std::vector<ExclusionEntry>& entries) {
    ExclusionFileContents contents;
    for (const ExclusionEntry& entry : entries) {
        contents.texts.push_back(entry.text);
        contents.state_bytes.push_back(static_cast<char>(entry.state));
    }
    return contents;
}

// Texts in no order, many of them equal in the origin order (letter case aside, the same
// bytes twice), so that the order among equals shows.
std::vector<ExclusionEntry> Shuffled(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<ExclusionEntry> entries;
    for (std::size_t i = 0; i < n; ++i) {
        std::string text = "Spam " + std::to_string(random() % (n / 4 + 1));
        for (char& c : text) {
            if (random() % 2 != 0) c = static_cast<char>(std::toupper(c));
        }
        if (random() % 16 == 0) text += "\xE4";
        entries.push_back({text, static_cast<std::uint8_t>(random() % 5)});
    }
    std::shuffle(entries.begin(), entries.end(), random);
    return entries;
}

TEST(ExclusionEntriesOf, SortsAsInsertingOneAfterTheOtherDoes) {
    for (const std::size_t n : {0u, 1u, 2u, 17u, 3000u}) {
        const std::vector<ExclusionEntry> file = Shuffled(n, static_cast<unsigned>(n));
        std::vector<ExclusionEntry> one_by_one;
        for (const ExclusionEntry& entry : file) InsertExclusion(&one_by_one, entry);
        EXPECT_EQ(ExclusionEntriesOf(Contents(file)), one_by_one) << n;
    }
}

// The size that took a quarter of a minute when every line was inserted in turn, checked
// against a plain model instead of the slow way: A-Z folded byte by byte, then the bytes
// unsigned, equal texts in file order.
TEST(ExclusionEntriesOf, LoadsAHundredThousandUnorderedEntries) {
    const std::vector<ExclusionEntry> file = Shuffled(100000, 7);
    std::vector<std::pair<std::string, std::size_t>> model;
    for (std::size_t i = 0; i < file.size(); ++i) {
        std::string folded = file[i].text;
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        model.emplace_back(std::move(folded), i);
    }
    std::sort(model.begin(), model.end());  // std::string compares its bytes unsigned
    std::vector<ExclusionEntry> expected;
    for (const auto& [folded, index] : model) expected.push_back(file[index]);
    EXPECT_EQ(ExclusionEntriesOf(Contents(file)), expected);
}

// One reading of the state bytes for every reader: an unknown byte is kept as it is (the
// entry is inactive), a missing one (a cut file) reads as whole.
TEST(ExclusionEntriesOf, KeepsUnknownStateBytes) {
    ExclusionFileContents contents;
    contents.texts = {"d", "c", "b", "a"};
    contents.state_bytes = std::string("\x02\x09\x00", 3);
    EXPECT_EQ(ExclusionEntriesOf(contents),
              (std::vector<ExclusionEntry>{{"a", 1}, {"b", 0}, {"c", 9}, {"d", 2}}));
    EXPECT_EQ(KindOfState(0), ExclusionKind::kInactive);
    EXPECT_EQ(KindOfState(9), ExclusionKind::kInactive);
    EXPECT_EQ(KindOfState(3), ExclusionKind::kGrayed);
}

}  // namespace
}  // namespace quarnel
