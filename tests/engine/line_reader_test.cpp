/*
 * Tests LineReader, which pulls bytes from a source and returns one line per ReadLine, and
 * FileByteSource, which opens files for it. ReadLines feeds a byte string through a ChunkedSource.
 * That source delivers at most a given number of bytes per read and can fail after a given byte
 * count. ReadLines then collects the lines, the final position and the error state. The table
 * cases fix the splitting rule, the random test compares against reference::Lines, and the file
 * tests expect every error as the path, a colon and the reason.
 */
#include "engine/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "chunked_source.h"
#include "engine/info_handle.h"
#include "reference.h"
#include "test_support.h"

namespace quarnel {
namespace {

using scan_test::ChunkedSource;

// Outcome of one pass: the lines, the byte position after the last whole line, and whether and why
// the source failed.
struct Lines {
    std::vector<std::string> lines;
    std::int64_t position = 0;
    bool failed = false;
    std::string error;
};

// Reads until AtEnd, or until ReadLine gives no line, which is how a failure stops the loop.
Lines ReadLines(const std::string& bytes, std::size_t chunk,
                std::size_t fail_after = ChunkedSource::kNoFailure) {
    ChunkedSource source(bytes, chunk, fail_after);
    LineReader reader(source);
    Lines result;
    std::string line;
    while (!reader.AtEnd()) {
        if (!reader.ReadLine(&line)) break;
        result.lines.push_back(line);
    }
    // Once the end or a failure is reached, a further ReadLine must still give no line.
    EXPECT_FALSE(reader.ReadLine(&line));
    result.position = reader.Position();
    result.failed = reader.Failed();
    result.error = reader.Error();
    return result;
}

std::string Xs(std::size_t n) { return std::string(n, 'x'); }

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

// CR, LF, CR LF and Ctrl-Z each end a line, but LF CR and Ctrl-Z LF count as two ends, and a final
// terminator adds no empty line. After 255 bytes the next non-terminator byte is dropped and a new
// line starts: 300 bytes give 255, one dropped, then 44, and 511 give 255, one dropped, 255.
const LineCase kCases[] = {
    {"empty", "", {}},
    {"crlf", "a\r\nb\r\n", {"a", "b"}},
    {"cr", "a\rb\r", {"a", "b"}},
    {"lf", "a\nb\n", {"a", "b"}},
    {"ctrl_z", "a\032b", {"a", "b"}},
    {"ctrl_z_then_lf_is_two_ends", "a\032\nb", {"a", "", "b"}},
    {"lf_then_cr", "a\n\rb", {"a", "", "b"}},
    {"cr_cr_lf", "a\r\r\nb", {"a", "", "b"}},
    {"only_crlf", "\r\n", {""}},
    {"empty_line_between", "a\r\n\r\nb\r\n", {"a", "", "b"}},
    {"last_line_without_terminator", "a\r\nb", {"a", "b"}},
    {"final_cr", "a\r", {"a"}},
    {"nul_is_ordinary",
     std::string("a\0b\r\n\0", 6),
     {std::string("a\0b", 3), std::string(1, '\0')}},
    {"high_bytes_kept", "\xE4\xFF\x81\r\n", {"\xE4\xFF\x81"}},
    {"byte_256_lost", Xs(300) + "\r\n", {Xs(255), Xs(44)}},
    {"exactly_255_then_crlf", Xs(255) + "\r\nb", {Xs(255), "b"}},
    {"exactly_255_then_lf_cr", Xs(255) + "\n\rb", {Xs(255), "", "b"}},
    {"exactly_255_then_cr_b", Xs(255) + "\rb", {Xs(255), "b"}},
    {"exactly_255_at_end", Xs(255), {Xs(255)}},
    {"256_then_crlf", Xs(256) + "\r\n", {Xs(255), ""}},
    {"256_at_end", Xs(256), {Xs(255)}},
    {"510_without_terminator", Xs(510), {Xs(255), Xs(254)}},
    {"511_without_terminator", Xs(511), {Xs(255), Xs(255)}},
};

// Read sizes of 1 and 2 put CR LF pairs and 255-byte boundaries across two reads; the position
// must reach the full size in every case.
TEST(LineReader, SplitsAtAnyReadSize) {
    for (const LineCase& c : kCases) {
        for (std::size_t chunk : {1u, 2u, 4096u}) {
            const Lines got = ReadLines(c.bytes, chunk);
            EXPECT_EQ(got.lines, c.lines) << c.name << " chunk " << chunk;
            EXPECT_EQ(got.position, static_cast<std::int64_t>(c.bytes.size()))
                << c.name << " chunk " << chunk;
            EXPECT_FALSE(got.failed) << c.name;
        }
    }
}

// Keeps the table and the reference rule in step, so the random test checks the same behaviour.
TEST(LineReader, ReferenceCasesAgreeWithTheByteByteByteRule) {
    for (const LineCase& c : kCases) EXPECT_EQ(reference::Lines(c.bytes), c.lines) << c.name;
}

// Random data across many refills of the block buffer: lines of every length up to 600,
// every terminator, CR LF pairs split between reads.
TEST(LineReader, MatchesTheRuleOnRandomData) {
    // A fixed seed gives the same data on every run.
    std::mt19937 random(20240611);
    const char kAlphabet[] = {'\r', '\n', '\x1a', 'x', '*', ' ', '\0', '\xFF'};
    for (int round = 0; round < 4; ++round) {
        std::string bytes;
        while (bytes.size() < 300000) {
            // Most runs stay under 80 bytes; one in eight may reach 599, so lines past the
            // 255-byte limit occur often.
            const std::size_t run = random() % 8 == 0 ? random() % 600 : random() % 80;
            // Indices 3 to 7 are the five non-terminator bytes, NUL and 0xFF among them.
            for (std::size_t i = 0; i < run; ++i) bytes += kAlphabet[3 + random() % 5];
            // Then one of CR, LF or Ctrl-Z, and in a quarter of cases an extra LF that makes CR
            // LF, LF LF or Ctrl-Z LF.
            bytes += kAlphabet[random() % 3];
            if (random() % 4 == 0) bytes += '\n';
        }
        const std::vector<std::string> expected = reference::Lines(bytes);
        for (std::size_t chunk : {1u, 7u, 4096u, 1u << 20}) {
            // Byte-by-byte reads run in the first round only.
            if (chunk == 1 && round > 0) continue;
            const Lines got = ReadLines(bytes, chunk);
            // The count is asserted first; the full comparison goes through EXPECT_TRUE, so a
            // failure does not print both vectors.
            ASSERT_EQ(got.lines.size(), expected.size()) << "round " << round << " chunk " << chunk;
            EXPECT_TRUE(got.lines == expected) << "round " << round << " chunk " << chunk;
            EXPECT_EQ(got.position, static_cast<std::int64_t>(bytes.size()));
        }
    }
}

// CR at 3, LF at 4, CR at 8, CR LF at 14 and 15, and "four" from 16 to 19.
TEST(LineReader, ReadErrorKeepsTheWholeLinesBeforeIt) {
    const std::string bytes = "one\r\ntwo\rthree\r\nfour";
    struct ErrorCase {
        std::size_t fail_after;
        std::vector<std::string> lines;
        std::int64_t position;
    };
    // A line counts only once its terminator has arrived, and the position stays after the last
    // counted line. Failing after 12 bytes leaves "thr" out and the position at 9, and a failure
    // after all 20 bytes still drops "four".
    const ErrorCase kErrorCases[] = {
        {0, {}, 0},
        {2, {}, 0},                         // "on" cut short
        {4, {"one"}, 4},                    // the CR arrived, the LF not yet
        {9, {"one", "two"}, 9},             // "two\r" whole
        {12, {"one", "two"}, 9},            // "thr" cut short
        {20, {"one", "two", "three"}, 16},  // "four" has no terminator before the error
    };
    for (const ErrorCase& c : kErrorCases) {
        for (std::size_t chunk : {1u, 3u, 4096u}) {
            const Lines got = ReadLines(bytes, chunk, c.fail_after);
            EXPECT_EQ(got.lines, c.lines) << "fail after " << c.fail_after << " chunk " << chunk;
            EXPECT_EQ(got.position, c.position) << "fail after " << c.fail_after;
            EXPECT_TRUE(got.failed) << "fail after " << c.fail_after;
            EXPECT_EQ(got.error, "Input/output error");
        }
    }
}

// The source serves whatever size is asked for, so the read count shows the reader's own block
// size. After the 100-byte line, 1 MiB without a terminator gives 4096 lines of 255 bytes, each
// followed by one dropped byte. Fewer than 40 reads means more than 26000 bytes per read on
// average.
TEST(LineReader, ReadsInLargeBlocks) {
    ChunkedSource source(Xs(100) + "\r\n" + Xs(1 << 20), 1 << 30);
    LineReader reader(source);
    std::string line;
    int lines = 0;
    while (reader.ReadLine(&line)) ++lines;
    EXPECT_EQ(lines, 1 + ((1 << 20) + 255) / 256);
    EXPECT_LT(source.reads(), 40u);
}

TEST(FileByteSource, ReadsAFileAndNamesItInErrors) {
    test::TempDir dir;
    const std::string file = (dir / "list.cfg").string();
    // 8 + 2 + 2 + 8 = 20 bytes, the size checked below; the empty line between the names is kept.
    test::WriteFile(file, "C:\\A.SQD\r\n\r\nC:\\B.JDT");
    std::vector<std::string> lines;
    EXPECT_EQ(test::AsText(ReadAllLines(file, &lines)), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"C:\\A.SQD", "", "C:\\B.JDT"}));

    FileByteSource source;
    EXPECT_EQ(test::AsText(source.Open(file)), "");
    EXPECT_EQ(source.Size(), 20);

    const std::string missing = (dir / "missing").string();
    lines.clear();
    // A failed open leaves the output empty.
    EXPECT_EQ(test::AsText(ReadAllLines(missing, &lines)), missing + ": No such file or directory");
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(test::AsText(source.Open(dir.path().string())),
              dir.path().string() + ": Is a directory");
}

TEST(FileByteSource, UnreadableFileGivesThePermissionText) {
    if (test::RerunAsOtherUser()) return;  // root reads and writes every file
    test::TempDir dir;
    const std::string file = (dir / "locked").string();
    test::WriteFile(file, "x\r\n");
    // Mode 0 makes the open fail with EACCES for any user but root.
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    std::vector<std::string> lines;
    EXPECT_EQ(test::AsText(ReadAllLines(file, &lines)), file + ": Permission denied");
}

// A FIFO or a device would never end (or never start): it is refused at once, unread.
TEST(FileByteSource, OnlyARegularFileIsRead) {
    test::TempDir dir;
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Both kinds get the same refusal text after the path, and no lines.
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        std::vector<std::string> lines;
        EXPECT_EQ(test::AsText(ReadAllLines(path, &lines)), path + ": keine reguläre Datei");
        EXPECT_TRUE(lines.empty());
    }
}

// Collects every text shown, so the test can count the waiting messages.
class TextsSink : public StatusSink {
public:
    void Show(std::string text) override { texts.push_back(std::move(text)); }
    std::vector<std::string> texts;
};

// A file that a writer holds locked (a tosser writing a message base) is waited for, for a
// bounded time, with one text that says so; a lock let go meanwhile lets the reader in.
TEST(FileByteSource, OpenLockedWaitsForAWriterForABoundedTime) {
    test::TempDir dir;
    const std::string base = (dir / "AREA.SQD").string();
    test::WriteFile(base, "before\r\n");
    test::WriteLockedFile writer(base);

    TextsSink sink;
    TInfoHandle info(sink);
    FileByteSource source;
    const auto start = std::chrono::steady_clock::now();
    // With the lock held throughout, OpenLocked gives up after at least kReadLockWaitMs, shows the
    // waiting text once and keeps no descriptor.
    EXPECT_EQ(test::AsText(source.OpenLocked(base, info)),
              base + ": von einem anderen Programm gesperrt");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kReadLockWaitMs));
    EXPECT_EQ(sink.texts, std::vector<std::string>{"Warte auf Freigabe von " + base});
    EXPECT_LT(source.fd(), 0);

    // The writer appends and lets go while the reader waits: the reader sees all of it.
    sink.texts.clear();
    // "before\r\n" is 8 bytes, so 7 bytes written at offset 8 make 15; size 15 below shows the
    // open completed after the writer let go. The second OpenLocked succeeds only if the release
    // comes within the bounded wait.
    std::thread finish([&writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(pwrite(writer.fd(), "after\r\n", 7, 8), 7);
        writer.Release();
    });
    EXPECT_EQ(test::AsText(source.OpenLocked(base, info)), "");
    finish.join();
    // Waiting until the release still shows the text only once.
    EXPECT_EQ(sink.texts.size(), 1u);
    EXPECT_EQ(source.Size(), 15);
}

}  // namespace
}  // namespace quarnel
