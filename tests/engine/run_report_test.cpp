/*
 * Tests the run report. RecordOfRun turns a run's outcome and changes into a RunRecord,
 * RunRecordJson renders one record, KeepRunRecord adds a record to the report kept for its origin
 * file, and ReadRunRecords reads the runs back, newest first. Before each test the fixture selects
 * English and points XDG_STATE_HOME at a fresh folder, so reason texts compare in English and no
 * report carries over between tests. The tests cover round trips, naming from the real path, the
 * run limit and the size bound, files that are not reports, the writer-attribute shortcut, and
 * refusing a folder of another user.
 */
#include "engine/run_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/catalogue.h"
#include "test_support.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Each test keeps its reports in a folder of its own.
class RunReportTest : public testing::Test {
protected:
    void SetUp() override {
        UseLanguage(Language::kEnglish);
        // The last argument 1 overwrites any XDG_STATE_HOME already set, so the report always
        // lands in this test's folder.
        setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    }
    std::string Origin() const { return (work_ / "ORIGIN.TXT").string(); }
    // A replacing run gets count 1 and one added text. Any other run gets a write error and no
    // changes. The fixed time keeps records with equal arguments byte-identical.
    RunRecord Record(bool replaced, std::string added) const {
        RunRecord record;
        record.time = "2026-12-17T03:30:12Z";
        // The record holds the resolved form of the origin file, the same form the reader looks
        // for.
        record.origin_file = RealOriginFile(Origin());
        record.replaced = replaced;
        if (replaced) {
            record.count = 1;
            RunChanges changes;
            changes.added = 1;
            changes.added_texts = {std::move(added)};
            record.changes = std::move(changes);
        } else {
            record.error = RunProblem{Origin(), "Permission denied", "cannot write"};
        }
        return record;
    }

    TempDir state_;
    TempDir work_;
};

TEST_F(RunReportTest, TheOutcomeObjectKeepsFileAndReasonApartFromTheText) {
    RunOutcome outcome;
    outcome.origin_file_written = false;
    outcome.warnings = {"Fehler beim Lesen von /x/A.SQD: Datei oder Verzeichnis nicht gefunden",
                        "plain",
                        "Fehler beim Speichern der Origin Datei /x/O: Kein Platz mehr auf dem "
                        "Gerät (...)"};
    // Each part pairs with the warning at the same index; the empty middle part gives null file
    // and reason. Reason::System renders the English system text, while the warning text itself
    // stays German.
    outcome.warning_parts = {
        {"/x/A.SQD", Reason::System(ENOENT)}, {}, {"/x/O", Reason::System(ENOSPC)}};
    outcome.error = outcome.warnings[2];
    outcome.error_parts = outcome.warning_parts[2];
    // The expected object lists only the first two warnings: the one at error_index appears as
    // error instead. omitted_warnings passes through as 3.
    outcome.error_index = 2;
    outcome.omitted_warnings = 3;
    const json object =
        json::parse(RunRecordJson(RecordOfRun(outcome, RunChanges{}, Origin()), false));
    // No file was replaced and the run was not a dry run, so count and all three change counts are
    // null.
    const json expected = {
        {"replaced", false},
        {"dry_run", false},
        {"count", nullptr},
        {"added", nullptr},
        {"removed", nullptr},
        {"repeated", nullptr},
        {"warnings",
         {{{"file", "/x/A.SQD"},
           {"reason", "No such file or directory"},
           {"text", "Fehler beim Lesen von /x/A.SQD: Datei oder Verzeichnis nicht gefunden"}},
          {{"file", nullptr}, {"reason", nullptr}, {"text", "plain"}}}},
        {"omitted_warnings", 3},
        {"error",
         {{"file", "/x/O"},
          {"reason", "No space left on device"},
          {"text",
           "Fehler beim Speichern der Origin Datei /x/O: Kein Platz mehr auf dem Gerät (...)"}}},
    };
    EXPECT_EQ(object, expected) << object.dump(1);

    outcome = RunOutcome{};
    outcome.dry_run_complete = true;
    // For a complete dry run, new_origins -1 comes out as count -1, and the change counts come
    // from the changes given.
    outcome.new_origins = -1;
    RunChanges changes;
    changes.added = 1;
    changes.removed = 2;
    changes.repeated = 4;
    const json dry = json::parse(RunRecordJson(RecordOfRun(outcome, changes, Origin()), false));
    EXPECT_EQ(dry["dry_run"], true);
    EXPECT_EQ(dry["count"], -1);
    EXPECT_EQ(dry["added"], 1);
    EXPECT_EQ(dry["removed"], 2);
    EXPECT_EQ(dry["repeated"], 4);
    EXPECT_EQ(dry["error"], nullptr);
}

TEST_F(RunReportTest, ARunReadsBackAsItWasKept) {
    // The added text has high bytes, a control byte, quotes and a backslash; it must read back
    // byte for byte.
    RunRecord record = Record(true, "\x8E\x81 Bytes \x01 \"quoted\" \\");
    RunChanges& changes = *record.changes;
    changes.added = 40;
    changes.added_texts_omitted = 39;
    changes.removed = 2;
    changes.repeated = 1;
    changes.removed_lines = {
        {"Lost (telnet)", RemovalCause::kExcluded, ExclusionEntry{"telnet", 2}, {}, false},
        {"Spam", RemovalCause::kExcluded, std::nullopt, {}, false},
        {"SPAM", RemovalCause::kMerged, std::nullopt, "Spam", true}};
    record.warnings = {{std::nullopt, std::nullopt, "a warning"}};
    ASSERT_EQ(test::AsText(KeepRunRecord(record)), "");

    const RunRecords read = ReadRunRecords(Origin());
    ASSERT_EQ(test::AsText(read.error), "");
    ASSERT_EQ(read.runs.size(), 1u);
    const RunRecord& back = read.runs[0];
    EXPECT_EQ(back.time, record.time);
    EXPECT_EQ(back.origin_file, record.origin_file);
    EXPECT_TRUE(back.replaced);
    EXPECT_EQ(back.count, 1);
    EXPECT_EQ(back.warnings, record.warnings);
    ASSERT_TRUE(back.changes);
    EXPECT_EQ(back.changes->added, 40);
    EXPECT_EQ(back.changes->added_texts, changes.added_texts);
    EXPECT_EQ(back.changes->added_texts_omitted, 39);
    EXPECT_EQ(back.changes->removed_lines, changes.removed_lines);
    EXPECT_EQ(back.changes->repeated, 1);
    // One file per origin file, named from its real path, in a folder of the user's only.
    EXPECT_EQ(read.file, ReportFileOf(state_.path().string() + "/quarnel", Origin()));
    struct stat st {};
    ASSERT_EQ(stat((state_ / "quarnel").c_str(), &st), 0);
    // Only the permission bits are compared: the folder must be 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RunReportTest, TheFileIsNamedFromTheRealPath) {
    // The name is the folder, the origin file's base name, a hyphen, sixteen hex digits and .json.
    // The fixed value keeps names the same from run to run.
    EXPECT_EQ(ReportFileOf("/state", "/srv/fido/ORIGIN.TXT"),
              "/state/ORIGIN.TXT-7b40c380dd389005.json");
    // Another name of the same file (a link to it, a path through ".") is the same report.
    WriteFile(Origin(), "");
    fs::create_symlink(Origin(), work_ / "link.txt");
    EXPECT_EQ(ReportFileOf("/s", (work_ / "link.txt").string()), ReportFileOf("/s", Origin()));
    EXPECT_EQ(ReportFileOf("/s", (work_ / "." / "ORIGIN.TXT").string()),
              ReportFileOf("/s", Origin()));
    // Only letters, digits, '.', '-' and '_' of the name go into the file's name.
    const std::string odd = ReportFileOf("/s", "/x/a b;\x81.txt");
    // Space, ';' and the high byte each become '_', so "a b;\x81.txt" gives "a_b__.txt"; the 12
    // characters checked are "/s/" and that name.
    EXPECT_EQ(odd.substr(0, 12), "/s/a_b__.txt") << odd;
}

// A file name need not be UTF-8: its report is still found again.
TEST_F(RunReportTest, AnOriginFileWhoseNameIsNotUtf8HasItsReport) {
    // The byte \xE4 on its own is not valid UTF-8.
    const std::string origin = (work_ / "\xE4rger.TXT").string();
    RunRecord record = Record(true, "a");
    record.origin_file = RealOriginFile(origin);
    ASSERT_EQ(test::AsText(KeepRunRecord(record)), "");
    const RunRecords read = ReadRunRecords(origin);
    ASSERT_EQ(test::AsText(read.error), "");
    ASSERT_EQ(read.runs.size(), 1u);
    // The stored origin_file reads back with that byte replaced by the three bytes shown, yet the
    // lookup still finds the report.
    EXPECT_EQ(read.runs[0].origin_file, (work_ / "\xEF\xBF\xBDrger.TXT").string());
    // A name that differs only in that one byte finds no report, so the two files keep separate
    // reports.
    EXPECT_TRUE(ReadRunRecords((work_ / "\xE5rger.TXT").string()).runs.empty());
}

TEST_F(RunReportTest, KeepsTheLastRunsAndTheLastThatReplacedTheFile) {
    ASSERT_EQ(test::AsText(KeepRunRecord(Record(true, "kept"))), "");
    // One replacing run followed by seven failed ones gives eight runs: the last kKeptRuns plus
    // the older replacing run, kept as the last one that replaced the file.
    for (int i = 0; i < 7; ++i) ASSERT_EQ(test::AsText(KeepRunRecord(Record(false, ""))), "");
    RunRecords read = ReadRunRecords(Origin());
    ASSERT_EQ(read.runs.size(), kKeptRuns + 1);
    ASSERT_NE(LastReplacingRun(read), nullptr);
    EXPECT_EQ(LastReplacingRun(read)->changes->added_texts, std::vector<std::string>{"kept"});

    // Once the newest run replaces the file, the older replacing run is no longer needed and only
    // kKeptRuns stay.
    ASSERT_EQ(test::AsText(KeepRunRecord(Record(true, "newer"))), "");
    read = ReadRunRecords(Origin());
    EXPECT_EQ(read.runs.size(), kKeptRuns);
    EXPECT_EQ(LastReplacingRun(read)->changes->added_texts, std::vector<std::string>{"newer"});
}

TEST_F(RunReportTest, StaysWithinItsBound) {
    for (int run = 0; run < 3; ++run) {
        RunRecord record = Record(true, "x");
        RunChangesCollector collector(kReportTextBytes);
        // 200000 texts of 79 bytes, each byte taking 3 bytes in UTF-8, and 1000 warnings of 2000
        // bytes are far beyond kReportFileBytes. Three such runs also force older runs to be
        // trimmed or dropped.
        for (int i = 0; i < 200000; ++i)
            collector.Added(std::string(79, '\xDB'));  // 3 bytes as UTF-8
        record.changes = collector.Take();
        for (int i = 0; i < 1000; ++i)
            record.warnings.push_back({"/f", "r", std::string(2000, 'w')});
        ASSERT_EQ(test::AsText(KeepRunRecord(record)), "");
    }
    const RunRecords read = ReadRunRecords(Origin());
    ASSERT_EQ(test::AsText(read.error), "");
    EXPECT_LE(fs::file_size(read.file), kReportFileBytes);
    ASSERT_GE(read.runs.size(), 1u);
    const RunRecord& newest = read.runs[0];
    EXPECT_EQ(newest.changes->added, 200000);
    // Texts and warnings may be cut to fit, but kept plus omitted must still equal the counts.
    EXPECT_EQ(newest.changes->added + 0,
              static_cast<std::int64_t>(newest.changes->added_texts.size()) +
                  newest.changes->added_texts_omitted);
    EXPECT_GT(newest.changes->added_texts.size(), 1000u);
    EXPECT_EQ(static_cast<std::int64_t>(newest.warnings.size()) + newest.omitted_warnings, 1000);
}

TEST_F(RunReportTest, AReportThatIsNoneOfOursIsToldAndThenReplaced) {
    ASSERT_EQ(test::AsText(KeepRunRecord(Record(true, "a"))), "");
    const std::string file = ReadRunRecords(Origin()).file;
    // Truncated JSON, an array, a run whose count is a string, and version 2 are each reported as
    // not a report of this program, with no runs read.
    for (const char* bytes : {"{", "[]", R"({"quarnel_report":1,"runs":[{"count":"many"}]})",
                              R"({"quarnel_report":2,"runs":[]})"}) {
        WriteFile(file, bytes);
        const RunRecords read = ReadRunRecords(Origin());
        EXPECT_EQ(test::AsText(read.error), file + ": not a report of this program") << bytes;
        EXPECT_TRUE(read.runs.empty()) << bytes;
        // The run is not harmed for it: its report starts afresh.
        ASSERT_EQ(test::AsText(KeepRunRecord(Record(true, "b"))), "") << bytes;
        // The next KeepRunRecord starts a fresh file holding only its own run.
        EXPECT_EQ(ReadRunRecords(Origin()).runs.size(), 1u) << bytes;
    }
}

// Whether the report file carries the attribute of the report its writer made.
bool HasWriterAttribute(const std::string& file) {
    char value[64];
    // getxattr returns the value's size on success and -1 where the attribute is missing or the
    // file system has no user attributes.
    return getxattr(file.c_str(), "user.quarnel.report", value, sizeof value) > 0;
}

// A report unchanged since it was kept has its runs taken over as written instead of read
// again: the result must be the same bytes either way, runs of every kind and every byte of a
// text included, and each run as the library writes it.
TEST_F(RunReportTest, RunsTakenOverAsWrittenGiveTheReportThatReadingThemGives) {
    std::string every_byte;
    // every_byte holds each value from 0 to 255 once.
    for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
    std::vector<RunRecord> runs;
    runs.push_back(Record(true, every_byte));
    runs.back().changes->added_texts.push_back("\"quoted\" \\ \x7F");
    // Runs of backslashes before a quote, even and odd, end a text or stay in it.
    runs.back().changes->added_texts.push_back("ends in a backslash \\");
    runs.back().changes->added_texts.push_back("\\\\\" \\\"");
    runs.back().changes->removed_lines = {
        {"Lost (telnet)", RemovalCause::kExcluded, ExclusionEntry{"telnet", 2}, {}, false},
        {"SPAM", RemovalCause::kMerged, std::nullopt, "Spam", true}};
    runs.back().warnings = {{"/x/\xE4rger", "No such file", "a warning \x01"}};
    runs.push_back(Record(false, ""));
    for (int i = 0; i < 6; ++i) runs.push_back(Record(i % 3 != 1, "run " + std::to_string(i)));

    // Each run is kept in two folders. The state report keeps its writer attribute, so its runs
    // are taken over as written. The twin loses its attribute after every keep, so its runs are
    // read again. The two files must stay byte-identical.
    TempDir twin;
    const std::string file = ReportFileOf(state_.path().string() + "/quarnel", Origin());
    const std::string twin_file = ReportFileOf(twin.path().string() + "/quarnel", Origin());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
        ASSERT_EQ(test::AsText(KeepRunRecord(runs[i])), "");
        if (i == 0) {
            // The first keep writes exactly the header, the run as RunRecordJson(..., true)
            // renders it, the closing brackets and a newline.
            EXPECT_TRUE(test::SameBytes(ReadFile(file), R"({"quarnel_report":1,"runs":[)" +
                                                            RunRecordJson(runs[0], true) + "]}\n"));
            // Without user attributes the takeover path never runs, so the test is skipped.
            if (!HasWriterAttribute(file)) GTEST_SKIP() << "no user attributes here";
        }
        // The twin's report has the same bytes without the attribute: its runs are read.
        setenv("XDG_STATE_HOME", twin.path().c_str(), 1);
        if (i > 0) {
            ASSERT_FALSE(HasWriterAttribute(twin_file));
        }
        ASSERT_EQ(test::AsText(KeepRunRecord(runs[i])), "");
        ASSERT_TRUE(test::SameBytes(ReadFile(twin_file), ReadFile(file))) << "run " << i;
        WriteFile(twin_file + ".plain", ReadFile(twin_file));
        // The copy is a new file without the attribute, and the rename puts it in the report's
        // place.
        fs::rename(twin_file + ".plain", twin_file);
    }
    setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    const RunRecords read = ReadRunRecords(Origin());
    ASSERT_EQ(test::AsText(read.error), "");
    // Eight runs were kept and the newest ("run 5") replaced the file, so no older replacing run
    // is added beyond kKeptRuns.
    ASSERT_EQ(read.runs.size(), kKeptRuns);
    ASSERT_TRUE(read.runs[0].changes);
    EXPECT_EQ(read.runs[0].changes->added_texts, runs.back().changes->added_texts);
}

// A report changed after it was kept, its attribute still there (an editor that writes in
// place), is read again: a run it no longer holds whole is not carried on.
TEST_F(RunReportTest, AReportChangedInPlaceIsReadAgain) {
    ASSERT_EQ(test::AsText(KeepRunRecord(Record(true, "a"))), "");
    const std::string file = ReadRunRecords(Origin()).file;
    if (!HasWriterAttribute(file)) GTEST_SKIP() << "no user attributes here";
    // Laid out as this program writes a report, but no run of it.
    WriteFile(file, R"({"quarnel_report":1,"runs":[{"time":"t","origin_file":)" +
                        json(RealOriginFile(Origin())).dump() +
                        R"(,"replaced":true,"count":"many"}]})" + "\n");
    ASSERT_TRUE(HasWriterAttribute(file));
    ASSERT_EQ(test::AsText(KeepRunRecord(Record(true, "b"))), "");
    const RunRecords read = ReadRunRecords(Origin());
    ASSERT_EQ(test::AsText(read.error), "");
    ASSERT_EQ(read.runs.size(), 1u);
    // The unreadable run is dropped without an error, and only the new run remains.
    EXPECT_EQ(read.runs[0].changes->added_texts, std::vector<std::string>{"b"});
}

TEST_F(RunReportTest, NothingIsMadeInAFolderOfAnotherUser) {
    std::string state;
    TempDir other;
    // As root, the temporary folder is handed to another user id; otherwise "/" serves, since it
    // is not the test user's.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(other.path().c_str(), 65534, 65534), 0);
        state = other.path().string();
    } else {
        state = "/";
    }
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    const std::optional<FileError> error = KeepRunRecord(Record(true, "a"));
    ASSERT_TRUE(error);
    // The error names the state folder itself, and no quarnel folder is created inside it.
    EXPECT_EQ(error->file, state);
    EXPECT_EQ(error->reason.English().substr(0, 24), "belongs to another user ");
    EXPECT_FALSE(fs::exists(fs::path(state) / "quarnel"));
}

}  // namespace
}  // namespace quarnel
