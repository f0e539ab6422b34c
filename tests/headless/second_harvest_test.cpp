// A second harvest of the same user while one runs, for another profile: it says in one
// sentence which run is going on (its process and origin file), or with --wait waits for that
// run to end and then runs, so that two cron lines at the same minute both complete.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "child_process.h"
#include "test_support.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test::ChildOptions;
using test::ChildProcess;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const std::string kHarvested = "Node 1\r\nNode 2\r\nNode 3\r\n";

// Two profiles over the same three bases: ONE.INI writes ONE.TXT, reading slowly (a pause of
// 600 ms before and after each base, some 3.6 s in all), TWO.INI writes TWO.TXT at once. Both runs
// share the test's semaphore folder, as two runs of one user do.
class SecondHarvest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string list;
        for (int i = 1; i <= 3; ++i) {
            const std::string n = std::to_string(i);
            WriteFile(dir_ / ("B" + n + ".SQD"), " * Origin: Node " + n + " (1:1/" + n + ")\r\n");
            list += "B" + n + ".SQD\r\n";
        }
        WriteFile(dir_ / "L.CFG", list);
        for (const auto& [profile, origin, pause] :
             {std::tuple{"ONE.INI", "ONE.TXT", 600}, std::tuple{"TWO.INI", "TWO.TXT", 0}}) {
            WriteFile(dir_ / profile, std::string("[FileNames]\nOrigSave=") + origin +
                                          "\nConfName=L.CFG\n[PRIOR]\nMain=0\nRead=0\nQuarn=" +
                                          std::to_string(pause) + "\nEvent=0\n");
        }
    }

    ChildOptions Harvest(const char* profile, std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {QUARNEL_PROGRAM, "--harvest", "--profile", profile};
        args.insert(args.end(), extra.begin(), extra.end());
        return ChildOptions(std::move(args), dir_.path());
    }

    // The slow run, started through a shell that first prints its process id (exec keeps
    // it), running with the names held when this returns.
    std::unique_ptr<ChildProcess> StartFirst(std::string* pid) const {
        ChildOptions options = Harvest("ONE.INI", {"--verbose"});
        options.args.insert(options.args.begin(), {"/bin/sh", "-c", "echo $$; exec \"$0\" \"$@\""});
        auto first = std::make_unique<ChildProcess>(options);
        *pid = first->ReadOutLine(milliseconds(20000)).value_or("");
        EXPECT_TRUE(first->WaitForErr("[1] Lese Origins aus 1. Datei", milliseconds(20000)))
            << first->err();
        return first;
    }

    std::string Path(const char* name) const { return (dir_ / name).string(); }

    TempDir dir_;
};

TEST_F(SecondHarvest, SaysWhichRunGoesOnOrWaitsForIt) {
    struct Row {
        const char* name;
        std::vector<std::string> extra;
        bool signal;  // SIGTERM to the second run once it says that it waits
        int status;
        const char* err;  // all of standard error; %pid and %dir stand for the first run's
        bool waits;       // the second run outlasts the first
    };
    const Row rows[] = {
        {"refused_at_once",
         {},
         false,
         1,
         "quarnel: die Origin Datei %dir/TWO.TXT wurde nicht ersetzt: Ein anderer Quarn Vorgang "
         "dieses Benutzers läuft bereits (Prozess %pid, Origin Datei %dir/ONE.TXT), dieser Lauf "
         "beginnt nicht (Sem Create Return code = 285)\n",
         false},
        {"waits_and_runs", {"--wait"}, false, 0, "", true},
        {"waits_and_says_for_whom",
         {"--wait=60", "--verbose"},
         false,
         0,
         "[1] Warte auf das Ende des anderen Quarn Vorgangs dieses Benutzers (Prozess %pid, "
         "Origin Datei %dir/ONE.TXT)\n",
         true},
        {"bounded_wait_runs_out",
         {"--wait=1"},
         false,
         1,
         "quarnel: die Origin Datei %dir/TWO.TXT wurde nicht ersetzt: Der andere Quarn Vorgang "
         "dieses Benutzers (Prozess %pid, Origin Datei %dir/ONE.TXT) lief nach 1 s noch, dieser "
         "Lauf beginnt nicht\n",
         false},
        {"stopped_while_waiting",
         {"--wait", "--verbose"},
         true,
         143,
         "[1] Warte auf das Ende des anderen Quarn Vorgangs dieses Benutzers (Prozess %pid, "
         "Origin Datei %dir/ONE.TXT)\n"
         "[1] Lauf abgebrochen, Origin Datei unverändert\n"
         "quarnel: angehalten durch SIGTERM; die Origin Datei %dir/TWO.TXT wurde nicht ersetzt\n",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(dir_ / "ONE.TXT");
        fs::remove(dir_ / "TWO.TXT");
        std::string pid;
        const std::unique_ptr<ChildProcess> first = StartFirst(&pid);
        ChildProcess second(Harvest("TWO.INI", row.extra));
        if (row.signal) {
            // Not before it waits: a loaded machine may take long to start it.
            EXPECT_TRUE(second.WaitForErr("[1] Warte auf", milliseconds(20000))) << second.err();
            second.Signal(SIGTERM);
        }
        const int status = second.Wait(milliseconds(30000));
        // The first run writes its origin file before it lets the names go.
        const bool first_done = ReadFile(dir_ / "ONE.TXT") == kHarvested;
        EXPECT_EQ(first_done, row.waits) << "the first run had ended when the second did";
        EXPECT_EQ(first->Wait(milliseconds(30000)), 0) << first->err();
        EXPECT_EQ(ReadFile(dir_ / "ONE.TXT"), kHarvested);

        std::string err = row.err;
        for (const auto& [mark, value] : {std::pair{std::string("%pid"), pid},
                                          std::pair{std::string("%dir"), dir_.path().string()}}) {
            for (std::size_t at = err.find(mark); at != std::string::npos; at = err.find(mark)) {
                err.replace(at, mark.size(), value);
            }
        }
        EXPECT_EQ(status, row.status) << second.err();
        if (row.extra.size() > 1) {  // --verbose: the waiting line among the status lines
            EXPECT_NE(second.err().find(err), std::string::npos) << second.err();
        } else {
            EXPECT_EQ(second.err(), err);
        }
        if (row.status == 0) {
            EXPECT_EQ(second.out(), "3 neue Origins gequarnt\n");
            EXPECT_EQ(ReadFile(dir_ / "TWO.TXT"), kHarvested);
        } else {
            EXPECT_EQ(second.out(), "");
            EXPECT_FALSE(fs::exists(dir_ / "TWO.TXT"));
        }
    }
}

// Two cron lines at the same minute, each with --wait: one runs, the other waits for it; both
// complete.
TEST_F(SecondHarvest, TwoWaitingRunsAtOnceBothComplete) {
    WriteFile(dir_ / "THREE.INI",
              "[FileNames]\nOrigSave=THREE.TXT\nConfName=L.CFG\n[PRIOR]\nMain=0\nRead=0\n"
              "Quarn=200\nEvent=0\n");
    ChildProcess a(Harvest("ONE.INI", {"--wait"}));
    ChildProcess b(Harvest("THREE.INI", {"--wait"}));
    EXPECT_EQ(a.Wait(milliseconds(30000)), 0) << a.err();
    EXPECT_EQ(b.Wait(milliseconds(30000)), 0) << b.err();
    EXPECT_EQ(a.err() + b.err(), "");
    EXPECT_EQ(ReadFile(dir_ / "ONE.TXT"), kHarvested);
    EXPECT_EQ(ReadFile(dir_ / "THREE.TXT"), kHarvested);
}

}  // namespace
}  // namespace quarnel
