#include "engine/list_edits.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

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

// The rules of a new exclusion entry, as the list commands and the setup dialog keep them: the
// same text may stand once per kind.
TEST(CheckNewExclusion, RefusesWhatWouldReadBackAsAnotherEntry) {
    const std::vector<ExclusionEntry> listed = {{"Spam BBS", 1}, {"telnet", 2}};
    const struct {
        const char* name;
        ExclusionEntry entry;
        ExclusionVerdict verdict;
    } cases[] = {
        {"new", {"Other BBS", 1}, ExclusionVerdict::kAccepted},
        {"same_text_and_kind", {"Spam BBS", 1}, ExclusionVerdict::kListed},
        {"same_text_other_kind", {"Spam BBS", 2}, ExclusionVerdict::kAccepted},
        {"other_letter_case", {"spam bbs", 1}, ExclusionVerdict::kAccepted},
        {"empty", {"", 1}, ExclusionVerdict::kEmpty},
        {"cr_as_stored", {"a\rb", 1}, ExclusionVerdict::kLineEnd},
        {"nul", {std::string("a\0b", 3), 2}, ExclusionVerdict::kLineEnd},
        {"255_bytes", {std::string(255, 'x'), 1}, ExclusionVerdict::kAccepted},
        {"256_bytes", {std::string(256, 'x'), 1}, ExclusionVerdict::kTooLong},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckNewExclusion(listed, c.entry), c.verdict) << c.name;
}

// A message base to add: none of the profile's own files, no entry twice, whether the list
// names it as it stands, relative to the list's folder, or through a link.
TEST(CheckNewMessageBase, RefusesTheProfilesFilesAndWhatIsListed) {
    test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    for (const char* name : {"A.SQD", "B.JDT", "C.BBS"}) test::WriteFile(dir / name, "x");
    std::filesystem::create_symlink(dir / "C.BBS", dir / "link.BBS");
    const ProfileFileNames files{folder + "quarnel.INI", folder + "ORIGIN.TXT",
                                 folder + "ORIGIN.EXC", folder + "ORIGL.CFG"};
    const std::vector<std::string> listed = {folder + "A.SQD", "B.JDT", "link.BBS"};
    const struct {
        const char* name;
        std::string base;
        BaseVerdict verdict;
        std::string other;
    } cases[] = {
        {"new", folder + "D.MSG", BaseVerdict::kAccepted, ""},
        {"listed_as_it_stands", folder + "A.SQD", BaseVerdict::kListed, folder + "A.SQD"},
        {"listed_relative_to_the_list", folder + "B.JDT", BaseVerdict::kListed, "B.JDT"},
        {"listed_through_a_link", folder + "C.BBS", BaseVerdict::kListed, "link.BBS"},
        {"origin_file", folder + "ORIGIN.TXT", BaseVerdict::kOriginFile, folder + "ORIGIN.TXT"},
        {"exclusion_file", folder + "ORIGIN.EXC", BaseVerdict::kExclusionFile,
         folder + "ORIGIN.EXC"},
        {"the_list", folder + "ORIGL.CFG", BaseVerdict::kBaseList, folder + "ORIGL.CFG"},
        {"profile", folder + "quarnel.INI", BaseVerdict::kProfile, folder + "quarnel.INI"},
        {"too_short", "/a", BaseVerdict::kTooShort, ""},
        {"line_break", folder + "a\nb.sqd", BaseVerdict::kLineEnd, ""},
        {"too_long", "/" + std::string(255, 'x'), BaseVerdict::kTooLong, ""},
    };
    for (const auto& c : cases) {
        const BaseCheck check = CheckNewMessageBase(c.base, listed, files);
        EXPECT_EQ(check.verdict, c.verdict) << c.name;
        EXPECT_EQ(check.other, c.other) << c.name;
    }
}

// A folder's message bases: the four types in any letter case, in the folder and below,
// sorted; a link to a folder is not entered, so a link back up ends nothing.
TEST(MessageBasesBelow, FindsTheFourTypesInTheFolderAndBelow) {
    test::TempDir dir;
    const std::filesystem::path root = dir / "fido";
    std::filesystem::create_directories(root / "jam" / "deep");
    std::filesystem::create_directories(root / "squish");
    for (const char* name : {"jam/net.JDT", "jam/net.JHR", "jam/deep/fido.jdt", "squish/a.sqd",
                             "squish/a.SQI", "hudson.BBS", "1.msg", "readme.txt", "noext"})
        test::WriteFile(root / name, "x");
    std::filesystem::create_directory(root / "folder.SQD");
    std::filesystem::create_directory_symlink(root, root / "squish" / "up");
    std::filesystem::create_symlink(root / "squish" / "a.sqd", root / "linked.SQD");
    std::optional<FileError> error;
    const std::vector<std::string> found = MessageBasesBelow(root.string(), &error);
    EXPECT_FALSE(error.has_value());
    const std::string r = root.string();
    EXPECT_EQ(found, (std::vector<std::string>{r + "/1.msg", r + "/hudson.BBS",
                                               r + "/jam/deep/fido.jdt", r + "/jam/net.JDT",
                                               r + "/linked.SQD", r + "/squish/a.sqd"}));

    const std::vector<std::string> none = MessageBasesBelow((root / "gone").string(), &error);
    EXPECT_TRUE(none.empty());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->file, (root / "gone").string());
}

}  // namespace
}  // namespace quarnel
