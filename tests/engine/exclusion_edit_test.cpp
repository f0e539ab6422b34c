/*
 * Tests the edits that add and remove entries of an exclusion list file. Each test checks the
 * ExclusionEdit result, that is its error text and the entries actually changed, and the file's
 * bytes afterwards. The fixture gives every test a temporary directory with the list ORIGIN.EXC
 * and passes ORIGIN.TXT as another file of the profile. Expected files are built with
 * EncodeExclusionFile, and for batches by calling InsertExclusion one entry at a time.
 */
#include "engine/exclusion_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/list_edits.h"
#include "engine/list_files.h"
#include "platform/catalogue.h"
#include "test_support.h"

namespace quarnel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Entries = std::vector<ExclusionEntry>;

class ExclusionEditTest : public testing::Test {
protected:
    // Error texts are searched for by their English words below, so the language is set before
    // each test.
    void SetUp() override { UseLanguage(Language::kEnglish); }
    std::string List() const { return (dir_ / "ORIGIN.EXC").string(); }
    ExclusionEdit Add(const Entries& entries) {
        // The origin file is named as another file of the profile, which the edit must leave
        // alone.
        return AddExclusionEntries(List(), {(dir_ / "ORIGIN.TXT").string()}, entries, {});
    }
    TempDir dir_;
};

TEST_F(ExclusionEditTest, AddsAtTheSortedPlacesAndUndoesThemAgain) {
    const Entries before = {{"Alpha", 1}, {"zulu", 2}};
    WriteFile(List(), EncodeExclusionFile(before));
    const std::string before_bytes = ReadFile(List());

    // The batch holds Alpha with state 1, which is already in the list.
    const ExclusionEdit added = Add({{"mike", 1}, {"Alpha", 1}, {"BRAVO", 2}});
    EXPECT_EQ(added.error, "");
    // "Alpha" stands already as a whole-text entry: it is not added twice.
    EXPECT_EQ(added.changed, (Entries{{"mike", 1}, {"BRAVO", 2}}));
    // Letter case is set aside in the order, so BRAVO goes between Alpha and mike.
    EXPECT_EQ(ReadFile(List()),
              EncodeExclusionFile({{"Alpha", 1}, {"BRAVO", 2}, {"mike", 1}, {"zulu", 2}}));

    const ExclusionEdit undone = RemoveExclusionEntries(List(), {}, added.changed, {});
    EXPECT_EQ(undone.error, "");
    EXPECT_EQ(undone.changed, added.changed);
    // Removing exactly the entries that were changed restores the file byte for byte.
    EXPECT_TRUE(test::SameBytes(ReadFile(List()), before_bytes));

    // Undone once more, nothing is left to take out: the file stays.
    EXPECT_TRUE(RemoveExclusionEntries(List(), {}, added.changed, {}).changed.empty());
    EXPECT_TRUE(test::SameBytes(ReadFile(List()), before_bytes));
}

// Many entries at once (a "select all" in the window) go where inserting each in turn
// would put them, equal texts behind the ones listed, in the order given.
TEST_F(ExclusionEditTest, ManyAtOnceGoWhereOneAfterTheOtherWould) {
    const Entries listed = {{"beta", 1}, {"BETA", 2}, {"delta", 1}, {"Alpha", 1}};
    std::vector<ExclusionEntry> expected;
    // InsertExclusion puts the listed entries in order, so the file starts out in the order the
    // edit keeps.
    for (const ExclusionEntry& entry : listed) InsertExclusion(&expected, entry);
    WriteFile(List(), EncodeExclusionFile(expected));
    const Entries batch = {{"Beta", 1}, {"zulu", 1}, {"beta", 1}, {"alpha", 2},
                           {"Beta", 1}, {"BETA", 1}, {"a", 1},    {"delta", 2}};
    Entries added;
    for (const ExclusionEntry& entry : batch) {
        // An entry equal in text and state to one already there is skipped. The second Beta 1 of
        // the batch is skipped this way, and the other entries are inserted in batch order.
        if (std::find(expected.begin(), expected.end(), entry) != expected.end()) continue;
        InsertExclusion(&expected, entry);
        added.push_back(entry);
    }
    const ExclusionEdit edit = Add(batch);
    EXPECT_EQ(edit.error, "");
    EXPECT_EQ(edit.changed, added);
    EXPECT_EQ(ReadFile(List()), EncodeExclusionFile(expected));

    // Undone: the first entry equal to each goes, the ones listed before stay.
    WriteFile(List(), EncodeExclusionFile({{"x", 1}, {"x", 1}, {"y", 2}}));
    // The file holds x 1 twice, and only one of them is taken out. y 1 is not in the file, where y
    // has state 2, so it stays out of changed.
    const ExclusionEdit undone = RemoveExclusionEntries(List(), {}, {{"x", 1}, {"y", 1}}, {});
    EXPECT_EQ(undone.changed, (Entries{{"x", 1}}));
    EXPECT_EQ(ReadFile(List()), EncodeExclusionFile({{"x", 1}, {"y", 2}}));
}

TEST_F(ExclusionEditTest, AMissingListIsMade) {
    EXPECT_EQ(Add({{"spam", 2}}).error, "");
    EXPECT_EQ(ReadFile(List()), EncodeExclusionFile({{"spam", 2}}));
}

struct RefusalCase {
    const char* name;
    Entries entries;
    const char* error_has;
};

TEST_F(ExclusionEditTest, RefusesWhatCannotBeStoredAndChangesNothing) {
    WriteFile(List(), EncodeExclusionFile({{"keep", 1}}));
    const std::string before = ReadFile(List());
    // The cases are an empty text, a CR, a Ctrl-Z, a NUL and a 256-byte text. In the empty case a
    // valid entry comes first, yet nothing of the batch may be written.
    const RefusalCase kCases[] = {
        {"empty", {{"ok", 1}, {"", 2}}, "Not excluded"},
        {"cr", {{"a\rb", 1}}, "Not excluded"},
        {"ctrl_z", {{"a\x1A", 2}}, "Not excluded"},
        {"nul", {{std::string("a\0b", 3), 2}}, "Not excluded"},
        {"too_long", {{std::string(256, 'x'), 1}}, "Not excluded"},
    };
    for (const RefusalCase& c : kCases) {
        const ExclusionEdit edit = Add(c.entries);
        EXPECT_NE(edit.error.find(c.error_has), std::string::npos) << c.name << ": " << edit.error;
        EXPECT_TRUE(edit.changed.empty()) << c.name;
        EXPECT_EQ(ReadFile(List()), before) << c.name;
    }
    // 255 bytes is the longest text accepted.
    EXPECT_EQ(Add({{std::string(255, 'x'), 1}}).error, "");
}

TEST_F(ExclusionEditTest, NeverWritesAnotherFileOfTheProfile) {
    // The origin file named as the exclusion list: writing it would garble the collection.
    WriteFile(dir_ / "ORIGIN.TXT", "Spam BBS\r\n");
    // The list path is a symbolic link to the origin file, so both names reach the same file.
    std::filesystem::create_symlink(dir_ / "ORIGIN.TXT", List());
    const ExclusionEdit edit = Add({{"Spam BBS", 1}});
    EXPECT_NE(edit.error.find("is the same file as"), std::string::npos) << edit.error;
    EXPECT_EQ(ReadFile(dir_ / "ORIGIN.TXT"), "Spam BBS\r\n");
}

TEST_F(ExclusionEditTest, AnUnreadableListIsToldAndKept) {
    // The list reader cannot take these eleven bytes. The edit must report an error and leave them
    // as they are.
    WriteFile(List(), std::string("\x08\x00\x00\x00\x40\x00\x00\x00"
                                  "a\r\n",
                                  11));
    const std::string before = ReadFile(List());
    const ExclusionEdit edit = Add({{"b", 1}});
    EXPECT_NE(edit.error, "");
    EXPECT_EQ(ReadFile(List()), before);
}

}  // namespace
}  // namespace quarnel
