/*
 * Checks DistinctTexts, SortInOriginOrder and TextArena against references built in the test
 * itself. Random texts go both into DistinctTexts and into a sorted StringList that ignores
 * duplicates. The answers of Add, the order of first additions, the batched AddEach path and
 * TakeSorted must all agree with that list. A table of pairs fixes which bytes fold for equality,
 * and std::stable_sort with CompareOrigin is the reference for SortInOriginOrder. A last test
 * checks that stored texts still read back after their arena is absorbed into another and many
 * more texts are stored.
 */
#include "engine/distinct_texts.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/string_list.h"
#include "reference.h"

namespace quarnel {
namespace {

using Texts = std::vector<std::string>;

// Texts from a small alphabet, so that equal texts in other letter cases come often; some
// long enough for several words of the hash and the arena's long form.
Texts RandomTexts(std::mt19937& random, std::size_t count) {
    // Upper and lower letter pairs make case-folded duplicates, while '@', '[' and '_' sit just
    // outside A to Z in byte order. The two bytes above ASCII and the NUL must never fold.
    static const char kAlphabet[] = {'a', 'A', 'z', 'Z', '_', '@', '[', '\0', '\xC4', '\xE4'};
    Texts texts;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t length = random() % 12;
        // About one text in fifty is 250 to 269 bytes long; the rest are 0 to 11 bytes, so empty
        // texts occur as well.
        if (random() % 50 == 0) length = 250 + random() % 20;
        std::string text;
        for (std::size_t j = 0; j < length; ++j) text += kAlphabet[random() % sizeof kAlphabet];
        texts.push_back(text);
    }
    return texts;
}

// The reference: a sorted list that ignores duplicates, one text at a time.
TEST(DistinctTexts, KeepsWhatAddingOneByOneToASortedListKeeps) {
    std::mt19937 random(2024);
    for (int round = 0; round < 40; ++round) {
        // The first 30 rounds use at most 300 texts and the last 10 up to 20000, so the set grows
        // far beyond the short rounds.
        const Texts texts = RandomTexts(random, 1 + random() % (round < 30 ? 300 : 20000));
        StringList reference;
        reference.SetDuplicates(StringList::Duplicates::kIgnore);
        reference.SetSorted(true);
        DistinctTexts distinct;
        Texts first_added;
        for (const std::string& text : texts) {
            // On a kIgnore list, Add tells whether the text was new. DistinctTexts::Add must
            // answer the same for every text, and indexing must give the accepted texts in the
            // order they were first added.
            const bool added = reference.Add(text);
            ASSERT_EQ(distinct.Add(text), added) << "round " << round;
            if (added) first_added.push_back(text);
        }
        ASSERT_EQ(distinct.Count(), first_added.size());
        for (std::size_t i = 0; i < first_added.size(); ++i) {
            ASSERT_EQ(distinct[i], first_added[i]) << "round " << round << " text " << i;
        }

        // The same texts a batch at a time, with runs of one text repeated as in a base full
        // of one system's messages.
        Texts repeated;
        for (const std::string& text : texts) {
            // About one text in four is repeated 1 to 40 times in a row, so duplicates arrive
            // inside a batch as well as across batches.
            repeated.insert(repeated.end(), random() % 4 == 0 ? 1 + random() % 40 : 1, text);
        }
        const std::vector<std::string_view> views(repeated.begin(), repeated.end());
        DistinctTexts batched;
        for (std::size_t begin = 0; begin < views.size();) {
            // Batch sizes run from 0 to 299, cut to what is left, so AddEach must also take an
            // empty span.
            const std::size_t n = std::min<std::size_t>(random() % 300, views.size() - begin);
            batched.AddEach(std::span(views).subspan(begin, n));
            begin += n;
        }
        ASSERT_EQ(batched.Count(), first_added.size()) << "round " << round;
        for (std::size_t i = 0; i < first_added.size(); ++i) {
            ASSERT_EQ(batched[i], first_added[i]) << "round " << round << " text " << i;
        }
        // TakeSorted must give the reference's sorted items and empty the set, so Count reads 0
        // afterwards.
        const StringList sorted = distinct.TakeSorted();
        EXPECT_EQ(sorted.Items(), reference.Items()) << "round " << round;
        EXPECT_EQ(distinct.Count(), 0u);
    }
}

TEST(DistinctTexts, FoldsOnlyAToZ) {
    struct FoldCase {
        const char* name;
        std::string first;
        std::string second;
        bool equal;
    };
    const FoldCase kCases[] = {
        {"ascii_case", "Mailbox Hamburg", "MAILBOX hamburg", true},
        {"across_words", "abcdefghijKLMNOPQRSTUVWXYZ", "ABCDEFGHIJklmnopqrstuvwxyz", true},
        {"cp437_letters_do_not_fold",
         "\x8E"
         "rger",
         "\x84"
         "rger",
         false},
        {"latin1_letters_do_not_fold", "\xC4rger", "\xE4rger", false},
        {"at_and_backtick", "@", "`", false},
        {"brackets_and_braces", "[x]", "{x}", false},
        {"nul_is_a_byte", std::string("a\0b", 3), std::string("a\0B", 3), true},
        {"prefix_is_not_equal", "Box", "Box ", false},
        {"empty", "", "", true},
    };
    for (const FoldCase& c : kCases) {
        DistinctTexts texts;
        EXPECT_TRUE(texts.Add(c.first)) << c.name;
        EXPECT_EQ(texts.Add(c.second), !c.equal) << c.name;
        EXPECT_EQ(texts[0], c.first) << c.name;
        // Hashes are compared only for equal pairs, because unequal texts may share a hash.
        if (c.equal) {
            EXPECT_EQ(DistinctTexts::FoldedHash(c.first), DistinctTexts::FoldedHash(c.second))
                << c.name;
        }
    }
}

TEST(SortInOriginOrder, GivesTheStableSortOfTheOriginOrder) {
    std::mt19937 random(77);
    for (int round = 0; round < 30; ++round) {
        // Short lists are sorted by comparison, long ones by the radix passes; in these, many
        // texts share their first sixteen bytes.
        Texts texts = RandomTexts(random, round < 26 ? random() % 3000 : 40000 + random() % 60000);
        // The last four rounds hold 40000 to 99999 texts, each doubled. Rounds 28 and 29 also give
        // every text the same sixteen-byte prefix, so the order must be decided by the bytes after
        // it.
        if (round >= 26) {
            // Every one of the sixteen bytes tells texts apart somewhere.
            for (std::string& text : texts)
                text = (round >= 28 ? "The Same Sixteen" : "") + text + text;
        }
        TextArena arena;
        TextVector stored;
        for (const std::string& text : texts) stored.push_back(arena.Store(text));
        SortInOriginOrder(stored);

        Texts expected = texts;
        // The stable sort keeps texts that CompareOrigin calls equal in their input order, so
        // SortInOriginOrder must keep that order too.
        std::stable_sort(
            expected.begin(), expected.end(),
            [](const std::string& a, const std::string& b) { return CompareOrigin(a, b) < 0; });
        ASSERT_EQ(stored.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(TextArena::View(stored[i]), expected[i]) << "round " << round << " at " << i;
        }
    }
}

TEST(TextArena, TextsStayWhereTheyAreAndSurviveTheirArena) {
    TextArena kept;
    std::vector<TextArena::Text> stored;
    Texts texts;
    {
        TextArena first;
        // Lengths of 0, around 255, 70000 and 3 << 20 (3145728) bytes. Each text repeats one
        // letter, 'a' + length % 26; for example, 254 gives 'u'.
        for (std::size_t length : {0u, 1u, 254u, 255u, 256u, 70000u, 3u << 20, 5u}) {
            texts.push_back(std::string(length, static_cast<char>('a' + length % 26)));
            stored.push_back(first.Store(texts.back()));
        }
        // After Absorb, first goes out of scope, yet its texts must still read back through the
        // handles kept in stored.
        kept.Absorb(std::move(first));
    }
    for (int i = 0; i < 400000; ++i) {  // many blocks after the first ones, large ones too
        texts.push_back("text " + std::to_string(i));
        stored.push_back(kept.Store(texts.back()));
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(TextArena::View(stored[i]), texts[i]) << i;
    }
}

}  // namespace
}  // namespace quarnel
