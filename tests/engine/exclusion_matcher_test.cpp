/*
 * Checks ExclusionMatcher, which gives the index of the entry that removes a text, or kNone. The
 * cases show the rules: state 1 matches the whole text with only A to Z folded, and state 2
 * matches a byte-exact substring. A whole-text entry wins over an earlier contained one, while
 * states 3 and 7 and an empty contained text match nothing. A random test lets RemoveExcluded
 * prune a sorted origin list and requires that the matcher keeps exactly what was left. A last
 * test shows AppliedExclusions applying nothing when there are fewer state bytes than texts.
 */
#include "engine/exclusion_matcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/list_files.h"
#include "engine/origin_list_ops.h"
#include "engine/run_values.h"
#include "test_support.h"

namespace quarnel {
namespace {

using Texts = std::vector<std::string>;

struct RuleCase {
    const char* name;
    std::vector<ExclusionEntry> entries;
    std::string text;
    // kNone when no entry removes the text.
    std::size_t expected;  // the entry's index
};

TEST(ExclusionMatcher, NamesTheEntryThatRemovesAText) {
    constexpr std::size_t kNone = ExclusionMatcher::kNone;
    const RuleCase kCases[] = {
        {"whole_equal", {{"Spam BBS", 1}}, "Spam BBS", 0},
        {"whole_letter_case_aside", {{"spam bbs", 1}}, "SPAM BBS", 0},
        // Only A-Z fold in the origin order: Ä and ä stay apart.
        {"whole_no_fold_beyond_ascii", {{"\x8Erger", 1}}, "\x84rger", kNone},
        {"whole_is_not_contained", {{"Spam", 1}}, "Spam BBS", kNone},
        {"contained_byte_exact", {{"x", 1}, {"telnet", 2}}, "Mill (telnet m.example)", 1},
        {"contained_case_significant", {{"Telnet", 2}}, "Mill (telnet m.example)", kNone},
        {"whole_before_contained", {{"BBS", 2}, {"Spam BBS", 1}}, "Spam BBS", 1},
        {"grayed_and_unknown_do_nothing", {{"Spam BBS", 3}, {"Spam", 7}}, "Spam BBS", kNone},
        {"empty_contained_does_nothing", {{"", 2}}, "Spam BBS", kNone},
    };
    for (const RuleCase& c : kCases) {
        const ExclusionMatcher matcher(c.entries);
        EXPECT_EQ(matcher.RuleFor(c.text), c.expected) << c.name;
        // mark starts at 7, so MarkEach must write it: 1 when a rule removes the text, 0 when none
        // does.
        char mark = 7;
        const std::string_view view = c.text;
        matcher.MarkEach(&view, 1, &mark);
        EXPECT_EQ(mark, c.expected == kNone ? 0 : 1) << c.name;
    }
}

// The matcher must rule out exactly what a harvest rules out: it strikes texts through in
// the origins view and counts the preview, which would lie otherwise.
TEST(ExclusionMatcher, MarksWhatTheHarvestRemoves) {
    test::TempDir dir;
    // The harvest reads its exclusion settings from the shared Quarn values, so the pause is
    // turned off and the list is placed in the temporary directory.
    Quarn.ExcludePauseMs = 0;
    Quarn.ExcludeFileName = dir / "ORIGIN.EXC";
    std::mt19937 random(4711);
    // Letters in both cases, two bytes above ASCII and a space, so that folding and substrings
    // both come up often in short texts.
    const std::string alphabet = "aAbB\x84\x8E ";
    const auto text = [&](std::size_t max_length) {
        std::string t(std::uniform_int_distribution<std::size_t>(1, max_length)(random), ' ');
        for (char& c : t) c = alphabet[random() % alphabet.size()];
        return t;
    };
    for (int round = 0; round < 50; ++round) {
        std::vector<ExclusionEntry> entries(random() % 6);
        for (ExclusionEntry& entry : entries) {
            // Up to five entries, each with a text of 1 to 3 bytes and a state from 1 to 4.
            entry = {text(3), static_cast<std::uint8_t>(1 + random() % 4)};
        }
        test::WriteFile(Quarn.ExcludeFileName, EncodeExclusionFile(entries));
        Texts origins(40);
        for (std::string& origin : origins) origin = text(6);

        OriginListSlot slot;
        slot.list = std::make_unique<StringList>();
        slot.list->SetSorted(true);
        slot.list->SetDuplicates(StringList::Duplicates::kIgnore);
        for (const std::string& origin : origins) slot.list->Add(origin);
        const Texts loaded = slot.list->Items();
        std::vector<ExclusionEntry> applied;
        // The harvest must not report failure here, and it fills applied with the entries it used.
        ASSERT_FALSE(RemoveExcluded(slot, &applied));
        const Texts left = slot.list->Items();

        const ExclusionMatcher matcher(applied);
        const ExclusionMatcher from_file(
            AppliedExclusions(ReadExclusionFile(Quarn.ExcludeFileName)));
        Texts kept;
        for (const std::string& origin : loaded) {
            const std::size_t rule = matcher.RuleFor(origin);
            // The matcher built from the applied entries and the one built from the file read
            // again must agree on whether each text goes.
            EXPECT_EQ(rule == ExclusionMatcher::kNone,
                      from_file.RuleFor(origin) == ExclusionMatcher::kNone);
            if (rule == ExclusionMatcher::kNone) {
                kept.push_back(origin);
            } else if (applied[rule].state == 2) {
                EXPECT_NE(origin.find(applied[rule].text), std::string::npos) << origin;
            } else {
                EXPECT_EQ(CompareOrigin(origin, applied[rule].text), 0) << origin;
            }
        }
        // loaded is already sorted, so kept follows its order and must equal what the harvest
        // left.
        EXPECT_EQ(kept, left) << "round " << round;
    }
}

TEST(ExclusionMatcher, ACutFileAppliesNothing) {
    ExclusionFileContents contents;
    contents.texts = {"a", "b"};
    // One state byte for two texts marks the file as cut, and nothing is applied.
    contents.state_bytes = "\x02";
    bool cut = false;
    EXPECT_TRUE(AppliedExclusions(contents, &cut).empty());
    EXPECT_TRUE(cut);
    // With a state byte for each text, only a with state 2 is applied, and b with state 3 is left
    // out.
    contents.state_bytes = std::string("\x02\x03", 2);
    EXPECT_EQ(AppliedExclusions(contents, &cut), (std::vector<ExclusionEntry>{{"a", 2}}));
    EXPECT_FALSE(cut);
}

}  // namespace
}  // namespace quarnel
