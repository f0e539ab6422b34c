// The list commands as a sysop uses them: each case starts from the bytes of a list file (or
// none), runs one command and compares the file's bytes, the exit status and the output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "child_process.h"
#include "platform/file_lock.h"
#include "test_support.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::ChildResult;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The commands speak English here, whose texts these tests name; language_test.cpp has the
// German ones.
ChildOptions InEnglish(ChildOptions options) {
    PinLanguage(options, "en_US.UTF-8");
    return options;
}
ChildResult RunInEnglish(ChildOptions options) {
    return test::RunChild(InEnglish(std::move(options)));
}

constexpr const char* kProfile =
    "[FileNames]\nOrigSave=ORIGIN.TXT\nConfName=ORIGL.CFG\nExcludeName=ORIGIN.EXC\n";

struct Entry {
    std::string text;
    std::uint8_t state;
};

// The exclusion file's layout, written out here by hand: the two little-endian offsets, the
// texts as CR LF lines, one state byte per entry.
std::string Exc(const std::vector<Entry>& entries) {
    std::uint32_t text_size = 0;
    for (const Entry& e : entries) text_size += static_cast<std::uint32_t>(e.text.size() + 2);
    std::string bytes = {8, 0, 0, 0};
    const std::uint32_t states = 8 + text_size;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((states >> (8 * i)) & 0xFF));
    for (const Entry& e : entries) bytes += e.text + "\r\n";
    for (const Entry& e : entries) bytes.push_back(static_cast<char>(e.state));
    return bytes;
}

// A change prints nothing on standard output; standard error holds err_has, or nothing
// when it is "".
void ExpectQuietOr(const ChildResult& r, const std::string& err_has) {
    EXPECT_EQ(r.out, "");
    if (err_has.empty()) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_NE(r.err.find(err_has), std::string::npos) << r.err;
    }
}

class ListCommand : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(dir_ / "q.INI", kProfile); }

    ChildResult Run(const std::string& list, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {QUARNEL_PROGRAM, "--profile", "q.INI", list};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunInEnglish(ChildOptions(std::move(argv), dir_.path()));
    }
    // The file's bytes, or nullopt when it is not there.
    std::optional<std::string> Bytes(const std::string& name) const {
        if (!fs::exists(dir_ / name)) return std::nullopt;
        return ReadFile(dir_ / name);
    }
    void Put(const std::string& name, const std::optional<std::string>& bytes) {
        fs::remove(dir_ / name);
        if (bytes) WriteFile(dir_ / name, *bytes);
    }
    // The folder as the program sees it (getcwd gives it without symbolic links).
    std::string Dir() const { return fs::canonical(dir_.path()).string(); }

    TempDir dir_;
};

// --- exclusions ---------------------------------------------------------------------------

struct ExclusionCase {
    const char* name;
    std::optional<std::string> before;  // nullopt: no exclusion file
    std::vector<std::string> args;      // after "exclusions"
    int status;
    std::optional<std::string> after;  // nullopt: as before
    std::string err_has;               // a piece of the message ("" when none is expected)
};

const std::string kLong(256, 'x');

const ExclusionCase kExclusionCases[] = {
    {"add_creates_the_file", std::nullopt, {"add", "Spam BBS"}, 0, Exc({{"Spam BBS", 1}}), ""},
    {"add_contained", std::nullopt, {"add", "--contained", "telnet"}, 0, Exc({{"telnet", 2}}), ""},
    {"add_sorts_in_and_keeps_equal_texts_in_their_order",
     Exc({{"_mail", 1}, {"alpha", 2}, {"Zulu", 1}}),
     {"add", "beta", "ALPHA"},
     0,
     Exc({{"_mail", 1}, {"alpha", 2}, {"ALPHA", 1}, {"beta", 1}, {"Zulu", 1}}),
     ""},
    {"add_stores_code_page_437",
     std::nullopt,
     {"add", "Müller ½"},
     0,
     Exc({{"M\x81ller \xAB", 1}}),
     ""},
    {"add_a_text_starting_with_a_dash",
     std::nullopt,
     {"add", "--", "-=Spam=-"},
     0,
     Exc({{"-=Spam=-", 1}}),
     ""},
    {"add_same_text_as_the_other_kind",
     Exc({{"telnet", 1}}),
     {"add", "--contained", "telnet"},
     0,
     Exc({{"telnet", 1}, {"telnet", 2}}),
     ""},
    {"add_loaded_file_takes_the_dialog_rules",
     // Unsorted, one unknown state byte (kept) and one entry without any (read as whole).
     std::string("\x08\x00\x00\x00\x0E\x00\x00\x00", 8) + "b\r\na\r\n\x09",
     {"add", "c"},
     0,
     Exc({{"a", 1}, {"b", 9}, {"c", 1}}),
     "was cut: 1 of 2 entries have no state byte, so a harvest does not use the file; they "
     "are read as 'whole', and a change stores them so"},
    {"refuses_an_empty_text", Exc({{"a", 1}}), {"add", ""}, 1, std::nullopt, "empty"},
    {"refuses_a_line_break", Exc({{"a", 1}}), {"add", "two\nlines"}, 1, std::nullopt, "line break"},
    // Characters that code page 437 stores as a line end: refused as a typed one is.
    {"refuses_a_note_stored_as_cr",
     Exc({{"a", 1}}),
     {"add", "Cafe \u266A Online"},
     1,
     std::nullopt,
     "refused 'Cafe \u266A Online': as stored (code page 437) it holds a line break, Ctrl-Z or "
     "NUL"},
    {"refuses_a_circle_stored_as_lf",
     Exc({{"a", 1}}),
     {"add", "--contained", "x\u25D9"},
     1,
     std::nullopt,
     "line break"},
    {"refuses_an_arrow_stored_as_ctrl_z",
     Exc({{"a", 1}}),
     {"add", "good", "\u2192 next"},
     1,
     std::nullopt,
     "line break"},
    {"keeps_other_symbols_below_0x20",
     std::nullopt,
     {"add", "\u263A \u2665 \u2190"},
     0,
     Exc({{"\x01 \x03 \x1B", 1}}),
     ""},
    {"refuses_a_text_the_file_cannot_hold",
     Exc({{"a", 1}}),
     {"add", kLong},
     1,
     std::nullopt,
     "255"},
    {"refuses_a_character_without_a_byte",
     Exc({{"a", 1}}),
     {"add", "Star \u2605"},
     1,
     std::nullopt,
     "code page 437"},
    {"refuses_bytes_that_are_not_utf8", Exc({{"a", 1}}), {"add", "\xFF"}, 1, std::nullopt, "UTF-8"},
    {"refuses_the_same_entry_twice",
     Exc({{"a", 2}}),
     {"add", "--contained", "a"},
     1,
     std::nullopt,
     "already"},
    {"refuses_all_when_one_is_refused",
     Exc({{"a", 1}}),
     {"add", "good", ""},
     1,
     std::nullopt,
     "empty"},
    {"remove_takes_the_whole_entry_and_keeps_the_contained_one",
     Exc({{"a", 1}, {"b", 2}, {"b", 1}, {"B", 1}}),
     {"remove", "b"},
     0,
     Exc({{"a", 1}, {"b", 2}, {"B", 1}}),
     "note: kept the 'contained' entry 'b'; 'exclusions remove --contained' removes it"},
    {"remove_contained_takes_the_contained_entry_and_keeps_the_whole_one",
     Exc({{"a", 1}, {"b", 2}, {"b", 1}, {"B", 1}}),
     {"remove", "--contained", "b"},
     0,
     Exc({{"a", 1}, {"b", 1}, {"B", 1}}),
     "note: kept the 'whole' entry 'b'; 'exclusions remove' without --contained removes it"},
    {"remove_without_an_entry_of_the_other_kind_says_nothing",
     Exc({{"a", 2}, {"b", 1}}),
     {"remove", "--contained", "a"},
     0,
     Exc({{"b", 1}}),
     ""},
    {"remove_takes_entries_that_act_not",
     Exc({{"a", 3}, {"b", 9}, {"c", 1}}),
     {"remove", "a", "b"},
     0,
     Exc({{"c", 1}}),
     ""},
    {"remove_of_a_contained_only_text_is_an_error",
     Exc({{"a", 2}}),
     {"remove", "a"},
     1,
     std::nullopt,
     "only as 'contained': 'exclusions remove --contained' removes it"},
    {"remove_contained_of_a_whole_only_text_is_an_error",
     Exc({{"a", 1}}),
     {"remove", "--contained", "a"},
     1,
     std::nullopt,
     "only as 'whole', not as 'contained'"},
    {"remove_keeps_an_inactive_entrys_byte",
     Exc({{"a", 1}, {"odd", 0xF0}}),
     {"remove", "a"},
     0,
     Exc({{"odd", 0xF0}}),
     ""},
    {"remove_of_a_text_not_there_is_an_error",
     Exc({{"a", 1}}),
     {"remove", "A"},
     1,
     std::nullopt,
     "not in the exclusion list"},
    {"remove_all_or_nothing",
     Exc({{"a", 1}, {"b", 1}}),
     {"remove", "a", "zz"},
     1,
     std::nullopt,
     "'zz'"},
    {"remove_from_no_file",
     std::nullopt,
     {"remove", "a"},
     1,
     std::nullopt,
     "not in the exclusion list"},
    {"malformed_file_is_left_alone",
     std::string("\x08\x00\x00", 3),
     {"add", "x"},
     1,
     std::nullopt,
     "ORIGIN.EXC"},
    {"state_offset_beyond_the_end_is_left_alone",
     std::string("\x08\x00\x00\x00\xFF\x00\x00\x00", 8) + "a\r\n",
     {"remove", "a"},
     1,
     std::nullopt,
     "ORIGIN.EXC"},
};

TEST_F(ListCommand, ExclusionsChangeTheFileAsTheDialogWould) {
    for (const ExclusionCase& c : kExclusionCases) {
        SCOPED_TRACE(c.name);
        Put("ORIGIN.EXC", c.before);
        const ChildResult r = Run("exclusions", c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(Bytes("ORIGIN.EXC"), c.after ? c.after : c.before);
        ExpectQuietOr(r, c.err_has);
    }
}

// A list named through a link to a file not yet made is no list yet, as for a harvest: the
// first change makes the file the link points to, and the link stays.
TEST_F(ListCommand, LinkToAListNotYetMadeIsAnEmptyList) {
    fs::create_directory(dir_ / "lists");
    fs::create_symlink("lists/ORIGIN.EXC", dir_ / "ORIGIN.EXC");
    fs::create_symlink("lists/ORIGL.CFG", dir_ / "ORIGL.CFG");
    WriteFile(dir_ / "A.SQD", "");

    ChildResult r = Run("exclusions", {"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    r = Run("exclusions", {"add", "a"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Bytes("lists/ORIGIN.EXC"), Exc({{"a", 1}}));
    r = Run("bases", {"add", "A.SQD"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Bytes("lists/ORIGL.CFG"), Dir() + "/A.SQD\r\n");
    EXPECT_TRUE(fs::is_symlink(dir_ / "ORIGIN.EXC"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "ORIGL.CFG"));
}

TEST_F(ListCommand, ExclusionsListShowsKindAndTextWithoutControlBytes) {
    Put("ORIGIN.EXC",
        Exc({{"\x1B[2J wipe", 1}, {"Gr\x81n", 2}, {"old", 3}, {"zero", 0}, {"odd", 7}}));
    const ChildResult r = Run("exclusions", {"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    // An escape byte in a text shows as code page 437's arrow, not as a terminal command. A
    // state byte the file should not hold makes an entry that acts not at all.
    EXPECT_EQ(r.out,
              "whole     \u2190[2J wipe\n"
              "contained Grün\n"
              "inactive  odd\n"
              "grayed    old\n"
              "inactive  zero\n");

    // A cut file, which a harvest refuses, is listed as the dialog loads it, with a note.
    const std::string cut = Exc({{"a", 2}, {"b", 2}, {"c", 2}});
    Put("ORIGIN.EXC", cut.substr(0, cut.size() - 2));
    const ChildResult cut_list = Run("exclusions", {"list"});
    EXPECT_EQ(cut_list.status, 0) << cut_list.err;
    EXPECT_EQ(cut_list.out, "contained a\nwhole     b\nwhole     c\n");
    EXPECT_EQ(cut_list.err, "quarnel: note: " + Dir() +
                                "/ORIGIN.EXC was cut: 2 of 3 entries have no state byte, so a "
                                "harvest does not use the file; they are read as 'whole', and a "
                                "change stores them so\n");

    Put("ORIGIN.EXC", std::nullopt);
    const ChildResult empty = Run("exclusions", {"list"});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "");
    EXPECT_FALSE(Bytes("ORIGIN.EXC")) << "listing created the file";

    fs::create_directory(dir_ / "ORIGIN.EXC");
    const ChildResult unreadable = Run("exclusions", {"list"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find("ORIGIN.EXC"), std::string::npos) << unreadable.err;
}

// --- message bases ------------------------------------------------------------------------

struct BaseCase {
    const char* name;
    std::optional<std::string> before;  // "@" stands for the folder
    std::vector<std::string> args;      // after "bases"
    int status;
    std::optional<std::string> after;  // nullopt: as before
    std::string err_has;
};

const BaseCase kBaseCases[] = {
    {"add_creates_the_list_with_the_absolute_name",
     std::nullopt,
     {"add", "msg/A.SQD"},
     0,
     "@/msg/A.SQD\r\n",
     ""},
    {"add_files_each_base_under_its_group",
     "@/msg/A.JDT\r\n@/msg/A.SQD\r\n@/msg/NETMAIL.MSG\r\n",
     {"add", "msg/A.BBS", "msg/b.jdt"},
     0,
     "@/msg/A.JDT\r\n@/msg/b.jdt\r\n@/msg/A.SQD\r\n@/msg/A.BBS\r\n@/msg/NETMAIL.MSG\r\n",
     ""},
    {"add_regroups_a_hand_edited_list_as_the_dialog_saves_it",
     "msg/NETMAIL.MSG\r\n\r\nab\r\nmsg/A.SQD",
     {"add", "msg/A.JDT"},
     0,
     "@/msg/A.JDT\r\nmsg/A.SQD\r\nmsg/NETMAIL.MSG\r\n",
     ""},
    {"add_normalises_the_name",
     std::nullopt,
     {"add", "./msg/../msg/A.SQD"},
     0,
     "@/msg/A.SQD\r\n",
     ""},
    // msg/away is a link to the folder other: its ".." is the test folder, not msg.
    {"add_keeps_a_parent_step_after_a_link",
     std::nullopt,
     {"add", "msg/away/../msg/A.SQD"},
     0,
     "@/msg/away/../msg/A.SQD\r\n",
     ""},
    {"add_of_a_missing_base_is_noted",
     std::nullopt,
     {"add", "msg/LATER.SQD"},
     0,
     "@/msg/LATER.SQD\r\n",
     "does not exist"},
    {"refuses_a_base_already_listed",
     "@/msg/A.SQD\r\n",
     {"add", "msg/A.SQD"},
     1,
     std::nullopt,
     "already"},
    {"refuses_a_base_listed_by_its_relative_name",
     "msg/A.SQD\r\n",
     {"add", "msg/A.SQD"},
     1,
     std::nullopt,
     "already"},
    {"refuses_a_base_listed_through_a_link",
     "@/msg/A.SQD\r\n",
     {"add", "msg/LINK.SQD"},
     1,
     std::nullopt,
     "already"},
    // The paths of one command are checked against those added before them, by name and as
    // files on disk, found and missing alike.
    {"refuses_the_same_base_twice_in_one_command",
     std::nullopt,
     {"add", "msg/A.SQD", "msg/LINK.SQD"},
     1,
     std::nullopt,
     "refused 'msg/LINK.SQD': already in the message-base list as @/msg/A.SQD"},
    {"refuses_a_missing_base_twice_in_one_command",
     std::nullopt,
     {"add", "msg/LATER.SQD", "msg/NEW.JDT", "msg/away/../msg/LATER.SQD"},
     1,
     std::nullopt,
     "already in the message-base list as @/msg/LATER.SQD"},
    {"refuses_all_when_one_is_refused",
     "@/msg/A.SQD\r\n",
     {"add", "msg/A.JDT", "msg/A.SQD"},
     1,
     std::nullopt,
     "already"},
    // The list keeps no line of two bytes or fewer: such an entry would be gone at the next
    // read, while the command said it was added.
    {"refuses_an_empty_path", "@/msg/A.SQD\r\n", {"add", ""}, 1, std::nullopt, "empty"},
    {"refuses_a_path_the_list_would_drop",
     "@/msg/A.SQD\r\n",
     {"add", "/a"},
     1,
     std::nullopt,
     "too short"},
    {"refuses_a_name_the_list_cannot_hold",
     std::nullopt,
     {"add", std::string(300, 'n')},
     1,
     std::nullopt,
     "255"},
    {"refuses_a_name_with_a_line_break",
     "@/msg/A.SQD\r\n",
     {"add", "msg/A\nB.SQD"},
     1,
     std::nullopt,
     "line break"},
    // The profile's own files are no message bases; a harvest refuses to run while its origin
    // file is listed (the profile names ORIGIN.TXT, ORIGIN.EXC and ORIGL.CFG in this folder).
    {"refuses_the_origin_file",
     "@/msg/A.SQD\r\n",
     {"add", "ORIGIN.TXT"},
     1,
     std::nullopt,
     "refused 'ORIGIN.TXT': it is the origin file @/ORIGIN.TXT, which a harvest writes"},
    {"refuses_a_link_to_the_origin_file",
     std::nullopt,
     {"add", "msg/ORIGIN.LNK"},
     1,
     std::nullopt,
     "it is the origin file"},
    {"refuses_the_exclusion_file",
     "@/msg/A.SQD\r\n",
     {"add", "msg/../ORIGIN.EXC"},
     1,
     std::nullopt,
     "it is the exclusion file @/ORIGIN.EXC, no message base"},
    {"refuses_the_list_itself",
     "@/msg/A.SQD\r\n",
     {"add", "ORIGL.CFG"},
     1,
     std::nullopt,
     "it is the message-base list @/ORIGL.CFG itself"},
    {"refuses_the_profile",
     "@/msg/A.SQD\r\n",
     {"add", "msg/A.JDT", "q.INI"},
     1,
     std::nullopt,
     "it is the profile @/q.INI, no message base"},
    {"remove_by_relative_name",
     "@/msg/A.JDT\r\n@/msg/A.SQD\r\n",
     {"remove", "msg/A.SQD"},
     0,
     "@/msg/A.JDT\r\n",
     ""},
    {"remove_by_the_name_as_listed",
     "msg/A.JDT\r\n@/msg/A.SQD\r\n",
     {"remove", "msg/A.JDT"},
     0,
     "@/msg/A.SQD\r\n",
     ""},
    {"remove_of_a_base_not_listed_is_an_error",
     "@/msg/A.SQD\r\n",
     {"remove", "msg/A.JDT"},
     1,
     std::nullopt,
     "not in the message-base list"},
    {"remove_several_by_name_and_by_file",
     "@/msg/A.JDT\r\nmsg/A.SQD\r\n@/msg/b.jdt\r\n@/msg/A.BBS\r\n",
     {"remove", "msg/A.BBS", "msg/LINK.SQD", "msg/A.JDT"},
     0,
     "@/msg/b.jdt\r\n",
     ""},
    // Each entry goes for the first path that names it, as if they were removed in turn.
    {"remove_of_two_names_of_one_entry_finds_it_once",
     "@/msg/A.JDT\r\n@/msg/A.SQD\r\n",
     {"remove", "msg/A.SQD", "msg/LINK.SQD"},
     1,
     std::nullopt,
     "'msg/LINK.SQD' is not in the message-base list"},
    {"remove_all_or_nothing",
     "@/msg/A.JDT\r\n@/msg/A.SQD\r\n",
     {"remove", "msg/A.SQD", "msg/A.BBS"},
     1,
     std::nullopt,
     "A.BBS"},
};

std::optional<std::string> WithDir(const std::optional<std::string>& text, const std::string& dir) {
    if (!text) return std::nullopt;
    std::string out;
    for (char c : *text) {
        if (c == '@') {
            out += dir;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

TEST_F(ListCommand, BasesChangeTheListAsTheDialogWould) {
    fs::create_directory(dir_ / "msg");
    for (const char* name : {"A.JDT", "A.SQD", "A.BBS", "b.jdt", "NETMAIL.MSG"}) {
        WriteFile(dir_ / "msg" / name, "");
    }
    fs::create_symlink("A.SQD", dir_ / "msg" / "LINK.SQD");
    fs::create_symlink("../ORIGIN.TXT", dir_ / "msg" / "ORIGIN.LNK");
    fs::create_directory(dir_ / "other");
    fs::create_directory_symlink("../other", dir_ / "msg" / "away");
    for (const BaseCase& c : kBaseCases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> before = WithDir(c.before, Dir());
        Put("ORIGL.CFG", before);
        const ChildResult r = Run("bases", c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(Bytes("ORIGL.CFG"), c.after ? WithDir(c.after, Dir()) : before);
        ExpectQuietOr(r, *WithDir(c.err_has, Dir()));
    }
}

TEST_F(ListCommand, BasesListShowsTheEntriesTheHarvestReads) {
    Put("ORIGL.CFG", "/fido/A.SQD\r\n\r\nab\n/fido/B.JDT");
    const ChildResult r = Run("bases", {"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "/fido/A.SQD\n/fido/B.JDT\n");
    EXPECT_EQ(Bytes("ORIGL.CFG"), "/fido/A.SQD\r\n\r\nab\n/fido/B.JDT");
}

// The list in a folder of its own, the command run from its parent: a relative entry names
// the base beside the list, a typed path counts from the working folder.
TEST_F(ListCommand, BasesTakeRelativeEntriesFromTheListsFolder) {
    fs::create_directories(dir_ / "fido" / "msg");
    WriteFile(dir_ / "fido" / "msg" / "A.SQD", "");
    WriteFile(dir_ / "fido" / "msg" / "B.JDT", "");
    WriteFile(dir_ / "fido" / "q.INI", kProfile);
    const std::string listed = "msg/A.SQD\r\nmsg/B.JDT\r\n";
    const std::string fido = Dir() + "/fido/";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string after;
        std::string out;
        std::string err_has;
    };
    const Row rows[] = {
        {"list_names_the_files_beside_the_list",
         {"list"},
         0,
         listed,
         fido + "msg/A.SQD\n" + fido + "msg/B.JDT\n",
         ""},
        {"add_of_a_base_listed_relative_to_the_list",
         {"add", "fido/msg/A.SQD"},
         1,
         listed,
         "",
         "already in the message-base list as msg/A.SQD"},
        {"remove_by_a_path_relative_to_the_working_folder",
         {"remove", "fido/msg/A.SQD"},
         0,
         "msg/B.JDT\r\n",
         "",
         ""},
        {"remove_by_the_absolute_path", {"remove", fido + "msg/B.JDT"}, 0, "msg/A.SQD\r\n", "", ""},
        {"remove_of_the_entry_as_listed_though_the_working_folder_differs",
         {"remove", "msg/A.SQD"},
         0,
         "msg/B.JDT\r\n",
         "",
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Put("fido/ORIGL.CFG", listed);
        std::vector<std::string> argv = {QUARNEL_PROGRAM, "--profile", "fido/q.INI", "bases"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const ChildResult r = RunInEnglish(ChildOptions(std::move(argv), dir_.path()));
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_EQ(Bytes("fido/ORIGL.CFG"), row.after);
        EXPECT_EQ(r.out, row.out);
        if (row.err_has.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(row.err_has), std::string::npos) << r.err;
        }
    }
}

// A working folder removed under a cron job's feet: a relative path names no file there, and
// stored as typed it would name one beside the list instead.
TEST_F(ListCommand, BasesAddFromARemovedWorkingFolderIsRefused) {
    fs::create_directories(dir_ / "fido" / "msg");
    WriteFile(dir_ / "fido" / "q.INI", kProfile);
    const std::string listed = "msg/A.SQD\r\n";
    Put("fido/ORIGL.CFG", listed);
    const ChildResult r = RunInEnglish(ChildOptions(
        {"/bin/bash", "-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\" \"$@\"",
         QUARNEL_PROGRAM, "--profile", Dir() + "/fido/q.INI", "bases", "add", "msg/B.SQD"},
        dir_.path()));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("working folder is gone"), std::string::npos) << r.err;
    EXPECT_EQ(Bytes("fido/ORIGL.CFG"), listed);
}

// --- a list that is another file of the profile -------------------------------------------

TEST_F(ListCommand, ListThatIsAnotherFileOfTheProfileIsNotChanged) {
    // A slip in the profile names one file twice: written as a list, the origin file, the
    // binary exclusion file or the profile itself would be garbled (lines regrouped, short
    // lines and the state bytes dropped).
    const std::string origins = "A\r\nStored Origin\r\n";
    const std::string exclusions = Exc({{"a", 1}, {"b", 2}});
    const std::string bases = "/fido/A.SQD\r\n";
    struct Row {
        const char* name;
        const char* key;    // the profile key that names the other file
        const char* value;  // as written in the profile
        std::vector<std::string> args;
        const char* err_has;
    };
    const Row rows[] = {
        {"base_list_is_the_origin_file",
         "ConfName",
         "ORIGIN.TXT",
         {"bases", "add", "/fido/B.SQD"},
         "is also the origin file"},
        {"base_list_is_the_exclusion_file",
         "ConfName",
         "ORIGIN.EXC",
         {"bases", "add", "/fido/B.SQD"},
         "is also the exclusion file"},
        {"base_list_is_the_profile",
         "ConfName",
         "p.INI",
         {"bases", "add", "/fido/B.SQD"},
         "is also the profile"},
        {"exclusion_file_is_the_base_list",
         "ExcludeName",
         "./ORIGL.CFG",
         {"exclusions", "add", "c"},
         "is also the message-base list"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Put("ORIGIN.TXT", origins);
        Put("ORIGIN.EXC", exclusions);
        Put("ORIGL.CFG", bases);
        std::string profile = "[FileNames]\n";
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"OrigSave", "ORIGIN.TXT"},
              {"ConfName", "ORIGL.CFG"},
              {"ExcludeName", "ORIGIN.EXC"}}) {
            profile += key + "=" + (key == row.key ? row.value : value) + "\n";
        }
        Put("p.INI", profile);
        std::vector<std::string> argv = {QUARNEL_PROGRAM, "--profile", "p.INI"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const ChildResult r = RunInEnglish(ChildOptions(std::move(argv), dir_.path()));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(row.err_has), std::string::npos) << r.err;
        EXPECT_EQ(Bytes("ORIGIN.TXT"), origins);
        EXPECT_EQ(Bytes("ORIGIN.EXC"), exclusions);
        EXPECT_EQ(Bytes("ORIGL.CFG"), bases);
        EXPECT_EQ(Bytes("p.INI"), profile);
    }
}

// --- changes at the same time ------------------------------------------------------------

TEST_F(ListCommand, ChangesAtTheSameTimeAllTakeEffect) {
    // Each command reads the list, changes it and writes it back: without one change waiting
    // for the other, the later write drops the entries of the earlier one.
    constexpr int kCommands = 8;
    struct Row {
        const char* list;
        const char* file;
        std::vector<std::string> (*args)(int i);
    };
    const Row rows[] = {
        {"bases", "ORIGL.CFG",
         [](int i) {
             return std::vector<std::string>{"add", "/fido/AREA" + std::to_string(i) + ".SQD"};
         }},
        {"exclusions", "ORIGIN.EXC",
         [](int i) {
             return std::vector<std::string>{"add", "Spam " + std::to_string(i)};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.list);
        for (int round = 0; round < 3; ++round) {
            Put(row.file, std::nullopt);
            std::vector<std::unique_ptr<test::ChildProcess>> commands;
            for (int i = 0; i < kCommands; ++i) {
                std::vector<std::string> argv = {QUARNEL_PROGRAM, "--profile", "q.INI", row.list};
                const std::vector<std::string> args = row.args(i);
                argv.insert(argv.end(), args.begin(), args.end());
                commands.push_back(std::make_unique<test::ChildProcess>(
                    InEnglish(ChildOptions(std::move(argv), dir_.path()))));
            }
            for (auto& command : commands) EXPECT_EQ(command->Wait(), 0) << command->err();
            const std::optional<std::string> after = Bytes(row.file);
            ASSERT_TRUE(after);
            // One line per entry: the message-base list's lines, the exclusion file's texts
            // (its two numbers and its state bytes hold no line end here).
            EXPECT_EQ(std::count(after->begin(), after->end(), '\n'), kCommands)
                << "round " << round << ": " << *after;
        }
    }
}

// --- what a killed change left ------------------------------------------------------------

TEST_F(ListCommand, ChangeClearsNewFilesThatAKilledWriterLeft) {
    // A list command or the setup dialog killed while it wrote left its new file beside the
    // list. The next change removes it; a live writer's (it holds its flock) and a file of
    // the sysop's that merely looks alike stay.
    struct Row {
        const char* list;
        const char* file;
        std::vector<std::string> args;
    };
    const Row rows[] = {
        {"bases", "ORIGL.CFG", {"add", "/fido/B.SQD"}},
        {"exclusions", "ORIGIN.EXC", {"add", "Spam"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.list);
        const std::string hidden = "." + std::string(row.file);
        const std::string stale = hidden + ".quarnel-a1B2c3D4e5F6.tmp";
        const std::string live = hidden + ".quarnel-LiveWriter01.tmp";
        const std::string users = hidden + ".backup";
        for (const std::string& name : {stale, live, users}) Put(name, "half written");
        const int live_fd = open((dir_ / live).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(live_fd, 0);
        ASSERT_EQ(flock(live_fd, LOCK_EX | LOCK_NB), 0);

        const ChildResult r = Run(row.list, row.args);
        close(live_fd);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(Bytes(stale)) << stale;
        EXPECT_EQ(Bytes(live), "half written");
        EXPECT_EQ(Bytes(users), "half written");
        EXPECT_TRUE(Bytes(row.file));
    }
}

// --- what the system does to a change -------------------------------------------------

struct ChangeRow {
    const char* list;
    const char* file;
    std::string before;
    std::vector<std::string> args;
};

const ChangeRow kChangeRows[] = {
    {"exclusions", "ORIGIN.EXC", Exc({{"a", 1}}), {"add", "b"}},
    {"bases", "ORIGL.CFG", "/fido/A.SQD\r\n", {"add", "/fido/B.SQD"}},
};

// The rename gives the new list to the name it was changed through alone: the other names of
// the file keep the old one, and the command says so as a harvest does for the origin file.
TEST_F(ListCommand, ListWithOtherNamesIsChangedWithAWarning) {
    const std::string warnings[] = {
        "quarnel: Exclusion file " + Dir() +
            "/ORIGIN.EXC replaced, but other names of the same file (hard links: 1) still show "
            "the old content\n",
        "quarnel: Message-base list " + Dir() +
            "/ORIGL.CFG replaced, but other names of the same file (hard links: 1) still show "
            "the old content\n",
    };
    for (std::size_t i = 0; i < std::size(kChangeRows); ++i) {
        const ChangeRow& row = kChangeRows[i];
        SCOPED_TRACE(row.list);
        Put(row.file, row.before);
        fs::create_hard_link(dir_ / row.file, dir_ / "other name");
        const ChildResult r = Run(row.list, row.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(warnings[i]), std::string::npos) << r.err;
        EXPECT_NE(Bytes(row.file), row.before);
        EXPECT_EQ(Bytes("other name"), row.before);
        fs::remove(dir_ / "other name");
        // With one name left, nothing to warn of.
        const ChildResult again = Run(row.list, {"remove", row.args.back()});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(Bytes(row.file), row.before);
    }
}

// A file-size limit (a cron job's ulimit -f) makes the write fail, never the process.
TEST_F(ListCommand, FileSizeLimitFailsTheWriteAndKeepsTheList) {
    for (const ChangeRow& row : kChangeRows) {
        SCOPED_TRACE(row.list);
        Put(row.file, row.before);
        ChildOptions options({QUARNEL_PROGRAM, "--profile", "q.INI", row.list}, dir_.path());
        options.args.insert(options.args.end(), row.args.begin(), row.args.end());
        options.file_size_limit = 4;
        const ChildResult r = RunInEnglish(options);
        EXPECT_EQ(r.status, 1) << "153 is a death by SIGXFSZ; " << r.err;
        EXPECT_NE(r.err.find(std::string(row.file) + ": File too large"), std::string::npos)
            << r.err;
        EXPECT_EQ(Bytes(row.file), row.before);
        EXPECT_EQ(test::NewFilesBeside(dir_.path(), row.file), std::vector<std::string>{});
    }
}

// A change that has to wait tells which process keeps it waiting.
TEST_F(ListCommand, WaitingChangeNamesTheProcessThatHoldsTheList) {
    for (const ChangeRow& row : kChangeRows) {
        SCOPED_TRACE(row.list);
        Put(row.file, row.before);
        const std::string list = Dir() + "/" + row.file;
        platform::LockFile lock;
        platform::FileError error;
        ASSERT_EQ(lock.Take(platform::LockFileNameBeside(list), 0, {}, &error),
                  platform::LockWait::kTaken)
            << error.reason;
        ChildOptions options({QUARNEL_PROGRAM, "--profile", "q.INI", row.list}, dir_.path());
        options.args.insert(options.args.end(), row.args.begin(), row.args.end());
        test::ChildProcess command(InEnglish(options));
        const std::string waiting = "quarnel: waiting for another command that changes " + list +
                                    " (process " + std::to_string(getpid()) + ")\n";
        EXPECT_TRUE(command.WaitForErr(waiting, std::chrono::seconds(8))) << command.err();
        lock.Release();
        EXPECT_EQ(command.Wait(), 0) << command.err();
        EXPECT_NE(Bytes(row.file), row.before);
    }
}

// A name of up to 255 bytes is a name a list may have, though its lock file and new files
// could not carry it whole.
TEST_F(ListCommand, ListsWithTheLongestNamesAreChanged) {
    const std::string exclusion_file = std::string(251, 'e') + ".EXC";
    const std::string base_list = std::string(235, 'b') + ".CFG";
    Put("long.INI", "[FileNames]\nOrigSave=ORIGIN.TXT\nConfName=" + base_list +
                        "\nExcludeName=" + exclusion_file + "\n");
    for (const auto& [list, args, file] :
         {std::tuple<std::string, std::vector<std::string>, std::string>{
              "exclusions", {"add", "a"}, exclusion_file},
          {"bases", {"add", "/fido/A.SQD"}, base_list}}) {
        SCOPED_TRACE(list);
        std::vector<std::string> argv = {QUARNEL_PROGRAM, "--profile", "long.INI", list};
        argv.insert(argv.end(), args.begin(), args.end());
        const ChildResult r = RunInEnglish(ChildOptions(std::move(argv), dir_.path()));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Bytes(file)) << "not written";
    }
}

// --- another user ---------------------------------------------------------------------

TEST_F(ListCommand, ListsTheUserMayNotWriteOrReadAreLeftAlone) {
    // Permission bits do not bar root: as root the commands run as the user nobody. A
    // folder nobody may write (not even its owner), a list nobody may read.
    const std::string exc = Exc({{"a", 1}});
    Put("ORIGIN.EXC", exc);
    Put("ORIGL.CFG", "/fido/A.SQD\r\n");
    ASSERT_EQ(chmod((dir_ / "ORIGL.CFG").c_str(), 0), 0);
    ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);

    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* file;
    };
    const Row rows[] = {
        {"add_in_a_folder_nobody_may_write", {"exclusions", "add", "b"}, "ORIGIN.EXC"},
        {"remove_in_a_folder_nobody_may_write", {"exclusions", "remove", "a"}, "ORIGIN.EXC"},
        {"list_a_file_nobody_may_read", {"bases", "list"}, "ORIGL.CFG"},
        {"add_to_a_file_nobody_may_read", {"bases", "add", "/fido/B.SQD"}, "ORIGL.CFG"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChildOptions options({QUARNEL_PROGRAM, "--profile", "q.INI"}, dir_.path());
        options.args.insert(options.args.end(), row.args.begin(), row.args.end());
        options.other_user = true;
        const ChildResult r = RunInEnglish(options);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(row.file), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir_ / "ORIGL.CFG").c_str(), 0644), 0);
    EXPECT_EQ(Bytes("ORIGIN.EXC"), exc);
    EXPECT_EQ(Bytes("ORIGL.CFG"), "/fido/A.SQD\r\n");
    // No temporary file was left beside the lists.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ORIGIN.EXC", "ORIGL.CFG", "q.INI"}));
}

}  // namespace
}  // namespace quarnel
