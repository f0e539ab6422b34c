// The run's report, --json and the origins commands, as a sysop's cron job and scripts use
// them: whole processes on a copy of the examples, each with a state folder of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "engine/exclusion_edit.h"
#include "engine/list_files.h"
#include "test_support.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Texts = std::vector<std::string>;

// Runs the whole program as a child process against a fresh copy of the examples folder and checks
// what it prints, the JSON it writes and the files it leaves. Each run goes through Run, which
// adds the profile, starts the child in that copy and points XDG_STATE_HOME at a state folder of
// the test's own. A harvest keeps its report in that folder, so later calls in the same test, such
// as origins list --new or origins report, read what the earlier harvest kept. Output is split
// with Lines or parsed with nlohmann::json before the checks.
class OriginsCommand : public testing::Test {
protected:
    // Each test starts from its own copy, so a harvest that replaces ORIGIN.TXT or an edit of
    // ORIGIN.EXC in one test never reaches another.
    void SetUp() override {
        fs::copy(fs::path(QUARNEL_SOURCE_DIR) / "examples", dir_.path(),
                 fs::copy_options::recursive);
    }
    // The child runs in dir_, so the relative names in quarnel.INI resolve inside the copy; LC_ALL
    // picks the language of the texts, and LANGUAGE is set empty so that it cannot pick another
    // one.
    test::ChildResult Run(std::vector<std::string> args, const std::string& language = "C") {
        args.insert(args.begin(), {QUARNEL_PROGRAM, "--profile", "quarnel.INI"});
        test::ChildOptions options(std::move(args), dir_.path());
        options.env = {
            {"XDG_STATE_HOME", state_.path().string()}, {"LC_ALL", language}, {"LANGUAGE", ""}};
        return test::RunChild(std::move(options));
    }
    // Splits on '\n' only: a trailing '\r' stays in its line, a last line without '\n' still
    // counts, and an empty text gives no lines.
    static Texts Lines(const std::string& text) {
        Texts lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The report's run object, parsed.
    json Report() {
        // The status is only expected, so parsing still runs; output that is not JSON makes
        // json::parse throw and fails the test there.
        const test::ChildResult r = Run({"origins", "report", "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(r.out);
    }

    TempDir dir_;
    TempDir state_;
};

// Done when: the report after a harvest lists exactly what a dry run listed before it.
TEST_F(OriginsCommand, TheReportListsWhatTheDryRunListedBeforeIt) {
    // Written by hand: a copy, a variant in letter case and a line beyond 79 bytes, so that
    // lines go that do not count.
    std::string stored = ReadFile(dir_ / "ORIGIN.TXT");
    // The 85-byte line is expected below to be merged into its first 79 bytes.
    stored += "Factory Point * Tallinn\r\nMODERN frame NET\r\n" + std::string(85, 'Z') + "\r\n";
    WriteFile(dir_ / "ORIGIN.TXT", stored);

    const test::ChildResult dry = Run({"--harvest", "--no-pause", "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    Texts added;
    Texts removed;
    Texts repeated;
    // The flag turns on at the "Doppelte Zeilen" heading and never turns off, so every "- " line
    // after it is a repeated line and every one before it a removed one.
    bool under_head = false;
    for (const std::string& line : Lines(dry.out)) {
        if (line.starts_with("+ ")) {
            added.push_back(line.substr(2));
        } else if (line.starts_with("- ")) {
            (under_head ? repeated : removed).push_back(line.substr(2));
        } else if (line.starts_with("Doppelte Zeilen")) {
            under_head = true;
        }
    }
    // The lines added by hand must give exactly two repeated lines, or the comparison with the
    // report below proves little.
    ASSERT_EQ(repeated.size(), 2u) << dry.out;

    const test::ChildResult harvest = Run({"--harvest", "--no-pause"});
    ASSERT_EQ(harvest.status, 0) << harvest.err;
    // The summary at the end is the same whether or not the run is dry.
    EXPECT_EQ(Lines(harvest.out).back(), Lines(dry.out).back());
    const json report = Report();
    EXPECT_EQ(report["added_texts"].get<Texts>(), added);
    Texts report_removed;
    Texts report_repeated;
    // The report keeps removed and repeated lines in one array, told apart by "repeated";
    // splitting it keeps the dry run's order for comparison.
    for (const json& line : report["removed_lines"]) {
        (line["repeated"].get<bool>() ? report_repeated : report_removed)
            .push_back(line["text"].get<std::string>());
    }
    EXPECT_EQ(report_removed, removed);
    EXPECT_EQ(report_repeated, repeated);
    EXPECT_EQ(report["added"], added.size());
    EXPECT_EQ(report["removed"], removed.size());
    EXPECT_EQ(report["repeated"], repeated.size());
    EXPECT_EQ(report["count"].get<std::size_t>(), added.size() - removed.size());
    // The report names the origin file by its absolute, resolved path.
    EXPECT_EQ(report["origin_file"], fs::canonical(dir_ / "ORIGIN.TXT").string());
    // Each line removed says why.
    for (const json& line : report["removed_lines"]) {
        const std::string text = line["text"];
        // Lost Mill goes through a contained-text rule of ORIGIN.EXC, the lowercase variant merges
        // into the capitalised text already stored, and the long Z line merges into its 79-byte
        // start.
        if (text.starts_with("Lost Mill")) {
            EXPECT_EQ(line["cause"], "excluded");
            EXPECT_EQ(line["rule"], (json{{"text", "telnet"}, {"kind", "contained"}}));
        } else if (text == "MODERN frame NET") {
            EXPECT_EQ(line["cause"], "merged");
            EXPECT_EQ(line["into"], "MODERN FRAME NET");
        } else if (text.starts_with("ZZZ")) {
            EXPECT_EQ(line["into"], std::string(79, 'Z'));
        }
    }

    // origins list --new prints the texts added, and origins report says it for people.
    const test::ChildResult fresh = Run({"origins", "list", "--new"});
    // list --new reads the report the harvest kept, not the origin file.
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(Lines(fresh.out), added);
    const test::ChildResult told = Run({"origins", "report"});
    EXPECT_EQ(told.status, 0) << told.err;
    EXPECT_NE(told.out.find("- Lost Mill BBS (telnet chapel-rusty.example)  (excluded by the "
                            "contained-text rule \"telnet\")\n"),
              std::string::npos)
        << told.out;
    EXPECT_NE(told.out.find("+ \xC3\xA5rger Planet\n"), std::string::npos) << told.out;

    // A dry run keeps no report: the next harvest's additions are still the last ones.
    ASSERT_EQ(Run({"--harvest", "--no-pause", "--dry-run"}).status, 0);
    // The dry run kept nothing, so --new still shows the real harvest's additions.
    EXPECT_EQ(Lines(Run({"origins", "list", "--new"}).out), added);
}

TEST_F(OriginsCommand, HarvestJsonIsOneObjectAndOnlyItsTextsFollowTheLanguage) {
    // A base that does not exist costs a warning only: the run below still exits 0.
    WriteFile(dir_ / "ORIGL.CFG", ReadFile(dir_ / "ORIGL.CFG") + "msgbase/MISSING.SQD\r\n");
    const std::string missing = (dir_ / "msgbase" / "MISSING.SQD").string();
    json objects[2];
    const char* languages[] = {"C", "de_DE.UTF-8"};
    for (int i = 0; i < 2; ++i) {
        const test::ChildResult r =
            Run({"--harvest", "--no-pause", "--dry-run", "--json"}, languages[i]);
        ASSERT_EQ(r.status, 0) << r.err;
        // With --json, stdout is exactly one line holding one object.
        ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
        objects[i] = json::parse(r.out);
    }
    const json& english = objects[0];
    EXPECT_EQ(english["replaced"], false);
    EXPECT_EQ(english["dry_run"], true);
    // count is added minus removed: 12 - 3 = 9.
    EXPECT_EQ(english["count"], 9);
    EXPECT_EQ(english["added"], 12);
    EXPECT_EQ(english["removed"], 3);
    EXPECT_EQ(english["error"], nullptr);
    ASSERT_EQ(english["warnings"].size(), 1u) << english.dump();
    EXPECT_EQ(english["warnings"][0]["file"], missing);
    EXPECT_EQ(english["warnings"][0]["reason"], "No such file or directory");
    // The same object in German, but for the texts.
    for (json& object : objects) object["warnings"][0].erase("text");
    EXPECT_EQ(objects[1], objects[0]);

    // A run that fails still prints its object; the error keeps its file apart.
    const std::string exclusions = (dir_ / "ORIGIN.EXC").string();
    // Eight bytes that the exclusion list cannot be read from, so the harvest fails with status 1.
    WriteFile(exclusions, std::string("\x08\x00\x00\x00\xF0\xFF\xFF\xFF", 8));
    const test::ChildResult failed = Run({"--harvest", "--no-pause", "--json"});
    EXPECT_EQ(failed.status, 1);
    const json object = json::parse(failed.out);
    EXPECT_EQ(object["replaced"], false);
    // A failed run has no counts: they are null, while "error" names the file that failed.
    EXPECT_EQ(object["count"], nullptr);
    EXPECT_EQ(object["added"], nullptr);
    EXPECT_EQ(object["error"]["file"], exclusions) << object.dump();
    EXPECT_NE(object["error"]["reason"], nullptr) << object.dump();
    EXPECT_NE(failed.err, "");
}

// A report that cannot be written costs the run nothing but a warning.
TEST_F(OriginsCommand, AReportThatCannotBeKeptIsAWarning) {
    // A plain file stands where the program's state folder would be created, so the report cannot
    // be written there.
    WriteFile(state_ / "quarnel", "a file where the folder should be");
    const test::ChildResult r = Run({"--harvest", "--no-pause", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    const json object = json::parse(r.out);
    EXPECT_EQ(object["replaced"], true);
    ASSERT_EQ(object["warnings"].size(), 1u) << object.dump();
    EXPECT_EQ(object["warnings"][0]["file"], (state_ / "quarnel").string());
    EXPECT_NE(r.err.find("The report of the run could not be kept in"), std::string::npos) << r.err;
    // The harvest still replaced ORIGIN.TXT: the 19 lines are those origins list shows after a
    // harvest in the next test.
    EXPECT_EQ(Lines(ReadFile(dir_ / "ORIGIN.TXT")).size(), 19u);
}

TEST_F(OriginsCommand, ListFiltersCountsAndWritesARandomGroup) {
    // Listing needs one harvest first; after it the origin file holds 19 texts.
    ASSERT_EQ(Run({"--harvest", "--no-pause"}).status, 0);
    const test::ChildResult all = Run({"origins", "list"});
    ASSERT_EQ(all.status, 0) << all.err;
    ASSERT_EQ(Lines(all.out).size(), 19u);
    EXPECT_EQ(Lines(all.out).back(), "\xC3\xA5rger Planet");  // code page 437 shown as UTF-8

    // --contains ignores letter case ("POINT" matches "Point") and keeps the file's order.
    EXPECT_EQ(Run({"origins", "list", "--contains", "POINT"}).out,
              "Factory Point * Tallinn\nKlaus's Point in Warszawa\nRalf's Point in Linz\n");
    // Case is ignored beyond ASCII too: "ÅRGER" finds the one "årger" line; "€", which code page
    // 437 cannot hold, finds none.
    EXPECT_EQ(Run({"origins", "list", "--contains=\xC3\x85RGER", "--count"}).out, "1\n");  // Å, å
    EXPECT_EQ(Run({"origins", "list", "--contains", "\xE2\x82\xAC", "--count"}).out, "0\n");  // €

    // A random group is the label and then "* " lines, by default in code page 437 with CRLF
    // endings; --encoding utf-8 gives UTF-8 and bare LF.
    const test::ChildResult cp437 =
        Run({"origins", "list", "--random-group", "Fido", "--contains", "rger"});
    EXPECT_EQ(cp437.out, "Fido\r\n* \x86rger Planet\r\n");
    const test::ChildResult utf8 = Run(
        {"origins", "list", "--random-group", "Fido", "--encoding", "utf-8", "--contains", "rger"});
    EXPECT_EQ(utf8.out, "Fido\n* \xC3\xA5rger Planet\n");
}

// One refused command line: its arguments, the exit status it must get and a piece of text its
// stderr must hold.
struct UsageCase {
    std::vector<std::string> args;
    int status;
    const char* err_has;
};

TEST_F(OriginsCommand, RefusesWhatItCannotDo) {
    const UsageCase kCases[] = {
        {{"origins"}, 2, "'origins' needs list or report"},
        {{"origins", "show"}, 2, "not 'show'"},
        {{"origins", "list", "x"}, 2, "takes no arguments"},
        {{"origins", "report", "--new"}, 2, "go with 'origins list'"},
        {{"origins", "list", "--json"}, 2, "--json goes with"},
        {{"exclusions", "list", "--json"}, 2, "--json goes with"},
        {{"--harvest", "--new"}, 2, "go with 'origins list'"},
        {{"origins", "list", "--count", "--random-group", "X"}, 2, "do not go together"},
        {{"origins", "list", "--encoding", "utf-8"}, 2, "--encoding goes with --random-group"},
        {{"origins", "list", "--random-group", "X", "--encoding", "latin1"}, 2, "not 'latin1'"},
        {{"origins", "list", "--random-group", ""}, 2, "needs a LABEL"},
        {{"origins", "list", "--contains"}, 2, "--contains needs a value"},
        {{"origins", "list", "--random-group", "\xE2\x82\xAC"}, 1, "code page 437 has no byte"},
        {{"origins", "list", "--new"}, 1, "has kept a report yet"},
        {{"origins", "report"}, 1, "has kept a report yet"},
    };
    // Status 2 is for command lines that cannot be parsed, 1 for refusals found while running; the
    // last two cases say no report exists because this test runs no harvest and state_ is new.
    // stdout must stay empty either way.
    for (const UsageCase& c : kCases) {
        const test::ChildResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << c.args.back() << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args.back();
    }
}

// Done when: exclusions made from the view are byte for byte those `quarnel exclusions add`
// makes. The view goes through AddExclusionEntries.
TEST_F(OriginsCommand, ExclusionsOfTheViewAreThoseOfTheCommand) {
    // A second copy with the same starting bytes, so the library call and the command edit
    // separate lists that can be compared.
    TempDir other;
    fs::copy(dir_.path(), other.path(), fs::copy_options::recursive);
    const std::string list = (dir_ / "ORIGIN.EXC").string();
    const std::string before = ReadFile(list);

    // A whole text in code page 437 and an edited part as a contained one.
    const ExclusionEdit edit = AddExclusionEntries(list, {(dir_ / "ORIGIN.TXT").string()},
                                                   {{"\x86rger Planet", 1}, {"Tallinn", 2}}, {});
    // An empty error means the entries were written to dir_'s list.
    ASSERT_EQ(edit.error, "");
    test::ChildOptions whole(
        {QUARNEL_PROGRAM, "exclusions", "add", "--profile", "quarnel.INI", "\xC3\xA5rger Planet"},
        other.path());
    // The command takes the text in UTF-8 ("å") while the library call got the code page 437 byte;
    // both must end as the same bytes.
    ASSERT_EQ(test::RunChild(whole).status, 0);
    test::ChildOptions contained({QUARNEL_PROGRAM, "exclusions", "add", "--contained", "--profile",
                                  "quarnel.INI", "Tallinn"},
                                 other.path());
    ASSERT_EQ(test::RunChild(contained).status, 0);
    EXPECT_TRUE(test::SameBytes(ReadFile(list), ReadFile(other / "ORIGIN.EXC")));

    // Undone, the list is as it was.
    ASSERT_EQ(RemoveExclusionEntries(list, {}, edit.changed, {}).error, "");
    // Removing exactly the entries the edit reported as changed must restore the list's earlier
    // bytes.
    EXPECT_TRUE(test::SameBytes(ReadFile(list), before));
}

}  // namespace
}  // namespace quarnel
