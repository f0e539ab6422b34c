#include "engine/origin_list_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/info_handle.h"
#include "engine/list_files.h"
#include "engine/run_values.h"
#include "engine/status_sink.h"
#include "engine/string_list.h"
#include "platform/thread.h"
#include "test_support.h"

namespace quarnel {
namespace {

using test::TempDir;
using test::WriteFile;

using Texts = std::vector<std::string>;

class RecordingSink : public StatusSink {
public:
    void Show(std::string text) override { shown.push_back(std::move(text)); }
    Texts shown;
};

std::unique_ptr<StringList> SortedList(const Texts& texts) {
    auto list = std::make_unique<StringList>();
    list->SetSorted(true);
    list->SetDuplicates(StringList::Duplicates::kIgnore);
    for (const std::string& text : texts) list->Add(text);
    return list;
}

std::string Int32(std::int32_t value) {
    std::string bytes(4, '\0');
    auto bits = static_cast<std::uint32_t>(value);
    for (char& byte : bytes) {
        byte = static_cast<char>(bits & 0xFFu);
        bits >>= 8;
    }
    return bytes;
}

// A run's view: the status line on InfoHandle2, the exclusion file in a temp directory, the
// origin list in its slot, and no pause at the end.
class RemoveExcludedTest : public testing::Test {
protected:
    void SetUp() override {
        Quarn.ExcludePauseMs = 0;
        Quarn.ExcludeFileName = dir_ / "ORIGIN.EXC";
        Quarn.InfoHandle2 = std::make_unique<TInfoHandle>(sink_);
    }
    void TearDown() override { Quarn.InfoHandle2.reset(); }

    // Applies the exclusion file bytes to origins; returns the origins that are left.
    Texts Run(const std::string& file_bytes, const Texts& origins) {
        WriteFile(Quarn.ExcludeFileName, file_bytes);
        return RunOnFile(origins);
    }
    Texts Run(const std::vector<ExclusionEntry>& entries, const Texts& origins) {
        return Run(EncodeExclusionFile(entries), origins);
    }
    Texts RunOnFile(const Texts& origins) {
        sink_.shown.clear();
        OriginListSlot slot;
        slot.list = SortedList(origins);
        RemoveExcluded(slot);
        return slot.list->Items();
    }

    TempDir dir_;
    RecordingSink sink_;
};

struct RuleCase {
    const char* name;
    std::vector<ExclusionEntry> entries;
    Texts origins;
    Texts left;
};

TEST_F(RemoveExcludedTest, AppliesWholeTextAndContainedTextRules) {
    const RuleCase kCases[] = {
        {"whole_text_equal",
         {{"Fido Point", 1}},
         {"Fido Point", "Fido Point BBS", "My Fido Point"},
         {"Fido Point BBS", "My Fido Point"}},
        {"whole_text_case_variant", {{"FIDO point", 1}}, {"Fido Point", "Other"}, {"Other"}},
        // Only A-Z fold: 0xC4 and 0xE4 are different texts.
        {"whole_text_no_fold_beyond_ascii", {{"\xC4rger", 1}}, {"\xE4rger"}, {"\xE4rger"}},
        {"whole_text_not_in_list", {{"nowhere", 1}}, {"a", "b"}, {"a", "b"}},
        {"contained_same_case_only",
         {{"Point", 2}},
         {"A Point", "my point", "Pointless", "Other"},
         {"my point", "Other"}},
        {"contained_two_neighbours_at_start", {{"aa", 2}}, {"aa1", "aa2", "b", "c"}, {"b", "c"}},
        {"contained_at_end_of_list", {{"zz", 2}}, {"a", "yzz", "zzz"}, {"a"}},
        {"contained_empty_rule_matches_nothing", {{"", 2}}, {"a", ""}, {"", "a"}},
        // With every rule a whole-text rule no contained-text pass happens: "xy" stays.
        {"all_whole_text", {{"x", 1}, {"y", 1}}, {"x", "xy", "y"}, {"xy"}},
        {"mixed_in_file_order",
         {{"Net", 2}, {"bob", 1}, {"Box", 2}},
         {"Bob", "BoxHill", "FidoNet", "Other", "net"},
         {"net", "Other"}},
        // A grayed entry removes nothing and the next byte belongs to the next entry: "Net"
        // is the contained-text rule, not "Box".
        {"grayed_entry_inert",
         {{"Box", 3}, {"Net", 2}},
         {"Box", "FidoNet", "My Box", "Other"},
         {"Box", "My Box", "Other"}},
        {"unknown_state_inert", {{"a", 0}, {"b", 7}, {"c", 1}}, {"a", "b", "c"}, {"a", "b"}},
    };
    for (const RuleCase& c : kCases) {
        EXPECT_EQ(Run(c.entries, c.origins), c.left) << c.name;
    }
}

// Entries whose state byte is none of 1, 2, 3 act not at all, as grayed ones do, but unlike
// a grayed entry the sysop did not choose it: the run warns of them once, with the first.
TEST_F(RemoveExcludedTest, WarnsOfInactiveEntries) {
    const std::string path = Quarn.ExcludeFileName;
    const struct {
        const char* name;
        std::vector<ExclusionEntry> entries;
        std::vector<std::string> warnings;
    } kCases[] = {
        {"known_states_only", {{"a", 1}, {"b", 2}, {"c", 3}}, {}},
        {"one_inactive",
         {{"a", 1}, {"Caf\x82 \x1B", 9}},
         {"Exclude Datei " + path +
          ": Einträge mit unbekanntem Statusbyte wirken nicht: 1, der erste \"Café ←\" "
          "(Statusbyte 9)"}},
        {"several_inactive",
         {{"x", 0}, {"y", 2}, {"z", 255}},
         {"Exclude Datei " + path +
          ": Einträge mit unbekanntem Statusbyte wirken nicht: 2, der erste \"x\" (Statusbyte "
          "0)"}},
    };
    for (const auto& c : kCases) {
        Quarn.LastRunOutcome.Reset();
        Run(c.entries, {"origin"});
        EXPECT_EQ(Quarn.LastRunOutcome.Get().warnings, c.warnings) << c.name;
    }
}

struct StatusCase {
    const char* name;
    std::string bytes;
    Texts shown;
};

TEST_F(RemoveExcludedTest, ShowsEveryStepInOrder) {
    const StatusCase kCases[] = {
        {"header_only",
         EncodeExclusionFile({}),
         {"Erstelle", "Lese", "Lese nochmal", "Suche ", "Entferne "}},
        {"one_number_per_state_byte",
         EncodeExclusionFile({{"a", 2}, {"nowhere", 1}, {"c", 3}, {"d", 2}}),
         {"Erstelle", "Lese", "Lese nochmal", "Lese nochmal0", "Lese nochmal1", "Lese nochmal1",
          "Lese nochmal1", "Suche ", "Entferne "}},
        {"bytes_beyond_the_entries",
         EncodeExclusionFile({{"a", 2}}) + "\x01\x01",
         {"Erstelle", "Lese", "Lese nochmal", "Lese nochmal0", "Lese nochmal1", "Lese nochmal1",
          "Suche ", "Entferne "}},
    };
    for (const StatusCase& c : kCases) {
        EXPECT_EQ(Run(c.bytes, {"origin"}), Texts{"origin"}) << c.name;
        EXPECT_EQ(sink_.shown, c.shown) << c.name;
    }
}

TEST_F(RemoveExcludedTest, MissingFileChangesNothing) {
    EXPECT_EQ(RunOnFile({"a", "b"}), (Texts{"a", "b"}));
    EXPECT_EQ(sink_.shown, Texts{"Keine Exclude Datei vorhanden "});

    Quarn.ExcludeFileName.clear();
    EXPECT_EQ(RunOnFile({"a"}), Texts{"a"});
    EXPECT_EQ(sink_.shown, Texts{"Keine Exclude Datei vorhanden "});
}

struct UnusableCase {
    const char* name;
    std::string bytes;  // the file's content; "" with make set
    void (*make)(const std::string& path);
    FileStep what;
    const char* reason;
    bool read;  // the file was opened: "Lese" came
};

// An exclusion file that exists but cannot be used in full changes nothing: rules read only
// in part could let through what the user ruled out. The error is returned (the harvest then
// writes nothing) and shown last.
TEST_F(RemoveExcludedTest, UnusableFileChangesNothingAndIsReturned) {
    const Texts origins = {"A Point", "Fido", "Point"};
    const UnusableCase kCases[] = {
        {"directory", "", [](const std::string& p) { std::filesystem::create_directory(p); },
         FileStep::kReadExclusionFile, "Is a directory", false},
        {"fifo", "", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         FileStep::kReadExclusionFile, "keine reguläre Datei", false},
        {"shorter_than_header", std::string("\x08\0\0", 3), nullptr,
         FileStep::kMalformedExclusionFile, "nur 3 Bytes, der Kopf braucht 8", true},
        {"offset_in_header", Int32(8) + Int32(4) + "Point\r\n\x01", nullptr,
         FileStep::kMalformedExclusionFile, "Beginn der Statusbytes 4 liegt im Kopf", true},
        {"offset_negative", Int32(8) + Int32(-1) + "Point\r\n\x02", nullptr,
         FileStep::kMalformedExclusionFile, "Beginn der Statusbytes -1 ist negativ", true},
        {"offset_beyond_end", Int32(8) + Int32(99) + "Point\r\nFido\r\n", nullptr,
         FileStep::kMalformedExclusionFile,
         "Beginn der Statusbytes 99 liegt hinter dem Dateiende 21", true},
        // Cut in the state section: the unchecked "o" would have become a contained-text
        // rule and taken every text with an "o" in it.
        {"state_bytes_cut", EncodeExclusionFile({{"Fido", 1}, {"o", 1}}).substr(0, 8 + 9 + 1),
         nullptr, FileStep::kMalformedExclusionFile,
         "Statusbytes für nur 1 von 2 Einträgen; eine Änderung der Liste (Einstellungen oder "
         "quarnel exclusions) schreibt sie ganz",
         true},
    };
    for (const UnusableCase& c : kCases) {
        std::filesystem::remove_all(Quarn.ExcludeFileName);
        if (c.make != nullptr) {
            c.make(Quarn.ExcludeFileName);
        } else {
            WriteFile(Quarn.ExcludeFileName, c.bytes);
        }
        sink_.shown.clear();
        OriginListSlot slot;
        slot.list = SortedList(origins);
        const std::optional<StepError> error = RemoveExcluded(slot);
        EXPECT_EQ(slot.list->Items(), origins) << c.name;
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, (StepError{c.what, {Quarn.ExcludeFileName, c.reason}})) << c.name;
        const Texts shown = c.read ? Texts{"Erstelle", "Lese", ErrorText(*error)}
                                   : Texts{"Erstelle", ErrorText(*error)};
        EXPECT_EQ(sink_.shown, shown) << c.name;
    }
}

TEST_F(RemoveExcludedTest, ForcedEndLeavesTheListWhole) {
    WriteFile(Quarn.ExcludeFileName, EncodeExclusionFile({{"a", 1}, {"b", 2}}));
    OriginListSlot slot;
    slot.list = SortedList({"a", "ab", "c"});
    platform::Thread thread(
        [&slot] {
            while (!platform::StopRequested()) static_cast<void>(platform::DosSleep(1));
            RemoveExcluded(slot);
        },
        0, 3);
    thread.Start();
    thread.Kill();
    EXPECT_EQ(slot.list->Items(), (Texts{"a", "ab", "c"}));
    for (const std::string& text : sink_.shown) EXPECT_NE(text, "Entferne ");
}

// A status line that asks its own thread to stop when a text beginning with prefix is shown
// for the nth time: a stop that arrives at an exact step, in the middle of the work.
class StopAtText : public StatusSink {
public:
    StopAtText(std::string prefix, int nth) : prefix_(std::move(prefix)), nth_(nth) {}
    void Show(std::string text) override {
        if (text.starts_with(prefix_) && ++seen_ == nth_) thread->RequestStop();
        shown.push_back(std::move(text));
    }
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& text : shown) n += text.starts_with(prefix) ? 1 : 0;
        return n;
    }
    platform::Thread* thread = nullptr;
    Texts shown;

private:
    const std::string prefix_;
    const int nth_;
    int seen_ = 0;
};

// Stops in the middle of each pass: after 5000 of 10000 whole-text rules (the pass looks at
// the stop request every 4096 state bytes, so it ends after 8192), and when the contained-text
// pass begins, with every whole-text rule already marked. Either way nothing is removed.
TEST_F(RemoveExcludedTest, StopInTheMiddleOfAPassLeavesTheListWhole) {
    std::vector<ExclusionEntry> entries;
    Texts origins = {"Other"};
    for (int i = 0; i < 10000; ++i) {
        entries.push_back({"Node " + std::to_string(i), 1});
        origins.push_back("Node " + std::to_string(i));
    }
    entries.push_back({"Node", 2});  // would take every origin but "Other"
    WriteFile(Quarn.ExcludeFileName, EncodeExclusionFile(entries));
    const std::vector<std::string> before = SortedList(origins)->Items();

    const struct {
        const char* name;
        const char* prefix;
        int nth;
        int numbers_shown;  // "Lese nochmal<k>" texts before the stop was seen
        bool searched;      // "Suche " shown
    } cases[] = {{"whole_text_pass", "Lese nochmal", 5001, 8192, false},
                 {"contained_text_pass", "Suche ", 1, 10001, true}};
    for (const auto& c : cases) {
        StopAtText sink(c.prefix, c.nth);
        Quarn.InfoHandle2 = std::make_unique<TInfoHandle>(sink);
        OriginListSlot slot;
        slot.list = SortedList(origins);
        platform::Thread thread([&slot] { RemoveExcluded(slot); }, 0, 3);
        sink.thread = &thread;
        thread.Start();
        thread.Join();
        Quarn.InfoHandle2.reset();

        EXPECT_TRUE(slot.list->Items() == before) << c.name << ": the list changed";
        EXPECT_EQ(sink.Count("Lese nochmal") - 1, c.numbers_shown) << c.name;
        EXPECT_EQ(sink.Count("Suche "), c.searched ? 1 : 0) << c.name;
        EXPECT_EQ(sink.Count("Entferne "), 0) << c.name;
    }
}

TEST(RemoveDoubles, LeavesTheListAsItIs) {
    OriginListSlot slot;
    slot.list = SortedList({"b", "A", "a", "c"});
    RemoveDoubles(slot);
    EXPECT_EQ(slot.list->Items(), (Texts{"A", "b", "c"}));
}

struct SumCase {
    const char* name;
    Texts entries;
    std::int64_t total;
};

TEST(SumFileSizes, AddsWhatADirectorySearchFinds) {
    TempDir dir;
    const std::string d = dir.path().string();
    WriteFile(dir / "A.SQD", std::string(100, 'a'));
    WriteFile(dir / "B.JDT", std::string(250, 'b'));
    WriteFile(dir / "X2.MSG", std::string(70, 'x'));
    WriteFile(dir / "X1.MSG", std::string(30, 'x'));
    WriteFile(dir / ".hidden", std::string(10, 'h'));
    WriteFile(dir / "[x].BBS", std::string(5, 'h'));
    std::filesystem::create_directory(dir / "SUB.SQD");
    WriteFile(dir / "SUB.SQD" / "inner", std::string(1000, 'i'));

    const SumCase kCases[] = {
        {"empty_missing_and_two_files", {"", d + "/MISSING.SQD", d + "/A.SQD", d + "/B.JDT"}, 350},
        {"same_file_twice", {d + "/A.SQD", d + "/A.SQD"}, 200},
        {"hidden_file", {d + "/.hidden"}, 10},
        {"directory_counts_zero", {d + "/SUB.SQD"}, 0},
        {"wildcard_first_match_in_name_order", {d + "/X*.MSG"}, 30},
        {"question_mark", {d + "/X?.MSG", d + "/?.SQD"}, 130},
        {"wildcard_finds_directory", {d + "/S*"}, 0},
        {"wildcard_without_match", {d + "/*.NONE"}, 0},
        {"wildcard_in_directory_part", {d + "/S*/inner"}, 0},
        {"brackets_are_plain_characters", {d + "/[x].BBS", d + "/[x]*"}, 10},
        {"star_sees_hidden_files", {d + "/*hidden"}, 10},
        {"missing_directory", {d + "/nope/*.SQD"}, 0},
    };
    for (const SumCase& c : kCases) {
        StringList list;
        for (const std::string& entry : c.entries) list.Add(entry);
        EXPECT_EQ(SumFileSizes(list), c.total) << c.name;
    }
}

TEST(SumFileSizes, GoesBeyond32Bits) {
    TempDir dir;
    const std::string big = dir / "BIG.JDT";
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const std::int64_t five_gib = std::int64_t{5} << 30;
    ASSERT_EQ(ftruncate(fd, five_gib), 0);
    close(fd);
    WriteFile(dir / "SMALL.SQD", std::string(100, 's'));

    StringList list;
    list.Add(big);
    list.Add((dir / "SMALL.SQD").string());
    EXPECT_EQ(SumFileSizes(list), five_gib + 100);
}

}  // namespace
}  // namespace quarnel
