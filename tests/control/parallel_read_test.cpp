// The message bases read one after the other and read on several threads at once must give
// the same origin file, byte for byte, and the same count, as the rules written out apart
// from the code under test (reference.h) give.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "control/coordinator.h"
#include "engine/read_pool.h"
#include "engine/run_values.h"
#include "engine/test_seams.h"
#include "platform/thread.h"
#include "reference.h"
#include "run_host_fixture.h"
#include "test_support.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct RunResult {
    std::string origin_file;
    RunOutcome outcome;
    std::vector<std::string> first_line;  // what status line 1 showed
    std::int64_t bytes_read = 0;
    std::string current_file;
    int file_percent = 0;
};

// One whole run in dir with the stored origin file given, every pause 0 and readers
// threads reading at once (1: one after the other).
RunResult Harvest(const fs::path& dir, const std::string* stored, std::int32_t readers) {
    if (stored != nullptr) {
        WriteFile(dir / "ORIGIN.TXT", *stored);
    } else {
        fs::remove(dir / "ORIGIN.TXT");
    }
    test::PrepareRunIn(dir);
    Quarn.ReadThreads = readers;
    test::FakeHost host;
    HandleThreadProc(host);
    RunResult result;
    result.origin_file = ReadFile(dir / "ORIGIN.TXT");
    result.outcome = Quarn.LastRunOutcome.Get();
    result.first_line = host.lines[0].Texts();
    result.bytes_read = Quarn.BytesRead.load();
    result.current_file = Quarn.CurrentFile.Get();
    result.file_percent = Quarn.FilePercent.load();
    return result;
}

// The origin file and the count by the rules of reference.h: the stored file's lines, each
// cut to 79 bytes, taken in blocks of 300, each block from its last line to its first; then
// each listed base's texts in the order a reader adds them; of texts equal under the origin
// order the first taken stays.
std::string ExpectedOriginFile(const std::vector<std::string>& listed, const std::string* stored,
                               std::int32_t* new_origins) {
    std::set<std::string, decltype(&reference::Less)> origins(&reference::Less);
    if (stored != nullptr) {
        const std::vector<std::string> lines = reference::Lines(*stored);
        for (std::size_t begin = 0; begin < lines.size(); begin += 300) {
            const std::size_t end = std::min(lines.size(), begin + 300);
            for (std::size_t i = end; i-- > begin;) origins.insert(lines[i].substr(0, 79));
        }
    }
    const std::size_t before = origins.size();
    for (const std::string& name : listed) {
        std::error_code ec;
        if (name.empty() || !fs::is_regular_file(name, ec)) continue;
        for (std::string& text : reference::OriginTexts(ReadFile(name))) {
            origins.insert(std::move(text));
        }
    }
    *new_origins = static_cast<std::int32_t>(origins.size() - before);
    std::string bytes;
    for (const std::string& text : origins) bytes += text + "\r\n";
    return bytes;
}

// Message-base lines: origins drawn from a few texts in random letter case (so which of
// equal texts comes first matters), near misses, lines over 255 bytes, every line end.
std::string RandomMsgBase(std::mt19937& random, std::size_t lines) {
    static const char* const kTexts[] = {
        "Box One",     "Mailbox Hamburg", "The Kitchen BBS", "_under",
        "Zebra Point", "M\xE4rchen Box",  "Die Insel",       "x",
        "ab(c) Node"};
    static const char* const kEnds[] = {"\r", "\r", "\r", "\n", "\r\n", "\x1a", "\n\r"};
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::string bytes;
    for (std::size_t n = 0; n < lines; ++n) {
        switch (pick(8)) {
            case 0:
            case 1: {
                std::string text = kTexts[pick(sizeof kTexts / sizeof *kTexts)];
                for (char& c : text) {
                    if (pick(3) == 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
                        c = static_cast<char>(c ^ 0x20);
                    }
                }
                bytes += " * Origin: " + text + " (2:240/" + std::to_string(pick(99)) + ")";
                break;
            }
            case 2:
                bytes += pick(2) ? " * origin: Near Miss (1:1/1)" : "\t * Origin: Tab (1:1/1)";
                break;
            case 3:
                bytes += std::string(200 + pick(200), 'r');
                break;
            default:
                bytes += "SEEN-BY: 240/" + std::to_string(pick(1000));
                break;
        }
        bytes += kEnds[pick(sizeof kEnds / sizeof *kEnds)];
    }
    return bytes;
}

// A stored origin file: none, strictly ascending as a run writes it, or lines in any order
// with letter-case twins inside and across blocks of 300.
std::string RandomStoredFile(std::mt19937& random, int kind) {
    std::vector<std::string> lines;
    for (int i = 0; i < 700; ++i) {
        std::string text = "Stored " + std::to_string(random() % 400);
        if (random() % 2) text[0] = 's';
        lines.push_back(text);
    }
    lines.push_back("Box one");  // a stored text that a base holds in other letter case
    if (kind == 1) {
        const std::set<std::string, decltype(&reference::Less)> sorted(lines.begin(), lines.end(),
                                                                       &reference::Less);
        lines.assign(sorted.begin(), sorted.end());
    }
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

void ListFiles(const fs::path& dir, const std::vector<std::string>& listed) {
    std::string list;
    for (const std::string& name : listed) list += name + "\r\n";
    WriteFile(dir / "ORIGL.CFG", list);
}

std::int64_t ListedBytes(const std::vector<std::string>& listed) {
    std::int64_t total = 0;
    for (const std::string& name : listed) {
        std::error_code ec;
        if (!name.empty() && fs::is_regular_file(name, ec)) {
            total += static_cast<std::int64_t>(fs::file_size(name));
        }
    }
    return total;
}

// Runs the listed files with 1 reader (in turn) and with several, and checks the run in turn
// against the rules and each run at once against the run in turn: the same file, count, first
// status line and progress at the end.
void ExpectSameRuns(const fs::path& dir, const std::vector<std::string>& listed,
                    const std::string* stored, const std::string& where) {
    ListFiles(dir, listed);
    std::int32_t new_origins = 0;
    const std::string expected = ExpectedOriginFile(listed, stored, &new_origins);
    const RunResult in_turn = Harvest(dir, stored, 1);
    ASSERT_TRUE(in_turn.outcome.origin_file_written) << where << ": " << in_turn.outcome.error;
    EXPECT_TRUE(in_turn.origin_file == expected)
        << where << ": in turn " << in_turn.origin_file.size() << " bytes, expected "
        << expected.size();
    EXPECT_EQ(in_turn.outcome.new_origins, new_origins) << where;
    EXPECT_EQ(in_turn.bytes_read, ListedBytes(listed)) << where;
    for (const std::int32_t readers : {2, 3, 8}) {
        const RunResult at_once = Harvest(dir, stored, readers);
        const std::string what = where + ", " + std::to_string(readers) + " readers";
        ASSERT_TRUE(at_once.outcome.origin_file_written) << what << ": " << at_once.outcome.error;
        EXPECT_TRUE(at_once.origin_file == in_turn.origin_file)
            << what << ": " << at_once.origin_file.size() << " bytes, in turn "
            << in_turn.origin_file.size();
        EXPECT_EQ(at_once.outcome.new_origins, in_turn.outcome.new_origins) << what;
        EXPECT_EQ(at_once.first_line, in_turn.first_line) << what;
        EXPECT_EQ(at_once.bytes_read, in_turn.bytes_read) << what;
        EXPECT_EQ(at_once.current_file, in_turn.current_file) << what;
        EXPECT_EQ(at_once.file_percent, in_turn.file_percent) << what;
    }
}

// ReadThreads above the processors the run may use gives one reader per processor, as no
// value does: 5000 listed files must not start 5000 threads.
TEST(ParallelRead, ReadersAreCappedAtTheProcessors) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // At most two processors for this thread, so that the cap shows on every machine.
    cpu_set_t few;
    CPU_ZERO(&few);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&few) < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &few);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof few, &few), 0);
    const auto processors = static_cast<std::size_t>(CPU_COUNT(&few));
    const struct {
        std::int32_t limit;
        std::size_t files;
        std::size_t readers;
    } cases[] = {
        {0, 5000, processors},
        {INT32_MAX, 5000, processors},
        {5000, 5000, processors},
        {-3, 5000, processors},
        {1, 5000, 1},
        {INT32_MAX, 1, 1},
        {0, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadPool::ReaderCount(c.limit, c.files), c.readers)
            << "ReadThreads=" << c.limit << ", " << c.files << " files";
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(ParallelRead, RandomBasesGiveOneOriginFileWhateverTheReaders) {
    std::mt19937 random(31);
    for (int round = 0; round < 9; ++round) {
        TempDir dir;
        std::vector<std::string> listed;
        const std::size_t files = 1 + random() % 9;
        for (std::size_t f = 0; f < files; ++f) {
            const fs::path name = dir / ("AREA" + std::to_string(f) + ".SQD");
            // The first file of every third round is empty.
            WriteFile(name, RandomMsgBase(random, f == 0 && round % 3 == 0 ? 0 : random() % 2500));
            listed.push_back(name.string());
            switch (random() % 6) {
                case 0:
                    listed.push_back((dir / "MISSING.JDT").string());
                    break;
                case 1:
                    listed.emplace_back();
                    break;
                case 2:  // read twice
                    listed.push_back(listed[random() % listed.size()]);
                    break;
                default:
                    break;
            }
        }
        const std::string stored = RandomStoredFile(random, round % 3);
        ExpectSameRuns(dir.path(), listed, round % 3 == 0 ? nullptr : &stored,
                       "round " + std::to_string(round));
    }
}

// Bases shaped like real ones: many areas of skewed sizes, origins in other letter case.
TEST(ParallelRead, GeneratedBasesGiveOneOriginFileWhateverTheReaders) {
    TempDir dir;
    const make_msgbase::Figures figures =
        test::MakeMsgbase({"--size", "6M", "--files", "24", "--origins", "3000", "--case-variants",
                           "0.3", "--origin-file", "2000", "--seed", "11", dir.path().string()});
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> listed = reference::Lines(ReadFile(dir / "ORIGL.CFG"));
    ASSERT_EQ(listed.size(), 24u);
    const std::string stored = ReadFile(dir / "ORIGIN.TXT");
    // The generator's figures and the rules agree before either judges the runs.
    std::int32_t new_origins = 0;
    ExpectedOriginFile(listed, &stored, &new_origins);
    EXPECT_EQ(static_cast<std::uint64_t>(new_origins), figures.new_origins);
    ExpectSameRuns(dir.path(), listed, &stored, "generated");
}

// Stopped while the readers are at work: the old origin file stays, and every reader has
// ended with the run. The stop comes from a reader's first batch; on a busy machine the run
// may still finish before it lands, so that gets a few tries.
TEST(ParallelRead, StopWhileReadingEndsEveryReaderAndKeepsTheOldFile) {
    TempDir dir;
    std::vector<std::string> listed;
    std::mt19937 random(5);
    for (int f = 0; f < 16; ++f) {
        const fs::path name = dir / ("AREA" + std::to_string(f) + ".SQD");
        WriteFile(name, RandomMsgBase(random, 40000));
        listed.push_back(name.string());
    }
    ListFiles(dir.path(), listed);
    const std::string old = "Stored Origin\r\n";
    bool landed = false;
    for (int attempt = 0; attempt < 3 && !landed; ++attempt) {
        WriteFile(dir / "ORIGIN.TXT", old);
        test::PrepareRunIn(dir.path());
        Quarn.ReadThreads = 4;
        test::FakeHost host;
        platform::Thread coordinator([&host] { HandleThreadProc(host); }, 32768, 3);
        std::atomic<bool> asked{false};
        host.lines[1].on_show = [&](const std::string& text) {
            if (text == "Suche Origin" && !asked.exchange(true)) coordinator.RequestStop();
        };
        coordinator.Start();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!coordinator.Terminated() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        coordinator.Kill();
        EXPECT_TRUE(asked.load()) << "attempt " << attempt;
        EXPECT_EQ(Quarn.Readers, nullptr) << "attempt " << attempt;
        const bool stopped =
            Quarn.LastRunOutcome.Get().error == "Lauf abgebrochen, Origin Datei unverändert";
        landed = stopped && !host.lines[0].Contains("Origins Gelesen aus 16. Datei");
        if (stopped) {
            EXPECT_EQ(ReadFile(dir / "ORIGIN.TXT"), old) << "attempt " << attempt;
        }
    }
    EXPECT_TRUE(landed) << "no stop landed while the readers were at work, in 3 tries";
}

// A reader that runs out of memory ends the run as reading in turn does: "No Memory", the
// old origin file kept, every other reader ended and no semaphore handle left open; the run
// does not wait for the file.
TEST(ParallelRead, ReaderOutOfMemoryEndsTheRunAsInTurn) {
    TempDir dir;
    std::vector<std::string> listed;
    std::mt19937 random(9);
    for (int f = 0; f < 6; ++f) {
        const fs::path name = dir / ("AREA" + std::to_string(f) + ".SQD");
        WriteFile(name, RandomMsgBase(random, 3000));
        listed.push_back(name.string());
    }
    ListFiles(dir.path(), listed);
    const std::string old = "Stored Origin\r\n";
    for (const std::int32_t readers : {1, 4}) {
        WriteFile(dir / "ORIGIN.TXT", old);
        test::PrepareRunIn(dir.path());
        Quarn.ReadThreads = readers;
        TestSeams::FailReadOf(listed[2]);
        test::FakeHost host;
        HandleThreadProc(host);
        TestSeams::Reset();
        EXPECT_EQ(Quarn.LastRunOutcome.Get().error, "Fehler: No Memory ") << readers << " readers";
        EXPECT_EQ(Quarn.Readers, nullptr) << readers << " readers";
        EXPECT_EQ(ReadFile(dir / "ORIGIN.TXT"), old) << readers << " readers";
    }
    // Nothing of the failed runs is left to refuse the next one.
    test::PrepareRunIn(dir.path());
    test::FakeHost host;
    HandleThreadProc(host);
    EXPECT_TRUE(Quarn.LastRunOutcome.Get().origin_file_written) << Quarn.LastRunOutcome.Get().error;
}

}  // namespace
}  // namespace quarnel
