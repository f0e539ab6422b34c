/*
 * Checks CompareOrigin's byte order, first on hand-picked pairs and then against
 * reference::Compare on random texts, and then StringList itself: adding with and without sorting,
 * the two duplicate rules, Find and Delete, bulk adding, and loading and saving files. The
 * randomized tests build one list with single Add calls and another with AddAll from the same
 * texts. Both must end with the same items and the same count of accepted texts. SortedList and
 * RandomTexts supply their lists and texts.
 */
#include "engine/string_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reference.h"
#include "test_support.h"

namespace quarnel {
namespace {

using Texts = std::vector<std::string>;

// Reduces any comparison result to -1, 0 or 1, since CompareOrigin may return any magnitude:
// Sign(-7) gives 0 - 1 = -1.
int Sign(int value) { return (value > 0) - (value < 0); }

// The cases pin letters to folding toward lower case. '_' (0x5F) lies below 'a' (0x61), and "A"
// compares as "a", so "_x" sorts before "A". '~' (0x7E) sorts after "Z", which is taken as 'z'
// (0x7A). Bytes above 0x7F sort after every ASCII byte, which a signed char comparison would turn
// around.
TEST(CompareOrigin, FoldsOnlyAToZAndComparesUnsignedBytes) {
    struct OrderCase {
        std::string a;
        std::string b;
        int order;
    };
    const OrderCase kCases[] = {
        {"abc", "ABC", 0},
        {"Hello World", "hello world", 0},
        {"_x", "a", -1},  // underscore lies between Z and a: before every letter
        {"_x", "A", -1},
        {"[", "b", -1},
        {"~", "Z", 1},
        {"z", "\xE4", -1},  // 0xE4 after z, as an unsigned byte
        {"Z", "\x84", -1},
        {"\xC4", "\xE4", -1},  // letters beyond ASCII do not fold
        {"abc", "abcd", -1},   // a prefix comes first
        {"", "a", -1},
        {"", "", 0},
        {std::string("a\0b", 3), std::string("a\0c", 3), -1},
        {"ab", "aB", 0},
        {"a1", "A2", -1},
    };
    // Each pair is also tried reversed, so the sign must flip and equal pairs must stay equal both
    // ways.
    for (const OrderCase& c : kCases) {
        EXPECT_EQ(Sign(CompareOrigin(c.a, c.b)), c.order) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(Sign(CompareOrigin(c.b, c.a)), -c.order)
            << '"' << c.b << "\" vs \"" << c.a << '"';
    }
}

// Texts that share a prefix of any length, so that the first difference falls at every
// place within and after the words the comparison takes at a time.
TEST(CompareOrigin, AgreesWithTheByteRuleAtEveryPlace) {
    // The alphabet holds the letters at both ends of each case, the bytes right beside the letter
    // ranges, NUL, 0x7F and bytes above 0x7F: the places where a wrong fold or a signed compare
    // would show.
    static const char kBytes[] = {'a', 'A',  'z',    'Z',    '@',    '[',    '`',   '{',
                                  '_', '\0', '\x7F', '\x80', '\xC4', '\xE4', '\xFF'};
    std::mt19937 random(8);
    const auto text = [&](std::size_t length) {
        std::string t;
        for (std::size_t i = 0; i < length; ++i) t += kBytes[random() % sizeof kBytes];
        return t;
    };
    for (int round = 0; round < 20000; ++round) {
        // The prefix is 0 to 19 bytes and each tail 0 to 3, so the texts may be equal, one may be
        // a prefix of the other, or they may first differ anywhere up to byte 21.
        const std::string prefix = text(random() % 20);
        const std::string a = prefix + text(random() % 4);
        const std::string b = prefix + text(random() % 4);
        ASSERT_EQ(Sign(CompareOrigin(a, b)), reference::Compare(a, b))
            << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
    }
}

StringList SortedList(StringList::Duplicates duplicates) {
    StringList list;
    list.SetDuplicates(duplicates);
    list.SetSorted(true);
    return list;
}

// With kIgnore, a text that equals a held one apart from letter case is refused, and the first
// spelling stays. The order shows "_under" before all letters, the prefix "Mailbox" before
// "Mailbox Hamburg", and the byte 0xE4 after "zebra".
TEST(StringList, SortedIgnoringDuplicatesKeepsTheFirstAddedWithItsCase) {
    StringList list = SortedList(StringList::Duplicates::kIgnore);
    EXPECT_TRUE(list.Add("Mailbox Hamburg"));
    EXPECT_TRUE(list.Add("\xE4rger"));
    EXPECT_TRUE(list.Add("_under"));
    EXPECT_FALSE(list.Add("MAILBOX HAMBURG"));
    EXPECT_FALSE(list.Add("mailbox hamburg"));
    EXPECT_TRUE(list.Add("Mailbox"));
    EXPECT_TRUE(list.Add("zebra"));
    EXPECT_EQ(list.Items(), (Texts{"_under", "Mailbox", "Mailbox Hamburg", "zebra", "\xE4rger"}));
}

// With kAccept, every Add succeeds, and texts equal apart from case keep the order they were added
// in: "a" came before "A", and "b", "B", "b" stay in that order.
TEST(StringList, SortedAcceptingDuplicatesPutsLaterEqualsAfter) {
    StringList list = SortedList(StringList::Duplicates::kAccept);
    for (const char* text : {"b", "B", "a", "b", "A"}) EXPECT_TRUE(list.Add(text));
    EXPECT_EQ(list.Items(), (Texts{"a", "A", "b", "B", "b"}));
}

// Unsorted, Add only appends. Switching sorting on afterwards reorders the held items stably, so
// the first "b", then "B", then the last "b" keep their order.
TEST(StringList, UnsortedAppendsAndSwitchingSortedOnSortsStably) {
    StringList list;
    for (const char* text : {"b", "_", "B", "a", "b"}) EXPECT_TRUE(list.Add(text));
    EXPECT_EQ(list.Items(), (Texts{"b", "_", "B", "a", "b"}));
    list.SetSorted(true);
    EXPECT_EQ(list.Items(), (Texts{"_", "a", "b", "B", "b"}));
}

// A sorted Find ignores letter case. On a miss it still writes where the text would be inserted:
// "Beta" falls between "Alpha" and "Bravo" and gives 1, and "echo" past "delta" gives 4, the
// count.
TEST(StringList, FindAndDelete) {
    StringList list = SortedList(StringList::Duplicates::kIgnore);
    for (const char* text : {"delta", "Alpha", "charlie", "Bravo"}) list.Add(text);
    std::size_t index = 99;
    EXPECT_TRUE(list.Find("CHARLIE", &index));
    EXPECT_EQ(index, 2u);
    EXPECT_FALSE(list.Find("Beta", &index));
    EXPECT_EQ(index, 1u);  // where it would go
    EXPECT_FALSE(list.Find("echo", &index));
    EXPECT_EQ(index, 4u);
    list.Delete(2);
    EXPECT_EQ(list.Items(), (Texts{"Alpha", "Bravo", "delta"}));
    EXPECT_FALSE(list.Find("charlie", &index));

    // An unsorted list is searched by exact bytes, so "A" is found at 1 but "a" is not.
    StringList unsorted;
    unsorted.Add("b");
    unsorted.Add("A");
    EXPECT_TRUE(unsorted.Find("A", &index));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(unsorted.Find("a", &index));  // unsorted: byte-equal only
}

// Lengths run from 0 to 3, so empty texts and texts that are prefixes of others come often.
Texts RandomTexts(std::mt19937& random, std::size_t count) {
    // A small alphabet, so that equal texts in other letter cases come often.
    static const char kAlphabet[] = {'a', 'A', 'b', 'B', '_', '\xE4', 'z'};
    Texts texts;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        const std::size_t length = random() % 4;
        for (std::size_t j = 0; j < length; ++j) text += kAlphabet[random() % sizeof kAlphabet];
        texts.push_back(text);
    }
    return texts;
}

// Rounds where round % 3 == 1 start from 40 to 99 held texts and add 0 to 4. Rounds where round %
// 4 == 0 add texts that are already sorted and free of duplicates.
TEST(StringList, AddAllGivesTheResultOfAddingOneByOne) {
    std::mt19937 random(4711);
    for (const auto duplicates :
         {StringList::Duplicates::kIgnore, StringList::Duplicates::kAccept}) {
        for (int round = 0; round < 200; ++round) {
            // Every third round adds a few texts to a longer list: the in-place path.
            const bool few_new = round % 3 == 1;
            StringList one_by_one = SortedList(duplicates);
            for (const std::string& text :
                 RandomTexts(random, few_new ? 40 + random() % 60 : random() % 30)) {
                one_by_one.Add(text);
            }
            StringList bulk = SortedList(duplicates);
            // bulk starts as a copy of the same items, so only the second batch exercises AddAll's
            // merging.
            bulk.AddAll(Texts(one_by_one.Items()));

            Texts texts = RandomTexts(random, few_new ? random() % 5 : random() % 40);
            if (round % 4 == 0) {
                // Already ascending: the path without a sort.
                StringList ascending = SortedList(StringList::Duplicates::kIgnore);
                for (const std::string& text : texts) ascending.Add(text);
                texts = ascending.Items();
            }
            std::size_t added = 0;
            for (const std::string& text : texts) added += one_by_one.Add(text) ? 1 : 0;
            // AddAll takes the vector by move, and the check below expects it empty afterwards.
            Texts moved = texts;
            EXPECT_EQ(bulk.AddAll(std::move(moved)), added) << "round " << round;
            EXPECT_TRUE(moved.empty());
            ASSERT_EQ(bulk.Items(), one_by_one.Items()) << "round " << round;
        }
    }
}

// Another list's entries go in without a copy of their bytes: they must outlive that list.
TEST(StringList, AddAllOfAnotherListGivesTheResultOfAddingOneByOne) {
    std::mt19937 random(99);
    for (const auto duplicates :
         {StringList::Duplicates::kIgnore, StringList::Duplicates::kAccept}) {
        for (int round = 0; round < 100; ++round) {
            StringList one_by_one = SortedList(duplicates);
            StringList bulk = SortedList(duplicates);
            for (const std::string& text : RandomTexts(random, random() % 30)) {
                one_by_one.Add(text);
                bulk.Add(text);
            }
            // The inner block ends other before the comparison, so bulk's entries are checked
            // after the list they came from is gone.
            std::size_t added = 0;
            {
                StringList other;  // unsorted: in the order of adding
                if (round % 3 == 0) other = SortedList(StringList::Duplicates::kIgnore);
                for (const std::string& text : RandomTexts(random, random() % 40)) other.Add(text);
                // Iterating other gives string views in its own order, sorted or as added, and
                // one_by_one takes them one at a time in that order.
                for (const std::string_view text : other) {
                    added += one_by_one.Add(text) ? 1 : 0;
                }
                EXPECT_EQ(bulk.AddAll(std::move(other)), added) << "round " << round;
                EXPECT_EQ(other.Count(), 0u);
            }
            ASSERT_EQ(bulk.Items(), one_by_one.Items()) << "round " << round;
        }
    }
}

// Unsorted, AddAll appends every text after the held ones, duplicates included, and counts all
// three.
TEST(StringList, AddAllUnsortedAppendsEverything) {
    StringList list;
    list.Add("z");
    EXPECT_EQ(list.AddAll(Texts{"b", "a", "b"}), 3u);
    EXPECT_EQ(list.Items(), (Texts{"z", "b", "a", "b"}));
}

// The file mixes line endings. "\r\n" ends "beta", "\n" ends "Alpha", the lone "\r" after it ends
// an empty line, and "gamma" without an ending is still a line. Loading appends after "kept", and
// saving writes CRLF after every line, the last one included.
TEST(StringList, LoadAddsEveryLineAndSaveWritesCrLf) {
    test::TempDir dir;
    const std::string file = (dir / "ORIGIN.TXT").string();
    test::WriteFile(file, "beta\r\nAlpha\n\rgamma");
    StringList list;
    list.Add("kept");
    EXPECT_EQ(list.LoadFromFile(file), "");
    EXPECT_EQ(list.Items(), (Texts{"kept", "beta", "Alpha", "", "gamma"}));

    EXPECT_EQ(list.SaveToFile(file), "");
    EXPECT_EQ(test::ReadFile(file), "kept\r\nbeta\r\nAlpha\r\n\r\ngamma\r\n");

    StringList sorted = SortedList(StringList::Duplicates::kIgnore);
    sorted.Add("ALPHA");
    EXPECT_EQ(sorted.LoadFromFile(file), "");
    // In a sorted kIgnore list, the loaded "Alpha" is refused because "ALPHA" is already held, and
    // the empty line sorts first.
    EXPECT_EQ(sorted.Items(), (Texts{"", "ALPHA", "beta", "gamma", "kept"}));

    StringList empty;
    EXPECT_EQ(empty.SaveToFile(file), "");
    EXPECT_EQ(test::ReadFile(file), "");

    const std::string missing = (dir / "missing.txt").string();
    EXPECT_EQ(empty.LoadFromFile(missing), missing + ": Datei oder Verzeichnis nicht gefunden");
    EXPECT_NE(empty.SaveToFile((dir / "no" / "such" / "dir.txt").string()), "");
}

}  // namespace
}  // namespace quarnel
