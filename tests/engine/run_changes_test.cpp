#include "engine/run_changes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/list_files.h"
#include "engine/string_list.h"
#include "test_support.h"

namespace quarnel {
namespace {

using Texts = std::vector<std::string>;
using test::TempDir;
using test::WriteFile;

// Each change told, as one line: "+ text", "- text" with the cause behind " | ".
class Lines : public ChangeSink {
public:
    void Added(std::string_view text) override { lines.push_back("+ " + std::string(text)); }
    void Removed(const RemovedLineView& line) override {
        std::string told = (line.repeated ? "= " : "- ") + std::string(line.text) + " | ";
        if (line.cause == RemovalCause::kMerged) {
            told += "into " + std::string(line.into);
        } else {
            told += line.rule ? "rule " + line.rule->text : "rule ?";
        }
        lines.push_back(told);
    }
    Texts lines;
};

StringList Sorted(const Texts& texts) {
    StringList list;
    list.SetSorted(true);
    list.SetDuplicates(StringList::Duplicates::kIgnore);
    for (const std::string& text : texts) list.Add(text);
    return list;
}

std::string CrLf(const Texts& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

struct ChangeCase {
    const char* name;
    Texts stored;  // the origin file's lines
    Texts texts;   // the new file, in its order
    std::vector<ExclusionEntry> rules;
    Texts told;
};

TEST(RunChanges, TellsEachChangeWithItsCause) {
    const std::string long_line = std::string(79, 'x') + "tail";
    const ChangeCase kCases[] = {
        {"nothing_changed", {"A", "b"}, {"A", "b"}, {}, {}},
        {"added_in_new_order", {"b"}, {"a", "b", "c"}, {}, {"+ a", "+ c"}},
        {"excluded_whole_and_contained",
         {"Hidden Forum", "Lost Mill (telnet x)", "Stay"},
         {"New", "Stay"},
         {{"hidden forum", 1}, {"telnet", 2}},
         {"+ New", "- Hidden Forum | rule hidden forum", "- Lost Mill (telnet x) | rule telnet"}},
        {"rule_unknown", {"Gone"}, {}, {}, {"- Gone | rule ?"}},
        // A stored line beyond 79 bytes is loaded as its first 79: counted away and added.
        {"long_line_kept_cut",
         {long_line},
         {std::string(79, 'x')},
         {},
         {"+ " + std::string(79, 'x'), "- " + long_line + " | into " + std::string(79, 'x')}},
        // Not ascending: loaded with copies and variants merged; they do not count.
        {"copies_and_variants",
         {"b", "A", "a", "b", "B"},
         {"A", "b"},
         {},
         {"= a | into A", "= b | into b", "= B | into b"}},
        // A key that is gone counts once; its other lines repeat it.
        {"excluded_key_with_variant",
         {"z", "Spam", "SPAM"},
         {"z"},
         {{"spam", 1}},
         {"- Spam | rule spam", "= SPAM | into Spam"}},
        {"missing_file_all_added", {}, {"a"}, {}, {"+ a"}},
    };
    for (const ChangeCase& c : kCases) {
        TempDir dir;
        const std::filesystem::path file = dir / "ORIGIN.TXT";
        if (!c.stored.empty()) WriteFile(file, CrLf(c.stored));
        StringList texts;
        texts.AddAll(Texts(c.texts));
        Lines sink;
        EXPECT_TRUE(TellRunChanges(texts, file, c.rules, sink)) << c.name;
        EXPECT_EQ(sink.lines, c.told) << c.name;
    }
}

TEST(RunChanges, AFileThatCannotBeReadTellsNothing) {
    TempDir dir;
    std::filesystem::create_directory(dir / "ORIGIN.TXT");
    StringList texts;
    texts.Add("a");
    Lines sink;
    EXPECT_FALSE(TellRunChanges(texts, dir / "ORIGIN.TXT", {}, sink));
    EXPECT_TRUE(sink.lines.empty());
}

// The dry run's listing as it was first written: hash sets of whole strings. Both ways of
// TellRunChanges (one pass over an ascending file, position sets otherwise) must list the
// same lines in the same order, with the same split into counted and repeated lines.
Texts ReferenceListing(const Texts& texts, const Texts& stored) {
    const auto key = [](const std::string& line) {
        std::string k = line.substr(0, 79);
        for (char& c : k) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        return k;
    };
    Texts listing;
    const std::unordered_set<std::string> stored_set(stored.begin(), stored.end());
    const std::unordered_set<std::string> new_set(texts.begin(), texts.end());
    std::unordered_set<std::string> kept_keys;
    for (const std::string& text : texts) {
        if (stored_set.contains(text)) {
            kept_keys.insert(key(text));
        } else {
            listing.push_back("+ " + text);
        }
    }
    std::unordered_set<std::string> kept;
    std::unordered_set<std::string> counted_keys;
    Texts merged;
    for (const std::string& line : stored) {
        if (new_set.contains(line) && kept.insert(line).second) continue;
        if (!kept_keys.contains(key(line)) && counted_keys.insert(key(line)).second) {
            listing.push_back("- " + line);
        } else {
            merged.push_back("= " + line);
        }
    }
    listing.insert(listing.end(), merged.begin(), merged.end());
    return listing;
}

TEST(RunChanges, ListsWhatTheFirstDryRunListed) {
    std::mt19937 random(1234);
    const std::string alphabet = "aAbB";
    const auto text = [&](std::size_t max_length) {
        std::string t(std::uniform_int_distribution<std::size_t>(1, max_length)(random), ' ');
        for (char& c : t) c = alphabet[random() % alphabet.size()];
        return t;
    };
    TempDir dir;
    const std::filesystem::path file = dir / "ORIGIN.TXT";
    for (int round = 0; round < 300; ++round) {
        Texts stored(random() % 12);
        for (std::string& line : stored)
            line = random() % 10 == 0 ? std::string(80, 'a') + text(2) : text(4);
        // Half the rounds an origin file as the program writes it: ascending, no copies.
        if (round % 2 == 0) stored = Sorted(stored).Items();
        // The new file as a harvest makes it: the stored lines as loaded, new texts, some
        // removed.
        StringList next = Sorted({});
        for (const std::string& line : stored) next.Add(line.substr(0, 79));
        for (int i = random() % 5; i > 0; --i) next.Add(text(4));
        Texts texts;
        for (const std::string_view t : next) {
            if (random() % 5 != 0) texts.emplace_back(t);
        }
        WriteFile(file, CrLf(stored));
        StringList list;
        list.AddAll(Texts(texts));
        Lines sink;
        ASSERT_TRUE(TellRunChanges(list, file, {}, sink));
        Texts plain;
        for (const std::string& line : sink.lines)
            plain.push_back(line.substr(0, line.find(" | ")));
        ASSERT_EQ(plain, ReferenceListing(texts, stored)) << "round " << round;
    }
}

TEST(RunChanges, TheCollectorKeepsAPrefixWithinItsBudgetAndCountsAll) {
    RunChangesCollector collector(2 * 45);  // 45 bytes for the added texts, 45 for the lines
    const Texts added = {"0123456789", "0123456789", "0123456789", "0123456789", "x"};
    for (const std::string& text : added) collector.Added(text);
    RemovedLineView line;
    line.text = "gone";
    collector.Removed(line);
    const RunChanges changes = collector.Take();
    EXPECT_EQ(changes.added, 5);
    // 13 bytes each as a JSON string with its separator: three fit; "x" would fit after them
    // but not after the fourth that did not, so the texts kept are the first ones.
    EXPECT_EQ(changes.added_texts, Texts(added.begin(), added.begin() + 3));
    EXPECT_EQ(changes.added_texts_omitted, 2);
    EXPECT_EQ(changes.removed, 1);
    EXPECT_TRUE(changes.removed_lines.empty());  // a line's object takes more than 45 bytes
    EXPECT_EQ(changes.removed_lines_omitted, 1);
}

// The report takes the texts; whoever asks after it still gets every count, the texts counted
// as omitted, so that texts kept and omitted still add up to the counts.
TEST(RunChanges, TheReportTakesTheTextsAndTheCountsStay) {
    RunChangesRecord record;
    EXPECT_FALSE(record.TakeForReport());
    RunChanges changes;
    changes.added = 5;
    changes.added_texts = {"a", "b"};
    changes.added_texts_omitted = 3;
    changes.removed = 2;
    changes.repeated = 1;
    changes.removed_lines = {{"x", RemovalCause::kExcluded, std::nullopt, {}, false},
                             {"X", RemovalCause::kMerged, std::nullopt, "x", true}};
    changes.removed_lines_omitted = 1;
    record.Set(changes);
    const std::optional<RunChanges> taken = record.TakeForReport();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->added_texts, changes.added_texts);
    EXPECT_EQ(taken->removed_lines, changes.removed_lines);
    EXPECT_EQ(taken->added_texts_omitted, 3);
    const std::optional<RunChanges> left = record.Get();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->added, 5);
    EXPECT_EQ(left->removed, 2);
    EXPECT_EQ(left->repeated, 1);
    EXPECT_TRUE(left->added_texts.empty());
    EXPECT_EQ(left->added_texts_omitted, 5);
    EXPECT_TRUE(left->removed_lines.empty());
    EXPECT_EQ(left->removed_lines_omitted, 3);
}

}  // namespace
}  // namespace quarnel
