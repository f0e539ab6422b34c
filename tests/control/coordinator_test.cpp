#include "control/coordinator.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/file_errors.h"
#include "engine/origin_list_ops.h"
#include "engine/run_values.h"
#include "engine/test_seams.h"
#include "folder_watch.h"
#include "platform/atomic_file.h"
#include "platform/semaphores.h"
#include "platform/thread.h"
#include "run_host_fixture.h"
#include "test_support.h"

namespace quarnel {
namespace {

using test::FakeHost;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct KbCase {
    const char* name;
    std::int64_t bytes;
    std::int32_t elapsed_ms;
    std::int32_t expected;
};

TEST(CoordinatorComputations, ReadRateRoundsHalfToEvenAfterHalfAwayFromZero) {
    const KbCase cases[] = {
        {"2.5_to_even_2", 500, 200, 2}, {"3.5_to_even_4", 700, 200, 4},
        {"1.5_to_even_2", 300, 200, 2}, {"1500_kb", 1500000, 1000, 1500},
        {"nothing_read", 0, 400, 0},    {"beyond_32_bits", 5LL * 1024 * 1024 * 1024, 1000, 5368709},
    };
    for (const KbCase& c : cases) {
        EXPECT_EQ(ComputeKBPerSec(c.bytes, c.elapsed_ms), c.expected) << c.name;
    }
}

struct PercentCase {
    const char* name;
    std::int64_t read;
    std::int64_t total;
    int expected;
};

TEST(CoordinatorComputations, TotalPercentRoundsHalfAwayAndStaysInRange) {
    const PercentCase cases[] = {
        {"12.5_up", 1, 8, 13},
        {"nothing_to_read", 5, 0, 0},
        {"all", 10, 10, 100},
        {"grown_files_held_at_100", 30, 10, 100},
        {"large_files", 3LL << 32, 4LL << 32, 75},
    };
    for (const PercentCase& c : cases) {
        EXPECT_EQ(ComputeTotalPercent(c.read, c.total), c.expected) << c.name;
    }
}

// Whole runs over small message bases in a temporary folder, all pauses 0.
class WholeRun : public ::testing::Test {
protected:
    void SetUp() override { test::PrepareRunIn(dir_.path()); }

    // A message base whose origin lines carry the given texts.
    std::string Base(const std::string& name, const std::vector<std::string>& origins) {
        std::string bytes = "\x01MSGID: 2:240/1 1\rHallo\r";
        for (const std::string& o : origins) {
            bytes += "Text\r--- Editor\r * Origin: " + o + " (2:240/1)\r";
        }
        const auto path = dir_ / name;
        WriteFile(path, bytes);
        return path.string();
    }
    void List(const std::vector<std::string>& names) {
        std::string bytes;
        for (const std::string& n : names) bytes += n + "\r\n";
        WriteFile(Quarn.BaseListFileName, bytes);
    }
    static std::string Lines(const std::vector<std::string>& lines) {
        std::string bytes;
        for (const std::string& l : lines) bytes += l + "\r\n";
        return bytes;
    }
    void Run() { HandleThreadProc(host_); }

    TempDir dir_;
    FakeHost host_;
};

TEST_F(WholeRun, FirstRunCreatesSortedOriginFileAndReportsTheGain) {
    List({Base("A.SQD", {"Zebra BBS", "alpha point", "_under"}), Base("B.JDT", {"Alpha Point"})});
    Run();
    EXPECT_EQ(ReadFile(Quarn.OriginFileName), Lines({"_under", "alpha point", "Zebra BBS"}));
    EXPECT_EQ(host_.lines[0].Last(), "3 neue Origins gequarnt ");
    EXPECT_TRUE(Quarn.LastRunOutcome.Get().origin_file_written);
    EXPECT_EQ(Quarn.LastRunOutcome.Get().new_origins, 3);
    EXPECT_TRUE(host_.Errors().empty());
    EXPECT_FALSE(host_.timer_running);
    // The semaphores are gone after the run, so the next one can create them again.
    platform::HEV event = 0;
    EXPECT_EQ(platform::DosOpenEventSem(kReadOriginsEventName, &event),
              platform::kErrorSemNotFound);
}

TEST_F(WholeRun, StatusLinesTellTheRunInOrder) {
    List({Base("A.SQD", {"One"})});
    Run();
    const std::vector<std::string> expected_reader = {"Erstelle Liste", "Entferne Listen",
                                                      "Poste Event", "Fertig !", "Postes 1"};
    std::vector<std::string> reader = host_.lines[2].Texts();
    // "Postes 0" is right too when the harvest worker reset the event before the query.
    if (!reader.empty() && reader.back() == "Postes 0") reader.back() = "Postes 1";
    EXPECT_EQ(reader, expected_reader);

    const std::vector<std::string> harvest = host_.lines[0].Texts();
    const std::vector<std::string> head = {" Erzeuge Listen ", " Listen erzeugt ",
                                           " Configuration gelesen", "Lese Origins aus 1. Datei",
                                           "Origins Gelesen aus 1. Datei"};
    ASSERT_GE(harvest.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(harvest.begin(), harvest.begin() + 5), head);
    const std::vector<std::string> tail = {
        " Suche Doppelte Einträge ",  "Lösche unerwünschte Origins ", "Speichere Origins ",
        "Alte Origin Datei gelöscht", "Origins gespeichert",          "Entferne Liste vom Speicher",
        "1 neue Origins gequarnt "};
    ASSERT_GE(harvest.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(harvest.end() - 7, harvest.end()), tail);
    EXPECT_TRUE(host_.lines[0].Contains("Warten beendet"));
}

TEST_F(WholeRun, StoredTextKeepsItsLetterCase) {
    WriteFile(Quarn.OriginFileName, Lines({"Alpha Point", "Gamma"}));
    List({Base("A.SQD", {"ALPHA POINT", "beta"})});
    Run();
    EXPECT_EQ(ReadFile(Quarn.OriginFileName), Lines({"Alpha Point", "beta", "Gamma"}));
    EXPECT_EQ(Quarn.LastRunOutcome.Get().new_origins, 1);
}

TEST_F(WholeRun, StoredCaseVariantsKeepTheLaterInABlockAndTheEarlierAcrossBlocks) {
    // The origin file is read in blocks of 300 lines, each added from its last line up.
    std::vector<std::string> same_block = {"abc", "ABC"};
    std::vector<std::string> across = {"xyz"};
    for (int i = 0; i < 299; ++i) across.push_back("filler " + std::to_string(1000 + i));
    across.push_back("XYZ");  // line 301: the second block
    const struct {
        const char* name;
        std::vector<std::string> stored;
        std::string kept;
        std::string dropped;
    } cases[] = {{"same_block", same_block, "ABC", "abc"}, {"across_blocks", across, "xyz", "XYZ"}};
    for (const auto& c : cases) {
        WriteFile(Quarn.OriginFileName, Lines(c.stored));
        List({});
        Run();
        const std::string now = ReadFile(Quarn.OriginFileName);
        EXPECT_NE(now.find(c.kept + "\r\n"), std::string::npos) << c.name;
        EXPECT_EQ(now.find(c.dropped + "\r\n"), std::string::npos) << c.name;
    }
}

// Stored lines are loaded as their first 79 bytes and written back so; lines that agree in
// those are one text then. A line of 300 bytes is a line of 255 and one of the last 44 (the
// 256th byte is lost).
TEST_F(WholeRun, StoredTextsAreCutTo79Bytes) {
    const auto text = [](char first, char rest, std::size_t length) {
        return first + std::string(length - 1, rest);
    };
    WriteFile(
        Quarn.OriginFileName,
        Lines({text('A', 'a', 78), text('B', 'b', 79), text('C', 'c', 80), text('D', 'd', 100),
               text('F', 'f', 79) + "1", text('F', 'f', 79) + "2", text('E', 'e', 300)}));
    List({});
    Run();
    EXPECT_EQ(ReadFile(Quarn.OriginFileName),
              Lines({text('A', 'a', 78), text('B', 'b', 79), text('C', 'c', 79), text('D', 'd', 79),
                     std::string(44, 'e'), text('E', 'e', 79), text('F', 'f', 79)}));
    EXPECT_EQ(Quarn.LastRunOutcome.Get().new_origins, 0);
}

TEST_F(WholeRun, ExclusionsOfBothKindsApply) {
    WriteFile(Quarn.OriginFileName, Lines({"Keep Me", "Old Spam Node", "whole text"}));
    List({Base("A.SQD", {"New Spam", "fresh", "WHOLE TEXT"})});
    // "Whole Text" removes its text in any A-Z case; "Spam" removes every text holding it.
    const std::string text = "Spam\r\nWhole Text\r\n";
    std::string exc = std::string("\x08\0\0\0", 4);
    exc += static_cast<char>(8 + text.size());
    exc += std::string(3, '\0');
    exc += text + "\x02\x01";
    WriteFile(Quarn.ExcludeFileName, exc);
    Run();
    EXPECT_EQ(ReadFile(Quarn.OriginFileName), Lines({"fresh", "Keep Me"}));
    EXPECT_EQ(Quarn.LastRunOutcome.Get().new_origins, -1);
}

TEST_F(WholeRun, MissingFilesAndEmptyLinesStillCountForTheFileNumber) {
    List({"", (dir_ / "missing.SQD").string(), Base("C.BBS", {"Third"})});
    Run();
    EXPECT_TRUE(host_.lines[0].Contains("Lese Origins aus 3. Datei"));
    EXPECT_TRUE(host_.lines[0].Contains("Origins Gelesen aus 3. Datei"));
    EXPECT_FALSE(host_.lines[0].Contains("Origins Gelesen aus 1. Datei"));
    EXPECT_EQ(ReadFile(Quarn.OriginFileName), Lines({"Third"}));
}

// The working folder of a test is not dir_: relative entries that counted from it would name
// nothing. They count from the list's folder, in the reading, the total size and the
// warnings alike, whether the files are read in turn or several at once.
TEST_F(WholeRun, RelativeListEntriesCountFromTheListsFolder) {
    std::filesystem::create_directory(dir_ / "sub");
    const std::int64_t size =
        static_cast<std::int64_t>(std::filesystem::file_size(Base("A.SQD", {"Alpha"})) +
                                  std::filesystem::file_size(Base("sub/B.JDT", {"Beta"})));
    for (const std::int32_t quarn_delay : {0, 1}) {
        SCOPED_TRACE(quarn_delay == 0 ? "several at once" : "in turn");
        std::filesystem::remove(Quarn.OriginFileName);
        Quarn.QuarnDelay = quarn_delay;
        List({"A.SQD", "", "sub/B.JDT", "sub/GONE.SQD"});
        Run();
        EXPECT_EQ(ReadFile(Quarn.OriginFileName), Lines({"Alpha", "Beta"}));
        EXPECT_EQ(Quarn.BytesTotal.load(), size);
        const RunOutcome outcome = Quarn.LastRunOutcome.Get();
        EXPECT_EQ(outcome.warnings,
                  std::vector<std::string>{"Fehler beim Lesen von " + (dir_ / "sub").string() +
                                           "/GONE.SQD: No such file or directory"});
    }
}

TEST_F(WholeRun, RunThatOnlyRemovesStoredOriginsReportsANegativeGain) {
    WriteFile(Quarn.OriginFileName, Lines({"a", "b", "c", "d"}));
    List({});
    const std::string text = "a\r\nb\r\nc\r\n";
    std::string exc = std::string("\x08\0\0\0", 4);
    exc += static_cast<char>(8 + text.size());
    exc += std::string(3, '\0');
    exc += text + "\x01\x01\x01";
    WriteFile(Quarn.ExcludeFileName, exc);
    Run();
    EXPECT_EQ(host_.lines[0].Last(), "-3 neue Origins gequarnt ");
    EXPECT_EQ(ReadFile(Quarn.OriginFileName), Lines({"d"}));
    EXPECT_EQ(Quarn.BytesTotal.load(), 0);
}

TEST_F(WholeRun, UnreadableOriginFileEndsTheRunWithoutWriting) {
    // A directory in the origin file's place cannot be read, by root either.
    std::filesystem::create_directory(Quarn.OriginFileName);
    List({Base("A.SQD", {"New"})});
    Run();
    const RunOutcome outcome = Quarn.LastRunOutcome.Get();
    EXPECT_FALSE(outcome.origin_file_written);
    EXPECT_TRUE(std::filesystem::is_directory(Quarn.OriginFileName));
    // Refused before the workers start: nothing is read, nothing written.
    EXPECT_EQ(outcome.error, "Origin Datei " + Quarn.OriginFileName +
                                 " nicht verwendet, nichts gespeichert: Is a directory");
    EXPECT_EQ(host_.lines[0].Last(), outcome.error);
    EXPECT_FALSE(host_.lines[0].Contains("Speichere Origins "));
}

// An origin file named as a folder is refused with the system's true reason, before the
// workers start and before its lock file would be made beside it.
TEST_F(WholeRun, OriginFileNamedAsAFolderIsRefusedWithItsTrueReason) {
    const std::string stored = Quarn.OriginFileName;
    WriteFile(stored, Lines({"Stored"}));
    List({Base("A.SQD", {"New"})});
    const auto entries = [this] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entries();
    const struct {
        std::string origin_file;
        const char* reason;
    } cases[] = {
        {stored + "/", "Not a directory"},
        {(dir_ / "GONE.TXT/").string(), "Is a directory"},
    };
    for (const auto& c : cases) {
        Quarn.OriginFileName = c.origin_file;
        Run();
        const RunOutcome outcome = Quarn.LastRunOutcome.Get();
        EXPECT_FALSE(outcome.origin_file_written) << c.origin_file;
        EXPECT_EQ(outcome.error, "Origin Datei " + c.origin_file +
                                     " nicht verwendet, nichts gespeichert: " + c.reason);
    }
    EXPECT_EQ(entries(), before) << "a lock file was made";
    EXPECT_EQ(ReadFile(stored), Lines({"Stored"}));
}

// Workers that the system will not start end the run with that reason, the stored file
// kept; the next run harvests.
TEST_F(WholeRun, WorkersThatCannotStartEndTheRunWithTheReason) {
    const std::string old = Lines({"Stored"});
    WriteFile(Quarn.OriginFileName, old);
    List({Base("A.SQD", {"New"})});
    TestSeams::FailThreadStarts(true);
    Run();
    TestSeams::FailThreadStarts(false);
    const RunOutcome outcome = Quarn.LastRunOutcome.Get();
    EXPECT_FALSE(outcome.origin_file_written);
    EXPECT_EQ(outcome.error,
              ErrorText({FileStep::kUseOriginFile, {Quarn.OriginFileName, kNoRunThread}}));
    EXPECT_EQ(host_.lines[0].Last(), outcome.error);
    EXPECT_EQ(ReadFile(Quarn.OriginFileName), old);

    Run();
    EXPECT_TRUE(Quarn.LastRunOutcome.Get().origin_file_written);
    EXPECT_EQ(ReadFile(Quarn.OriginFileName), Lines({"New", "Stored"}));
}

TEST_F(WholeRun, FailedWriteKeepsTheOldOriginFile) {
    const std::string old = Lines({"Stored One", "Stored Two"});
    WriteFile(Quarn.OriginFileName, old);
    List({Base("A.SQD", {std::string(60, 'x')})});
    {
        // A file-size limit below the new file's size makes the write fail.
        test::FileSizeLimit limit(40);
        Run();
    }
    EXPECT_EQ(ReadFile(Quarn.OriginFileName), old);
    EXPECT_FALSE(Quarn.LastRunOutcome.Get().origin_file_written);
    EXPECT_NE(Quarn.LastRunOutcome.Get().error.find(Quarn.OriginFileName), std::string::npos)
        << Quarn.LastRunOutcome.Get().error;
    EXPECT_EQ(host_.lines[0].Last(), Quarn.LastRunOutcome.Get().error);
}

// The run says in one sentence which run holds its names, the return code in it; there is
// no error box with the code alone.
TEST_F(WholeRun, AnotherHarvestHoldingTheNamesEndsTheRunUntouched) {
    platform::SetSemaphoreHolderNote("/srv/fido/ORIGIN.TXT");
    platform::HEV other = 0;
    ASSERT_EQ(platform::DosCreateEventSem(kReadOriginsEventName, &other, 0, false), 0u);
    List({Base("A.SQD", {"New"})});
    Run();
    EXPECT_EQ(host_.Errors(), std::vector<std::string>{});
    const std::string sentence =
        "Ein anderer Quarn Vorgang dieses Benutzers läuft bereits "
        "(Prozess " +
        std::to_string(getpid()) +
        ", Origin Datei /srv/fido/ORIGIN.TXT), dieser Lauf beginnt "
        "nicht (Sem Create Return code = 285)";
    EXPECT_EQ(host_.lines[0].Last(), sentence);
    EXPECT_EQ(Quarn.LastRunOutcome.Get().error, sentence);
    EXPECT_FALSE(std::filesystem::exists(Quarn.OriginFileName));
    EXPECT_FALSE(Quarn.LastRunOutcome.Get().origin_file_written);
    EXPECT_EQ(host_.timer_starts.load(), 0);
    EXPECT_EQ(platform::DosCloseEventSem(other), 0u);
}

TEST_F(WholeRun, ProgressIsComputedOnlyAtMultiplesOf200Ms) {
    List({Base("A.SQD", {"One"}), Base("B.SQD", {"Two"})});
    Quarn.QuarnDelay = 10;  // the worker's pauses give the coordinator its passes
    host_.elapsed = 300;
    Run();
    EXPECT_EQ(Quarn.FilePercent.load(), 100);
    EXPECT_EQ(Quarn.TotalPercent.load(), 0) << "computed at t = 300";

    host_.elapsed = 0;
    host_.advance_per_read = 100;
    Run();
    EXPECT_GT(Quarn.TotalPercent.load(), 0);
}

TEST_F(WholeRun, HiddenRateLabelLeavesTheRateAlone) {
    List({Base("A.SQD", {"One"})});
    host_.rate_shown = false;
    host_.elapsed = 200;
    Quarn.KBPerSec = 77;
    Run();
    EXPECT_EQ(Quarn.KBPerSec.load(), 0);  // set to 0 at the start, never computed
}

// Where a forced end of the coordinator is aimed, and what shows that it landed there.
enum class StopAt { kReading, kCleaning, kWriting, kAfterRename };

struct StopCase {
    const char* name;
    StopAt at;
    bool new_file;  // the run's file stands afterwards; otherwise the old one
};

// Forced ends of the coordinator thread at each step of a run, each proved to have landed
// in its step: while the message bases are read; inside the exclusion step; while the new
// origin file is being written beside the old one (seen from outside: it exists); after it
// was renamed over the old one. Before the rename the old file must stand, byte for byte,
// and no new file may be left beside it.
TEST_F(WholeRun, ForcedEndInEachStepLeavesTheOldOrTheNewFileWhole) {
    // Enough stored origins that writing them takes a while.
    std::vector<std::string> stored;
    for (int i = 0; i < 200000; ++i) stored.push_back("Stored " + std::to_string(1000000 + i));
    const std::string old = Lines(stored);
    std::vector<std::string> names;
    for (int f = 0; f < 20; ++f) {
        std::vector<std::string> origins;
        for (int i = 0; i < 2000; ++i) origins.push_back("N" + std::to_string(f * 10000 + i));
        names.push_back(Base("F" + std::to_string(f) + ".SQD", origins));
    }
    List(names);
    const std::string rule = "N19";
    std::string exc = std::string("\x08\0\0\0", 4);
    exc += static_cast<char>(8 + rule.size() + 2);
    exc += std::string(3, '\0') + rule + "\r\n\x02";
    WriteFile(Quarn.ExcludeFileName, exc);
    WriteFile(Quarn.OriginFileName, old);
    Run();
    ASSERT_TRUE(Quarn.LastRunOutcome.Get().origin_file_written);
    const std::string full = ReadFile(Quarn.OriginFileName);
    ASSERT_FALSE(test::SameBytes(full, old)) << "the run changed nothing";
    const std::string aborted = "Lauf abgebrochen, Origin Datei unverändert";

    const StopCase cases[] = {{"while_reading", StopAt::kReading, false},
                              {"inside_the_exclusion_step", StopAt::kCleaning, false},
                              {"inside_the_write", StopAt::kWriting, false},
                              {"after_the_rename", StopAt::kAfterRename, true}};
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Stopped inside the write means the new file was already there; the stop may come
        // too late for a write that ends first, so that step gets a few tries.
        bool landed = false;
        for (int attempt = 0; attempt < 3 && !landed; ++attempt) {
            Quarn.Reset();
            test::PrepareRunIn(dir_.path());
            Quarn.QuarnDelay = c.at == StopAt::kReading ? 5 : 0;
            WriteFile(Quarn.OriginFileName, old);
            FakeHost host;
            test::FolderWatch watch;
            watch.Add(dir_.path(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_NOWRITE);
            platform::Thread coordinator([&host] { HandleThreadProc(host); }, 32768, 3);

            // The exclusion step is stopped from its own status line, on the worker's thread:
            // the stop is requested, and the step goes on only once it has reached the worker.
            if (c.at == StopAt::kCleaning) {
                host.lines[1].on_show = [&coordinator](const std::string& text) {
                    if (text != "Suche ") return;
                    coordinator.RequestStop();
                    const auto deadline =
                        std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (!platform::StopRequested() &&
                           std::chrono::steady_clock::now() < deadline) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                };
            }
            coordinator.Start();
            // The others are stopped from outside, when the folder shows their step.
            const auto seen = [&](const test::FolderWatch::Event& e) {
                switch (c.at) {
                    case StopAt::kReading:
                        return (e.mask & IN_CLOSE_NOWRITE) != 0 && e.name == "F2.SQD";
                    case StopAt::kWriting:
                        return (e.mask & IN_CREATE) != 0 &&
                               test::IsNewFileBeside(e.name, "ORIGIN.TXT");
                    case StopAt::kAfterRename:
                        return (e.mask & IN_MOVED_TO) != 0 && e.name == "ORIGIN.TXT";
                    case StopAt::kCleaning:
                        break;
                }
                return false;
            };
            bool hit = false;
            while (c.at != StopAt::kCleaning && !hit && !coordinator.Terminated()) {
                watch.Read(std::chrono::microseconds(200));
                for (const auto& e : watch.events()) hit = hit || seen(e);
            }
            coordinator.Kill();

            const RunOutcome outcome = Quarn.LastRunOutcome.Get();
            const auto shown = [&host](const std::string& text) {
                return host.lines[0].Contains(text);
            };
            switch (c.at) {
                case StopAt::kReading:
                    landed =
                        hit && outcome.error == aborted && !shown("Origins Gelesen aus 20. Datei");
                    break;
                case StopAt::kCleaning:
                    landed = outcome.error == aborted && !shown("Speichere Origins ");
                    break;
                case StopAt::kWriting:
                    landed = hit && outcome.error == "Fehler beim Speichern der Origin Datei " +
                                                         Quarn.OriginFileName +
                                                         ": abgebrochen (alte Datei unverändert)";
                    break;
                case StopAt::kAfterRename:
                    landed = hit && outcome.origin_file_written;
                    break;
            }
            if (!landed && c.at != StopAt::kWriting) {
                ADD_FAILURE() << "the stop did not land in its step: " << outcome.error;
            }
            // Old or new, whole, and what the outcome says: a stop that came too late for a
            // write that ended first leaves the new file, reported as written.
            const std::string now = ReadFile(Quarn.OriginFileName);
            EXPECT_EQ(outcome.origin_file_written, c.new_file || !landed) << "attempt " << attempt;
            EXPECT_TRUE(test::SameBytes(now, outcome.origin_file_written ? full : old))
                << "attempt " << attempt;
            EXPECT_EQ(test::NewFilesBeside(dir_.path(), "ORIGIN.TXT"), std::vector<std::string>{})
                << "new files left beside the old one";
            // The next run can create the semaphores again.
            platform::HEV event = 0;
            EXPECT_EQ(platform::DosOpenEventSem(kReadOriginsEventName, &event),
                      platform::kErrorSemNotFound);
            EXPECT_FALSE(Quarn.RunExists.load());
        }
        EXPECT_TRUE(landed) << "no stop landed while the new file was written, in 3 tries";
    }
}

}  // namespace
}  // namespace quarnel
