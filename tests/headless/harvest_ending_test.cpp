// How a harvest without a window ends, as cron, a terminal and a pipe see it: the exit
// status and the last line always match what happened to the origin file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "engine/read_pool.h"
#include "test_support.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test::ChildOptions;
using test::ChildProcess;
using test::ChildResult;
using test::ReadFile;
using test::RunChild;
using test::TempDir;
using test::WriteFile;
using Clock = std::chrono::steady_clock;

struct Pauses {
    int main = 0;
    int read = 0;
    int quarn = 0;
    int event = 0;
};

// The bundled examples in a folder of their own, with the given pauses.
class Harvest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(fs::path(QUARNEL_SOURCE_DIR) / "examples", dir_.path(),
                 fs::copy_options::recursive);
        SetPauses({});
        old_ = ReadFile(Origin());
    }
    void SetPauses(const Pauses& p) {
        WriteFile(dir_ / "quarnel.INI",
                  "[FileNames]\nOrigSave=ORIGIN.TXT\nConfName=ORIGL.CFG\nExcludeName=ORIGIN.EXC\n"
                  "[PRIOR]\nPRI=3\nMain=" +
                      std::to_string(p.main) + "\nRead=" + std::to_string(p.read) + "\nQuarn=" +
                      std::to_string(p.quarn) + "\nEvent=" + std::to_string(p.event) + "\n");
    }
    // "quarnel --harvest --profile quarnel.INI" and extra, in the folder.
    ChildOptions HarvestOptions(std::vector<std::string> extra = {}) const {
        return ChildOptions(HarvestArgs(QUARNEL_PROGRAM, extra), dir_.path());
    }
    static std::vector<std::string> HarvestArgs(const std::string& program,
                                                const std::vector<std::string>& extra) {
        std::vector<std::string> args = {program, "--harvest", "--profile", "quarnel.INI"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // The same run with its standard output or error sent elsewhere by a shell: redirect is
    // the shell's redirection of the program ("$0" "$@").
    ChildOptions Shell(const std::string& redirect, std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"/bin/bash", "-c", redirect};
        const std::vector<std::string> harvest = HarvestArgs(QUARNEL_PROGRAM, extra);
        args.insert(args.end(), harvest.begin(), harvest.end());
        return ChildOptions(std::move(args), dir_.path());
    }
    fs::path Origin() const { return dir_ / "ORIGIN.TXT"; }
    // The names beside the origin file: no temporary file may stay behind.
    // Every name in the folder but the harvest's lock file, which stays by design.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            const std::string name = entry.path().filename().string();
            if (!name.ends_with(".quarnel.lock")) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
    std::string old_;  // the examples' origin file
};

std::string LastLine(const std::string& text) {
    if (text.empty()) return {};
    const std::size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
    const std::size_t start = text.rfind('\n', end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

int CountLines(const std::string& text, const std::string& prefix) {
    int count = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(prefix)) ++count;
    }
    return count;
}

// Whatever else happened: the exit status, standard output and the origin file agree.
void ExpectTruthfulEnding(const ChildResult& r, const std::string& old_file,
                          const std::string& now_file) {
    if (r.status == 0) {
        EXPECT_TRUE(r.out.ends_with(" neue Origins gequarnt\n")) << r.out;
    } else {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(now_file, old_file) << "exit " << r.status << " but the origin file changed";
        EXPECT_NE(LastLine(r.err).find("nicht ersetzt"), std::string::npos) << r.err;
    }
}

// --- quiet for cron ---------------------------------------------------------------------

struct QuietCase {
    const char* name;
    void (*change)(const fs::path& dir);
    int status;
    const char* err_has;  // "" for none: standard error must stay empty
    // The origin file has mode 000, and the harvest runs as a user whom that bars (root
    // reads every file).
    bool origin_file_barred = false;
};

const QuietCase kQuietCases[] = {
    {"success", [](const fs::path&) {}, 0, ""},
    {"unreadable_base_is_told_and_passed_over",
     [](const fs::path& dir) {
         fs::create_directory(dir / "msgbase" / "GONE.SQD");
         WriteFile(dir / "ORIGL.CFG", ReadFile(dir / "ORIGL.CFG") + "msgbase/GONE.SQD\r\n");
     },
     0, "/msgbase/GONE.SQD: Ist ein Verzeichnis"},
    // A path through a file names no missing file: the system's reason is told.
    {"base_behind_a_file_is_told_with_its_reason",
     [](const fs::path& dir) {
         WriteFile(dir / "ORIGL.CFG",
                   ReadFile(dir / "ORIGL.CFG") + "msgbase/AREA0001.SQD/INNER.SQD\r\n");
     },
     0, "/msgbase/AREA0001.SQD/INNER.SQD: Ist kein Verzeichnis"},
    {"missing_base_list_is_told", [](const fs::path& dir) { fs::remove(dir / "ORIGL.CFG"); }, 0,
     "ORIGL.CFG"},
    // A list that names no file gains nothing: told, though the run itself succeeds.
    {"empty_base_list_is_told", [](const fs::path& dir) { WriteFile(dir / "ORIGL.CFG", ""); }, 0,
     "ORIGL.CFG"},
    {"base_list_of_empty_lines_is_told",
     [](const fs::path& dir) { WriteFile(dir / "ORIGL.CFG", "\r\n\r\n"); }, 0, "ORIGL.CFG"},
    {"inactive_exclusion_entry_is_told",
     [](const fs::path& dir) {
         WriteFile(dir / "ORIGIN.EXC", std::string("\x08\0\0\0\x0D\0\0\0odd\r\n\x09", 14));
     },
     0, "ORIGIN.EXC: Einträge mit unbekanntem Statusbyte wirken nicht: 1, der erste \"odd\""},
    {"malformed_exclusion_file_is_told",
     [](const fs::path& dir) { WriteFile(dir / "ORIGIN.EXC", std::string("\x08\x00", 2)); }, -1,
     "Fehlerhafte Exclude Datei "},
    {"origin_file_that_cannot_be_read",
     [](const fs::path& dir) {
         fs::remove(dir / "ORIGIN.TXT");
         fs::create_directory(dir / "ORIGIN.TXT");
     },
     1, "ORIGIN.TXT"},
    // The reader's failure is the run's error: told, though no status line is printed.
    {"origin_file_the_user_may_not_read", [](const fs::path&) {}, 1,
     "Fehler beim Lesen der Origin Datei ", true},
};

TEST_F(Harvest, OffATerminalOnlyTheCountAndTheProblemsArePrinted) {
    const std::string examples = dir_.path().string();
    for (const QuietCase& c : kQuietCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::copy(examples, dir.path(), fs::copy_options::recursive);
        c.change(dir.path());
        const std::string before =
            fs::is_regular_file(dir / "ORIGIN.TXT") ? ReadFile(dir / "ORIGIN.TXT") : std::string();
        ChildOptions options = HarvestOptions();
        options.dir = dir.path();
        if (c.origin_file_barred) {
            ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
            ASSERT_EQ(chmod((dir / "ORIGIN.TXT").c_str(), 0), 0);
            options.other_user = true;
        }
        const ChildResult r = RunChild(options);
        if (c.origin_file_barred) {
            ASSERT_EQ(chmod((dir / "ORIGIN.TXT").c_str(), 0644), 0);
        }
        if (c.status >= 0) {
            EXPECT_EQ(r.status, c.status) << r.err;
        }
        if (*c.err_has == '\0') {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        }
        // Each problem once; no status line, not even one that looks like a problem ("[1]
        // Already Reset 300" after a reader that failed), no terminal codes.
        EXPECT_EQ(CountLines(r.err, "["), 0) << r.err;
        EXPECT_EQ(r.err.find('\033'), std::string::npos);
        std::istringstream lines(r.err);
        std::set<std::string> seen;
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(seen.insert(line.substr(line.find(' ') + 1)).second)
                << "told twice: " << line;
        }
        const std::string after =
            fs::is_regular_file(dir / "ORIGIN.TXT") ? ReadFile(dir / "ORIGIN.TXT") : std::string();
        ExpectTruthfulEnding(r, before, after);
    }
}

TEST_F(Harvest, ManyProblemsAreToldUpToABound) {
    // A list gone wrong: thousands of bases that are not there. The first thousand are
    // told, then one line for the rest, also at the end of the status stream.
    std::string list = ReadFile(dir_ / "ORIGL.CFG");
    for (int i = 0; i < 5000; ++i) list += "gone/AREA" + std::to_string(i) + ".SQD\r\n";
    WriteFile(dir_ / "ORIGL.CFG", list);
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        WriteFile(Origin(), old_);
        const ChildResult r = RunChild(HarvestOptions(
            verbose ? std::vector<std::string>{"--verbose"} : std::vector<std::string>{}));
        EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
        EXPECT_EQ(r.out, "9 neue Origins gequarnt\n");
        EXPECT_EQ(CountLines(r.err, "quarnel: Fehler beim Lesen von "), 1000);
        EXPECT_EQ(CountLines(r.err, "quarnel: … und 4000 weitere Warnungen"), 1);
        if (!verbose) {
            EXPECT_EQ(LastLine(r.err), "quarnel: … und 4000 weitere Warnungen");
            EXPECT_EQ(CountLines(r.err, ""), 1001);
        }
    }
}

// What cron gives a job: hardly any environment, no terminal, no runtime folder, and a
// locale that may not be installed. The language follows the locale's name alone.
TEST_F(Harvest, CronEnvironmentWithoutHomeOrTerminalWorks) {
    struct Case {
        std::vector<std::string> locale;
        const char* count;
    };
    const Case kCases[] = {
        {{}, "9 new origins harvested\n"},
        {{"LANG=C"}, "9 new origins harvested\n"},
        {{"LANG=de_DE.UTF-8"}, "9 neue Origins gequarnt\n"},
        {{"LANG=en_US.UTF-8", "LC_ALL=de_AT.UTF-8"}, "9 neue Origins gequarnt\n"},
        {{"LANG=C", "LANGUAGE=de"}, "9 new origins harvested\n"},
        {{"LANG=fr_FR.UTF-8", "LANGUAGE=fr:de"}, "9 neue Origins gequarnt\n"},
    };
    for (const Case& c : kCases) {
        std::vector<std::string> args = {
            "/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "SHELL=/bin/sh",
            std::string("QUARNEL_SEM_DIR=") + getenv("QUARNEL_SEM_DIR")};
        args.insert(args.end(), c.locale.begin(), c.locale.end());
        const std::vector<std::string> harvest = HarvestArgs(QUARNEL_PROGRAM, {});
        args.insert(args.end(), harvest.begin(), harvest.end());
        WriteFile(Origin(), old_);  // each case gains the same nine
        const ChildResult r = RunChild(ChildOptions(std::move(args), dir_.path()));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.count);
    }
}

// A user with a tight limit on processes (ulimit -u), or a system short of threads: the run
// gets fewer threads than it asks for. Whatever the limit, it ends promptly with the file that
// reading the bases one after the other gives, or leaves the old file and says why; with no
// reader thread at all it once waited for the readers for ever.
TEST_F(Harvest, ThreadLimitGivesTheOneThreadResultOrARefusal) {
    if (geteuid() != 0) GTEST_SKIP() << "a limit on processes needs a user id of the test's own";
    WriteFile(dir_ / "quarnel.INI",
              "[FileNames]\nOrigSave=ORIGIN.TXT\nConfName=ORIGL.CFG\nExcludeName=ORIGIN.EXC\n"
              "[PRIOR]\nMain=0\nRead=0\nQuarn=0\nEvent=0\nReadThreads=4\n");
    const ChildResult unlimited = RunChild(HarvestOptions());
    ASSERT_EQ(unlimited.status, 0) << unlimited.err;
    const std::string expected = ReadFile(Origin());
    // The child runs as a user of its own, so everything it writes must be open to all.
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
        fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
    }
    fs::permissions(dir_.path(), fs::perms::all, fs::perm_options::add);
    // Which thread a limit denies depends on which have ended by then: each limit is tried a
    // few times, quiet and with --verbose. A run that read on with fewer reader threads than
    // it asked for says so with --verbose alone: quiet, a successful run is silent.
    int fallbacks_told = 0;
    for (int round = 0; round < 64; ++round) {
        const unsigned long limit = 1 + round % 8;
        const bool verbose = (round / 8) % 2 == 1;
        SCOPED_TRACE("at most " + std::to_string(limit) + " threads" +
                     (verbose ? ", --verbose" : ""));
        WriteFile(Origin(), old_);
        ChildOptions options = verbose ? HarvestOptions({"--verbose"}) : HarvestOptions();
        options.other_user = true;
        options.process_limit = limit;
        // The leak check at exit runs on a thread of its own, which the limit may deny.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        options.env.emplace_back(
            "ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0");
        const ChildResult r = RunChild(std::move(options), milliseconds(20000));
        const std::string now = ReadFile(Origin());
        ExpectTruthfulEnding(r, old_, now);
        if (r.status == 0) {
            EXPECT_EQ(now, expected);
            if (!verbose) {
                EXPECT_EQ(r.err, "");
            }
            if (r.err.find(" Lese-Thread") != std::string::npos) ++fallbacks_told;
        } else {
            EXPECT_EQ(r.status, 1) << r.err;
        }
    }
    // Five threads leave the harvest no second reader: main, launcher, coordinator and the two
    // workers.
    if (ReadPool::ReaderCount(4, 4) > 1) {
        EXPECT_GT(fallbacks_told, 0);
    }
}

TEST_F(Harvest, VerboseStreamComesOncePerTickNotOncePerExclusionRule) {
    // 200,000 whole-text rules: the exclusion step shows one text per rule.
    std::string texts;
    std::string states;
    for (int i = 0; i < 200000; ++i) {
        texts += "Rule " + std::to_string(i) + "\r\n";
        states += '\x01';
    }
    const auto offset = static_cast<std::uint32_t>(8 + texts.size());
    std::string bytes = {8, 0, 0, 0};
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((offset >> (8 * i)) & 0xFF));
    WriteFile(dir_ / "ORIGIN.EXC", bytes + texts + states);

    const auto start = Clock::now();
    const ChildResult r = RunChild(HarvestOptions({"--verbose"}));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(r.out, "12 neue Origins gequarnt\n");
    // Three lines at most per tick of 100 ms, and a few more for the end.
    const int lines = CountLines(r.err, "[");
    EXPECT_LE(lines, 3 * (static_cast<int>(seconds * 10) + 2) + 10) << r.err.substr(0, 2000);
    EXPECT_LT(CountLines(r.err, "[2] Lese nochmal"), 100);
    EXPECT_GE(CountLines(r.err, "[1] "), 1) << r.err;

    // Without --verbose, nothing.
    WriteFile(Origin(), old_);
    const ChildResult quiet = RunChild(HarvestOptions());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

// --- stop signals at every phase --------------------------------------------------------

enum class Phase { kStart, kReading, kWaiting, kReplaced };

struct SignalCase {
    const char* name;
    int sig;
    const char* sig_name;
    Phase phase;
};

// Waits until the origin file is no longer the one that was there at the start (the new
// one has been renamed over it), reading the program's output meanwhile.
bool WaitForReplace(ChildProcess& run, const fs::path& origin, ino_t old_inode) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        struct stat st {};
        if (stat(origin.c_str(), &st) == 0 && st.st_ino != old_inode) return true;
        if (!run.Pump(milliseconds(0))) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

TEST_F(Harvest, StopSignalsEndTheRunTruthfullyAtEveryPhase) {
    const SignalCase cases[] = {
        {"sigint_at_start", SIGINT, "SIGINT", Phase::kStart},
        {"sigterm_at_start", SIGTERM, "SIGTERM", Phase::kStart},
        {"sigint_while_reading_bases", SIGINT, "SIGINT", Phase::kReading},
        {"sigterm_while_reading_bases", SIGTERM, "SIGTERM", Phase::kReading},
        {"sighup_while_reading_bases", SIGHUP, "SIGHUP", Phase::kReading},
        {"sigint_between_reading_and_writing", SIGINT, "SIGINT", Phase::kWaiting},
        {"sigterm_between_reading_and_writing", SIGTERM, "SIGTERM", Phase::kWaiting},
        {"sigint_after_the_replace", SIGINT, "SIGINT", Phase::kReplaced},
        {"sigterm_after_the_replace", SIGTERM, "SIGTERM", Phase::kReplaced},
    };
    const std::vector<std::string> names = Names();
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Origin(), old_);
        // Long pauses hold each phase open for seconds: 200 ms before each base and after
        // each batch of lines, 3 s after the origin list is handed over.
        SetPauses(c.phase == Phase::kReplaced ? Pauses{} : Pauses{40, 40, 200, 3000});
        struct stat st {};
        ASSERT_EQ(stat(Origin().c_str(), &st), 0);

        ChildProcess run(HarvestOptions({"--verbose"}));
        switch (c.phase) {
            case Phase::kStart:
                // Once the program has been started, while it loads and opens its profile.
                std::this_thread::sleep_for(milliseconds(20));
                break;
            case Phase::kReading:
                ASSERT_TRUE(run.WaitForErr("[1] Lese Origins aus ", milliseconds(30000)))
                    << run.err();
                break;
            case Phase::kWaiting:
                ASSERT_TRUE(run.WaitForErr("[1] Posts : 1", milliseconds(30000))) << run.err();
                break;
            case Phase::kReplaced:
                ASSERT_TRUE(WaitForReplace(run, Origin(), st.st_ino)) << run.err();
                break;
        }
        run.Signal(c.sig);
        const int status = run.Wait();
        const ChildResult r{status, run.out(), run.err()};
        const std::string now = ReadFile(Origin());
        if (c.phase == Phase::kReplaced) {
            EXPECT_EQ(status, 0) << r.err;
            EXPECT_NE(now, old_);
            EXPECT_EQ(r.out, "9 neue Origins gequarnt\n");
        } else {
            EXPECT_EQ(status, 128 + c.sig) << r.err;
            EXPECT_EQ(now, old_);
            EXPECT_EQ(r.out, "");
            if (c.phase != Phase::kStart) {
                EXPECT_EQ(LastLine(r.err), "quarnel: angehalten durch " + std::string(c.sig_name) +
                                               "; die Origin Datei " + Origin().string() +
                                               " wurde nicht ersetzt")
                    << r.err;
            }
        }
        // A signal before the program could take it ends it with no word: the status still
        // says so, and the file is the old one.
        if (c.phase != Phase::kStart) ExpectTruthfulEnding(r, old_, now);
        EXPECT_EQ(Names(), names) << "a temporary file was left behind";
    }
}

// --- closed pipes and full disks ----------------------------------------------------------

TEST_F(Harvest, ClosedStandardErrorOnlyStopsTheStatusOutput) {
    // quarnel --harvest --verbose 2>&1 >&3 | head -c 1: standard error is a pipe that its
    // reader closes after the first byte, while the run goes on writing status lines.
    SetPauses({0, 0, 50, 0});
    const ChildResult r =
        RunChild(Shell("exec 3>&1; \"$0\" \"$@\" 2>&1 >&3 3>&- | head -c 1 >/dev/null; "
                       "exit ${PIPESTATUS[0]}",
                       {"--verbose"}));
    EXPECT_EQ(r.status, 0) << "141 is a death by SIGPIPE";
    EXPECT_EQ(r.out, "9 neue Origins gequarnt\n");
    EXPECT_NE(ReadFile(Origin()), old_);
}

TEST_F(Harvest, CountThatCannotBeWrittenExitsOneAndTheOriginFileStands) {
    {
        SCOPED_TRACE("closed_pipe");
        ChildProcess run(HarvestOptions());
        run.CloseOut();
        EXPECT_EQ(run.Wait(), 1);
        EXPECT_NE(run.err().find("kann die Anzahl nicht auf die Standardausgabe schreiben: "
                                 "Datenübergabe unterbrochen (broken pipe)"),
                  std::string::npos)
            << run.err();
        EXPECT_NE(run.err().find("wurde ersetzt"), std::string::npos) << run.err();
        EXPECT_NE(ReadFile(Origin()), old_);
    }
    {
        SCOPED_TRACE("full_disk");
        WriteFile(Origin(), old_);
        const ChildResult r = RunChild(Shell("exec \"$0\" \"$@\" >/dev/full"));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("kann die Anzahl nicht auf die Standardausgabe schreiben: Kein "
                             "Platz mehr auf dem Gerät"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("wurde ersetzt"), std::string::npos) << r.err;
        EXPECT_NE(ReadFile(Origin()), old_);
    }
    {
        // Started with no standard descriptors at all (cron jobs and daemons do that): the
        // files the run opens must not take their numbers, or the count and the status lines
        // land in them and the run claims success.
        SCOPED_TRACE("all_three_closed");
        WriteFile(Origin(), old_);
        SetPauses({0, 0, 50, 0});  // status lines while the run's files are open
        TempDir sem_dir;
        ChildOptions options = Shell("exec \"$0\" \"$@\" <&- >&- 2>&-", {"--verbose"});
        options.env = {{"QUARNEL_SEM_DIR", sem_dir.path().string()}};
        const ChildResult r = RunChild(options);
        EXPECT_EQ(r.status, 1) << "the count was written somewhere";
        EXPECT_NE(ReadFile(Origin()), old_);
        for (const auto& entry : fs::directory_iterator(sem_dir.path())) {
            EXPECT_EQ(fs::file_size(entry.path()), 0u)
                << entry.path() << ": " << ReadFile(entry.path());
        }
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            if (entry.path().filename().string().ends_with(".quarnel.lock")) {
                EXPECT_EQ(fs::file_size(entry.path()), 0u) << entry.path();
            }
        }
    }
    {
        SCOPED_TRACE("list_command");
        const ChildResult r = RunChild(
            ChildOptions({"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", QUARNEL_PROGRAM,
                          "--profile", "quarnel.INI", "exclusions", "list"},
                         dir_.path()));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Kein Platz mehr auf dem Gerät"), std::string::npos) << r.err;
    }
}

// --- pauses --------------------------------------------------------------------------------

TEST_F(Harvest, PausesAreBoundedAndNoPauseDropsThem) {
    struct Row {
        const char* name;
        Pauses pauses;
        std::vector<std::string> extra;
    };
    // Unbounded, the first would keep the process alive for 24 days after its work, and the
    // second would sleep a minute before each of the four bases.
    const Row rows[] = {
        {"huge_main_and_read_pauses_end_with_the_work", {2147483647, 2147483647, -5, -7}, {}},
        {"no_pause_drops_a_minute_per_base", {60000, 60000, 60000, 60000}, {"--no-pause"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(Origin(), old_);
        SetPauses(row.pauses);
        const auto start = Clock::now();
        const ChildResult r = RunChild(HarvestOptions(row.extra));
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "9 neue Origins gequarnt\n");
        EXPECT_LT(took, milliseconds(20000));
    }
}

// --- dry run -------------------------------------------------------------------------------

TEST_F(Harvest, DryRunTellsWhatWouldChangeAndChangesNothing) {
    // Stored lines the loading merges: a case variant (the later of the two in the block
    // stays), an exact copy, a second copy of a text an exclusion rules out; and a line the
    // loading cuts to 79 bytes.
    const std::string long_line = "Long " + std::string(95, 'l');
    WriteFile(Origin(), "ALPHA base\r\nalpha base\r\nZZ copy\r\nZZ copy\r\nHidden Forum #69\r\n" +
                            long_line + "\r\n" + old_);
    const std::string stored = ReadFile(Origin());
    const auto names = Names();
    const ChildResult dry = RunChild(HarvestOptions({"--dry-run"}));
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.err, "");
    EXPECT_EQ(ReadFile(Origin()), stored);
    EXPECT_EQ(Names(), names);
    EXPECT_NE(dry.out.find("\n- Hidden Forum #69\n"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("+ \u00E5rger Planet\n"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("\n- " + long_line + "\n"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("\n+ " + long_line.substr(0, 79) + "\n"), std::string::npos) << dry.out;
    EXPECT_EQ(LastLine(dry.out), "9 neue Origins gequarnt");

    // The count follows from the lines: the "+ " ones less the "- " ones above the head of
    // the lines the loading merges, which are the variant, the copy and the second copy.
    const std::string head = "Doppelte Zeilen der Origin Datei (zählen nicht):\n";
    const std::size_t merged_at = dry.out.find(head);
    ASSERT_NE(merged_at, std::string::npos) << dry.out;
    const std::string counted = dry.out.substr(0, merged_at);
    EXPECT_EQ(CountLines(counted, "+ ") - CountLines(counted, "- "), 9) << dry.out;
    EXPECT_EQ(dry.out.substr(merged_at + head.size()),
              "- ALPHA base\n- ZZ copy\n- Hidden Forum #69\n9 neue Origins gequarnt\n");

    // The real run does what the dry run said: the stored lines less the "- " ones plus the
    // "+ " ones, in code page 437 as the file holds them.
    const ChildResult real = RunChild(HarvestOptions());
    ASSERT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(real.out, "9 neue Origins gequarnt\n");
    std::multiset<std::string> expected;
    std::istringstream old_lines(stored);
    for (std::string line; std::getline(old_lines, line, '\n');) {
        line.pop_back();  // CR
        expected.insert(line);
    }
    std::istringstream changes(dry.out);
    for (std::string line; std::getline(changes, line);) {
        if (line.starts_with("+ ")) expected.insert(line.substr(2));
        if (line.starts_with("- ")) {
            const auto one = expected.find(line.substr(2));
            ASSERT_NE(one, expected.end()) << "not stored: " << line;
            expected.erase(one);
        }
    }
    expected.erase("\u00E5rger Planet");
    expected.insert("\x86rger Planet");
    std::multiset<std::string> written;
    std::istringstream new_lines(ReadFile(Origin()));
    for (std::string line; std::getline(new_lines, line, '\n');) {
        line.pop_back();
        written.insert(line);
    }
    EXPECT_EQ(written, expected);

    // Without an origin file the dry run creates none.
    fs::remove(Origin());
    const ChildResult first = RunChild(HarvestOptions({"--dry-run"}));
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_FALSE(fs::exists(Origin()));
    EXPECT_EQ(LastLine(first.out), "19 neue Origins gequarnt");
}

// --- a terminal ----------------------------------------------------------------------------

// A pseudo-terminal in raw mode (bytes arrive as written): what a program writes to its
// side is collected while it runs, so a long output cannot block the program.
class Terminal {
public:
    Terminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            why_ = std::string("posix_openpt: ") + std::strerror(errno);
            return;
        }
        name_ = ptsname(master_);
        // Held until Screen(), so the reader meets no end before the program opens it.
        slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw{};
        if (slave_ < 0 || tcgetattr(slave_, &raw) != 0) {
            why_ = name_ + ": " + std::strerror(errno);
            return;
        }
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        reader_ = std::thread([this] {
            char buffer[4096];
            for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0 || errno == EINTR;) {
                if (n > 0) screen_.append(buffer, static_cast<std::size_t>(n));
            }
        });
    }
    ~Terminal() {
        Screen();
        if (master_ >= 0) close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Why there is none (a chroot without /dev/pts mounted); "" when there is one.
    const std::string& why_not() const { return why_; }
    const std::string& name() const { return name_; }
    // Everything written to it; call after the program has ended.
    const std::string& Screen() {
        if (slave_ >= 0) close(slave_);
        slave_ = -1;
        if (reader_.joinable()) reader_.join();
        return screen_;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
    std::string why_;
    std::thread reader_;
    std::string screen_;  // written by reader_ until it is joined
};

struct TerminalCase {
    const char* name;
    bool out_on_terminal;  // else standard error is the terminal and standard output a pipe
};

// One live line on the terminal, cleared at the end, where each status line's last text then
// stands; the problems go to standard error, the count to standard output. With standard
// output on the terminal and standard error in a file (a log), the file gets the problems
// alone: no live line, no terminal codes, no status line.
TEST_F(Harvest, OnATerminalTheLiveLineStandsForTheStatusLines) {
    const TerminalCase kCases[] = {{"error_on_terminal", false}, {"output_on_terminal", true}};
    // The live line names each file as it is on disk: a folder in mixed case shows it.
    fs::rename(dir_ / "msgbase", dir_ / "MsgBase");
    WriteFile(dir_ / "ORIGL.CFG",
              "MsgBase/AREA0002.JDT\r\nMsgBase/AREA0001.SQD\r\nMsgBase/AREA0003.SQD\r\n"
              "MsgBase/AREA0004.BBS\r\nMsgBase/GONE.SQD\r\n");
    const std::string problem = "quarnel: Fehler beim Lesen von " +
                                (dir_ / "MsgBase" / "GONE.SQD").string() +
                                ": Datei oder Verzeichnis nicht gefunden\n";
    SetPauses({0, 0, 50, 0});
    for (const TerminalCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Terminal terminal;
        if (!terminal.why_not().empty())
            GTEST_SKIP() << "no pseudo-terminal: " << terminal.why_not();
        WriteFile(Origin(), old_);
        const fs::path log = dir_ / "errors.log";
        const std::string redirect = c.out_on_terminal
                                         ? " >" + terminal.name() + " 2>" + log.string()
                                         : " 2>" + terminal.name();
        const ChildResult r = RunChild(Shell("exec \"$0\" \"$@\"" + redirect));
        const std::string screen = terminal.Screen();
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string err = c.out_on_terminal ? ReadFile(log) : r.err;
        const std::string out = c.out_on_terminal ? r.out : "";

        const std::size_t last_clear = screen.rfind("\r\033[K");
        ASSERT_NE(last_clear, std::string::npos) << screen;
        EXPECT_NE(screen.find(" %  "), std::string::npos) << screen;
        // Each file as it is on disk, letter case and all.
        EXPECT_NE(screen.find("MsgBase/AREA000"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("MSGBASE"), std::string::npos) << screen;
        // Nothing of the live line after it was cleared for the last time.
        const std::string after = screen.substr(last_clear + 4);
        EXPECT_EQ(after.find(" %  "), std::string::npos) << after;
        EXPECT_NE(after.find("[1] 9 neue Origins gequarnt"), std::string::npos) << after;
        if (c.out_on_terminal) {
            EXPECT_TRUE(after.ends_with("\n9 neue Origins gequarnt\n")) << after;
            EXPECT_EQ(screen.find(problem), std::string::npos) << screen;
            EXPECT_EQ(out, "");
            EXPECT_EQ(err, problem);
        } else {
            EXPECT_NE(screen.find(problem), std::string::npos) << screen;
            EXPECT_EQ(r.out, "9 neue Origins gequarnt\n");
        }
        fs::remove(log);
    }
}

}  // namespace
}  // namespace quarnel
