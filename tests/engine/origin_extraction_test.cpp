/*
 * Tests how origin texts are harvested from message-base files. CutOriginAddress trims an origin
 * line down to its name. ReadMsgBase and ReadOpenMsgBase read a file in batches of 250 lines and
 * append the name part of each " * Origin: " line to a StringList, publishing progress through the
 * global Quarn counters and status texts through InfoHandle2. The fixture installs a recording
 * sink and creates the resource mutex before each test, so a test can check the order of status
 * texts, the progress shown at each batch, and whether the mutex was released. Results on random
 * and generated data are compared with reference::OriginTexts for every scan kernel and many read
 * sizes, and each failure path is checked for its shown text and what the list keeps.
 */
#include "engine/origin_extraction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "chunked_source.h"
#include "engine/block_scan.h"
#include "engine/run_values.h"
#include "engine/test_seams.h"
#include "platform/semaphores.h"
#include "platform/thread.h"
#include "reference.h"
#include "test_support.h"

namespace quarnel {
namespace {

using scan_test::ChunkedSource;
using Texts = std::vector<std::string>;

// Status texts the reader shows, in this order: opening once, then reading and searching once per
// batch, then closing and closed.
constexpr const char* kOpening = "Öffne MsgBase";
constexpr const char* kReading = "Lese von MsgBase";
constexpr const char* kSearching = "Suche Origin";
constexpr const char* kClosing = "Schließe MsgBase";
constexpr const char* kClosed = "MsgBase Geschlossen";

// Builds a line with the exact prefix of blank, star, blank, "Origin:", blank; the near-miss cases
// below vary one byte of it.
std::string Origin(const std::string& text) { return " * Origin: " + text; }

// The cases pin the rule: the search for '(' runs backward from the third-to-last byte, so a '('
// in either of the last two bytes is skipped ("a(b" gives empty, "a(bc" gives "a"). Everything
// from the found '(' on is dropped, then trailing blanks and 0xFF bytes. No usable '(', or nothing
// left before it, yields an empty text.
TEST(CutOriginAddress, StripsTheTrailingAddress) {
    struct CutCase {
        const char* name;
        std::string text;
        std::string cut;
    };
    const CutCase kCases[] = {
        {"name_blank_address", "Sysop BBS (2:240/5)", "Sysop BBS"},
        {"name_without_blank", "Sysop(2:240/5)", "Sysop"},
        {"parenthesis_in_name", "Sysop (Hamburg) (2:240/5)", "Sysop (Hamburg)"},
        {"blanks_after_closing", "Sysop (2:240/5)    ", "Sysop"},
        {"blanks_and_ff_before", "Sysop \xFF \xFF(2:240/5)", "Sysop"},
        {"ff_inside_name_stays",
         "A\xFF"
         "B (1)",
         "A\xFF"
         "B"},
        {"no_parenthesis", "Sysop BBS", ""},
        {"parenthesis_first", "(2:240/5)", ""},
        {"blank_then_address", " (2:240/5)", ""},
        {"parenthesis_second_last", "Sysop ()", ""},
        {"parenthesis_last", "Sysop (", ""},
        {"third_last_counts", "Sysop (x)", "Sysop"},
        {"length_3", "a(b", ""},
        {"length_4", "a(bc", "a"},
        {"empty", "", ""},
        {"later_parenthesis_too_late", "Name (x) ()", "Name"},
    };
    for (const CutCase& c : kCases) {
        // Copied because CutOriginAddress edits its argument in place.
        std::string text = c.text;
        CutOriginAddress(text);
        EXPECT_EQ(text, c.cut) << c.name;
    }
}

// Records every text; at "Suche Origin" also the progress just published.
class RecordingSink : public StatusSink {
public:
    // One snapshot of the shared progress counters, taken when a batch starts searching.
    struct Progress {
        int file_percent;
        std::int64_t bytes_read;
        bool operator==(const Progress&) const = default;
    };

    // The reader calls this on its own thread; a kill test reads texts() from the test thread at
    // the same time, hence the lock. The snapshot is taken under the same lock, so the progress
    // entries line up with the kSearching texts in order.
    void Show(std::string text) override {
        std::lock_guard lock(mu_);
        if (text == kSearching) {
            progress_.push_back({Quarn.FilePercent.load(), Quarn.BytesRead.load()});
            batches_.fetch_add(1);
        }
        texts_.push_back(std::move(text));
    }
    Texts texts() const {
        std::lock_guard lock(mu_);
        return texts_;
    }
    std::vector<Progress> progress() const {
        std::lock_guard lock(mu_);
        return progress_;
    }
    int batches() const { return batches_.load(); }

private:
    mutable std::mutex mu_;
    Texts texts_;                     // guarded by mu_
    std::vector<Progress> progress_;  // guarded by mu_
    // Counts kSearching texts and is kept atomic, so batches() can be polled in a wait loop
    // without taking the mutex.
    std::atomic<int> batches_{0};
};

class ReadMsgBaseTest : public testing::Test {
protected:
    void SetUp() override {
        // Quarn is global and outlives each test, so every value the reader consumes or
        // accumulates is set afresh here.
        Quarn.InfoHandle2 = std::make_unique<TInfoHandle>(sink_);
        // ReadMsgBase requests this named mutex; the test without the fixture shows what it does
        // when the mutex is absent.
        ASSERT_EQ(platform::DosCreateMutexSem(kResourceMutexName, &mutex_, 0, false),
                  platform::kNoError);
        Quarn.QuarnDelay = 0;
        Quarn.BytesRead = 0;
        Quarn.FilePercent = 0;
    }
    void TearDown() override {
        // Dropped before sink_ is destroyed, so no handle still points at the recording sink.
        Quarn.InfoHandle2.reset();
        EXPECT_EQ(platform::DosCloseMutexSem(mutex_), platform::kNoError);
    }

    std::string Write(const std::string& bytes, const std::string& name = "area0001.sqd") {
        const std::string file = (dir_ / name).string();
        test::WriteFile(file, bytes);
        return file;
    }
    // A fresh list on each call, so texts from earlier harvests in the same test never mix in.
    Texts Harvest(const std::string& bytes) {
        StringList list;
        ReadMsgBase(Write(bytes), list);
        return list.Items();
    }
    // True when another thread can take the resource mutex at once.
    bool MutexFree() {
        // The request is made from a new thread, so it fails if any thread, this one included,
        // still owns the mutex. A successful take is released at once, so the check leaves no
        // owner behind.
        platform::ApiRet rc = 0;
        std::thread other([&] {
            rc = platform::DosRequestMutexSem(mutex_, platform::kSemImmediateReturn);
            if (rc == platform::kNoError) static_cast<void>(platform::DosReleaseMutexSem(mutex_));
        });
        other.join();
        return rc == platform::kNoError;
    }

    RecordingSink sink_;
    platform::HMTX mutex_ = 0;
    test::TempDir dir_;
};

TEST_F(ReadMsgBaseTest, PicksOriginLinesByTheirPrefix) {
    struct PrefixCase {
        const char* name;
        std::string bytes;
        Texts texts;
    };
    // The line is judged on its first 80 bytes, and the prefix takes 11 of them. With "Name (Ort)"
    // plus 60 x, bytes 1 to 80 end inside the x run, so "(Ort)" is the last '(' seen and "Name"
    // results. With 70 x the first 80 bytes hold no '(' at all, so the line is dropped.
    const std::string k70(70, 'x');
    const PrefixCase kCases[] = {
        {"name_and_address", Origin("Sysop (2:240/5)\r"), {"Sysop"}},
        {"small_o", " * origin: Sysop (2:240/5)\r", {}},
        {"no_blank_before_star", "* Origin: Sysop (2:240/5)\r", {}},
        {"tab_in_front", "\t * Origin: Sysop (2:240/5)\r", {}},
        {"prefix_inside_a_line", "--- x * Origin: Sysop (2:240/5)\r", {}},
        {"exactly_the_prefix", Origin("\r\n"), {}},
        {"prefix_shorter", " * Origin:\r", {}},
        {"prefix_and_address_alone", Origin("(2:240/5)\r"), {}},
        {"name_without_parentheses", Origin("Sysop BBS\r"), {}},
        {"last_line_without_terminator", "text\r" + Origin("Last (1:1/1)"), {"Last"}},
        {"two_identical_lines",
         Origin("Same (1:1/1)\r") + Origin("Same (1:1/1)\r"),
         {"Same", "Same"}},
        {"every_terminator_in_reverse_line_order",
         Origin("A (1)\r") + Origin("B (1)\n") + Origin("C (1)\r\n") + Origin("D (1)\x1a") +
             Origin("E (1)\n\r") + Origin("F (1)"),
         {"F", "E", "D", "C", "B", "A"}},
        {"judged_on_first_80_cut_at_earlier_parenthesis",
         Origin("Name (Ort)" + std::string(60, 'x') + " (2:240/5)\r"),
         {"Name"}},
        {"judged_on_first_80_dropped", Origin(k70 + " (2:240/5)\r"), {}},
        {"origin_line_over_255", Origin("Long (1:1/1)" + std::string(300, 'x') + "\r"), {"Long"}},
        {"origin_after_forced_cut",
         std::string(256, 'x') + Origin("After Cut (1:1/1)\r"),
         {"After Cut"}},
        {"prefix_across_forced_cut", std::string(300, 'x') + Origin("Not (1:1/1)\r"), {}},
        {"high_bytes_and_ff", Origin("M\xE4rchen\xFF (2:2/2)\r"), {"M\xE4rchen"}},
        {"nul_is_ordinary", Origin(std::string("A\0B (1:1/1)\r", 12)), {std::string("A\0B", 3)}},
        {"star_lines_that_are_not_origins", "*\r * \r *Origin: X (1)\r\r * Origin: Y (1)\r", {"Y"}},
    };
    // Alone, a case is read line by line; amid other lines, the block scan reads it.
    std::string filler;
    // Twenty lines stay far below 250, so the case still falls in the first batch. The "\r" added
    // after the case ends an unterminated last line, so the trailing filler forms lines of its
    // own.
    for (int i = 0; i < 20; ++i) filler += "SEEN-BY: 240/1 241/2\r";
    for (const PrefixCase& c : kCases) {
        EXPECT_EQ(Harvest(c.bytes), c.texts) << c.name;
        // Even a file of one short line must end with the percentage at 100.
        EXPECT_EQ(Quarn.FilePercent.load(), 100) << c.name;
        EXPECT_EQ(Harvest(filler + c.bytes + "\r" + filler), c.texts) << c.name << " amid lines";
    }
}

// Lines of a message base, joined with CR; an origin where a text is given.
struct Corpus {
    std::string bytes;
    // Used to compute expected progress values and byte offsets at which to fail a read.
    std::vector<std::int64_t> line_ends;  // offset after each line's terminator
};

// Lines are numbered from 1, matching the keys of origins. Line n gets the address "(2:240/n)"
// when it is an origin. With last_terminated false, the final line has no CR.
Corpus MakeCorpus(std::size_t lines, const std::map<std::size_t, std::string>& origins,
                  bool last_terminated = true) {
    Corpus corpus;
    for (std::size_t n = 1; n <= lines; ++n) {
        const auto origin = origins.find(n);
        corpus.bytes += origin == origins.end()
                            ? "SEEN-BY: 240/" + std::to_string(n * 7 % 1000)
                            : Origin(origin->second + " (2:240/" + std::to_string(n) + ")");
        if (n < lines || last_terminated) corpus.bytes += '\r';
        corpus.line_ends.push_back(static_cast<std::int64_t>(corpus.bytes.size()));
    }
    return corpus;
}

TEST_F(ReadMsgBaseTest, BatchesOf250LinesInFileOrderEachReversed) {
    const Corpus corpus = MakeCorpus(
        600, {{1, "First"}, {2, "Second"}, {251, "Third"}, {252, "Fourth"}, {600, "Last"}}, false);
    // A nonzero start shows that BytesRead accumulates onto what it held rather than being reset
    // by the reader.
    Quarn.BytesRead = 1000;
    EXPECT_EQ(Harvest(corpus.bytes), (Texts{"Second", "First", "Fourth", "Third", "Last"}));
    EXPECT_EQ(sink_.texts(), (Texts{kOpening, kReading, kSearching, kReading, kSearching, kReading,
                                    kSearching, kClosing, kClosed}));

    const auto size = static_cast<std::int64_t>(corpus.bytes.size());
    std::vector<RecordingSink::Progress> expected;
    for (std::size_t line : {250u, 500u, 600u}) {
        const std::int64_t at = corpus.line_ends[line - 1];
        // At batch end line L, the percentage is L's end offset times 100 divided by the file
        // size, truncated. BytesRead is the starting 1000 plus that offset.
        expected.push_back({static_cast<int>(at * 100 / size), 1000 + at});
    }
    EXPECT_EQ(sink_.progress(), expected);
    EXPECT_EQ(Quarn.FilePercent.load(), 100);
    EXPECT_EQ(Quarn.BytesRead.load(), 1000 + size);
}

TEST_F(ReadMsgBaseTest, ExactlyOneBatchForExactly250Lines) {
    const Corpus corpus = MakeCorpus(250, {{250, "End"}});
    EXPECT_EQ(Harvest(corpus.bytes), Texts{"End"});
    // batches() counts across all harvests in this test: 1 after 250 lines, then 2 more for 251
    // lines, which gives 3.
    EXPECT_EQ(sink_.batches(), 1);
    EXPECT_EQ(Harvest(MakeCorpus(251, {{251, "Next"}}).bytes), Texts{"Next"});
    EXPECT_EQ(sink_.batches(), 3);
}

TEST_F(ReadMsgBaseTest, OriginRightAfterALineCutAt255BytesStartsTheNextBatch) {
    // The first line's length moves the cut to every place within a block of the scan.
    for (std::size_t shift = 0; shift < 64; shift += 3) {
        std::string bytes = std::string(shift, '-') + "\r";
        for (int n = 2; n < 250; ++n) bytes += "SEEN-BY: 240/" + std::to_string(n) + "\r";
        bytes += std::string(256, 'x');           // line 250: the byte after 255 is lost
        bytes += Origin("Next Batch (1:1/1)\r");  // the first line of the next batch
        for (int n = 0; n < 50; ++n) bytes += "SEEN-BY: 1/1\r";
        const int batches = sink_.batches();
        EXPECT_EQ(Harvest(bytes), Texts{"Next Batch"}) << shift;
        EXPECT_EQ(sink_.batches() - batches, 2) << shift;
    }
}

// Unlike every nonempty file, an empty one leaves the percentage at 0. BytesRead is untouched, yet
// one reading and searching round is still shown.
TEST_F(ReadMsgBaseTest, EmptyFileRunsOneBatchAndSetsPercentToZero) {
    Quarn.FilePercent = 77;
    Quarn.BytesRead = 5;
    // A name with bytes above 0x7F, to check that CurrentFile keeps the name byte for byte.
    const std::string file = Write("", "Area_\xC3\xA4.sqd");
    StringList list;
    ReadMsgBase(file, list);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(Quarn.FilePercent.load(), 0);
    EXPECT_EQ(Quarn.BytesRead.load(), 5);
    EXPECT_EQ(sink_.texts(), (Texts{kOpening, kReading, kSearching, kClosing, kClosed}));

    // The name as it is on disk: another letter case would name another file.
    EXPECT_EQ(Quarn.CurrentFile.Get(), file);
}

TEST_F(ReadMsgBaseTest, AppendsToTheListUnsorted) {
    StringList list;
    // The list starts sorted with duplicates ignored. The reader turns sorting off and appends.
    // This is why "AAA" and "aaa" both stay, in reverse file order after "zzz".
    list.SetSorted(true);
    list.SetDuplicates(StringList::Duplicates::kIgnore);
    list.Add("zzz");
    ReadMsgBase(Write(Origin("bbb (1)\r") + Origin("aaa (1)\r") + Origin("AAA (1)\r")), list);
    EXPECT_FALSE(list.Sorted());
    EXPECT_EQ(list.Items(), (Texts{"zzz", "AAA", "aaa", "bbb"}));
}

// The reference: the line-read rule byte by byte, batches of 250, each line cut to 80.
// Message-base lines in random order and shape; with long_lines false, none is longer than
// 255 bytes, so the block scan runs through many batches without a break.
std::string RandomMsgBase(std::mt19937& random, std::size_t size, bool long_lines = true) {
    // random() yields 32-bit values, and the remainder picks 0 to n-1.
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const char* const kTerminators[] = {"\r", "\n", "\r\n", "\x1a", "\n\r"};
    const char kText[] = {'a', 'B', ' ', '*', '(', ')', ':', '\xFF', '\0', 'x'};
    const auto text = [&](std::size_t length) {
        std::string t;
        for (std::size_t i = 0; i < length; ++i) t += kText[pick(sizeof kText)];
        return t;
    };
    std::string bytes;
    while (bytes.size() < size) {
        switch (pick(10)) {
            case 0:
            case 1:
                // Two in ten pieces are origins with 0 to 89 random text bytes. Half have an
                // address, and the random text may itself contain '(', blanks or 0xFF.
                bytes += Origin(text(pick(90)) + (pick(2) ? " (2:240/5)" : ""));
                break;
            case 2: {
                const char* const kNearMisses[] = {" * origin: X (1)", "* Origin: Y (1)",
                                                   "x * Origin: Z (1)", "\t * Origin: W (1)"};
                bytes += kNearMisses[pick(4)];
                break;
            }
            case 3:  // a long run: forced cuts, maybe an origin right after one
                // Runs of 250 to 649 bytes exceed 255 and force cuts. The short-line form gives 0
                // to 249.
                bytes += std::string(long_lines ? 250 + pick(400) : pick(250), 'r');
                if (pick(2)) bytes += Origin("Cut (1:1/1)");
                break;
            case 4:  // binary header bytes
                // Random bytes may include terminators, so this piece can split into several
                // lines.
                for (std::size_t i = pick(40); i > 0; --i) bytes += static_cast<char>(random());
                break;
            default:
                bytes += text(pick(100));
                break;
        }
        // One of the five terminators the reader accepts, chosen at random after every piece.
        bytes += kTerminators[pick(5)];
    }
    return bytes;
}

TEST_F(ReadMsgBaseTest, MatchesTheLineRuleOnRandomDataAtAnyReadSizeWithEveryKernel) {
    const std::vector<block_scan::Kernel> kernels = block_scan::AvailableKernels();
    std::mt19937 random(1994);
    for (int round = 0; round < 6; ++round) {
        const std::string bytes =
            RandomMsgBase(random, round < 2 ? 700000 : 60000 + round, round % 2 == 0);
        const Texts expected = reference::OriginTexts(bytes);
        for (const block_scan::Kernel& kernel : kernels) {
            ASSERT_TRUE(TestSeams::ForceScanKernel(kernel.name));
            // Reads that end just before, at and just after a block of the scan, and one past
            // the scanner's own read size.
            for (std::size_t chunk : {1u, 7u, 63u, 64u, 65u, 4096u, (256u << 10) + 1, 1u << 22}) {
                // Reading one byte at a time is slow, so it runs only on the two large rounds and
                // only with the last kernel.
                if (chunk == 1 && (round > 1 || &kernel != &kernels.back())) continue;
                ChunkedSource source(bytes, chunk);
                StringList list;
                // BytesRead accumulates across calls, so it is cleared to compare against this
                // file's size alone.
                Quarn.BytesRead = 0;
                ReadOpenMsgBase("AREA.SQD", source, static_cast<std::int64_t>(bytes.size()), list);
                const std::string where = "round " + std::to_string(round) + " kernel " +
                                          std::string(kernel.name) + " chunk " +
                                          std::to_string(chunk);
                ASSERT_EQ(list.Count(), expected.size()) << where;
                // EXPECT_TRUE on == keeps a failure from printing both lists of thousands of
                // texts.
                EXPECT_TRUE(list.Items() == expected) << where;
                EXPECT_EQ(Quarn.BytesRead.load(), static_cast<std::int64_t>(bytes.size())) << where;
                EXPECT_EQ(Quarn.FilePercent.load(), 100) << where;
                // The reader must close the source on every path, including a normal end.
                EXPECT_TRUE(source.closed()) << where;
            }
        }
    }
    TestSeams::ForceScanKernel(kernels.back().name);
}

// Message bases shaped like real ones, larger than one read of the scan.
TEST_F(ReadMsgBaseTest, GeneratedMessageBasesGiveTheGeneratorsFigures) {
    const std::filesystem::path out = dir_ / "corpus";
    // The generator writes two files of origin lines under out and reports its own count of origin
    // texts.
    const make_msgbase::Figures figures = test::MakeMsgbase(
        {"--size", "2M", "--files", "2", "--origins", "500", "--seed", "5", out.string()});
    // MakeMsgbase reports its failures through gtest, and nothing can be checked without its
    // files.
    if (HasFailure()) return;

    std::vector<std::string> files;
    // ReadAllLines is required to return false here while it fills files from the list the
    // generator wrote.
    ASSERT_FALSE(ReadAllLines((out / "ORIGL.CFG").string(), &files));
    ASSERT_EQ(files.size(), 2u);
    std::size_t texts = 0;
    for (const std::string& file : files) {
        StringList list;
        Quarn.BytesRead = 0;
        ReadMsgBase(file, list);
        const std::string bytes = test::ReadFile(file);
        EXPECT_TRUE(list.Items() == reference::OriginTexts(bytes)) << file;
        EXPECT_EQ(Quarn.BytesRead.load(), static_cast<std::int64_t>(bytes.size()));
        texts += list.Count();
    }
    // The total over both files must match the generator's own count, not only the reference
    // reader's.
    EXPECT_EQ(texts, figures.origin_texts);
}

TEST_F(ReadMsgBaseTest, DirectoryIsReportedAndContributesNothing) {
    const std::string directory = (dir_ / "AREA.SQD").string();
    std::filesystem::create_directory(directory);
    StringList list;
    ReadMsgBase(directory, list);
    EXPECT_EQ(list.Count(), 0u);
    // The error follows the opening text and ends the output: no reading, searching or closing
    // texts are shown.
    EXPECT_EQ(sink_.texts(),
              (Texts{kOpening, "Fehler beim Lesen von " + directory + ": Ist ein Verzeichnis"}));
    EXPECT_TRUE(MutexFree());
}

TEST_F(ReadMsgBaseTest, FileRemovedBeforeTheOpenIsReported) {
    const std::string file = Write(Origin("X (1)\r"));
    std::filesystem::remove(file);
    StringList list;
    ReadMsgBase(file, list);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(sink_.texts(), (Texts{kOpening, "Fehler beim Lesen von " + file +
                                                  ": Datei oder Verzeichnis nicht gefunden"}));
    EXPECT_TRUE(MutexFree());
}

TEST_F(ReadMsgBaseTest, UnreadableFileIsReported) {
    // With chmod 0, only a user other than root is refused, so the test reruns under another user
    // or stops here.
    if (test::RerunAsOtherUser()) return;  // root reads and writes every file
    const std::string file = Write(Origin("X (1)\r"));
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    StringList list;
    ReadMsgBase(file, list);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(sink_.texts(),
              (Texts{kOpening, "Fehler beim Lesen von " + file + ": Keine Berechtigung"}));
}

TEST_F(ReadMsgBaseTest, ReadErrorKeepsTheWholeLinesReadBeforeIt) {
    const Corpus corpus = MakeCorpus(300, {{1, "A"}, {255, "B"}, {258, "Cut Short"}});
    const std::int64_t fail_at = corpus.line_ends[256] + 15;  // inside line 258
    for (std::size_t chunk : {1u, 4096u, 1u << 20}) {
        ChunkedSource source(corpus.bytes, chunk, static_cast<std::size_t>(fail_at));
        StringList list;
        Quarn.BytesRead = 0;
        // A fresh sink per read size, so the tail checked below comes from this run alone.
        RecordingSink sink;
        Quarn.InfoHandle2 = std::make_unique<TInfoHandle>(sink);
        ReadOpenMsgBase("AREA.SQD", source, static_cast<std::int64_t>(corpus.bytes.size()), list);
        Quarn.InfoHandle2.reset();
        EXPECT_EQ(list.Items(), (Texts{"A", "B"})) << "chunk " << chunk;
        // Progress stops at the end of the last whole line, not at the failing offset.
        EXPECT_EQ(Quarn.BytesRead.load(), corpus.line_ends[256]) << "chunk " << chunk;
        EXPECT_LE(Quarn.FilePercent.load(), 100);
        const Texts texts = sink.texts();
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts.back(), "Fehler beim Lesen von AREA.SQD: Ein-/Ausgabefehler");
        // Here the error is shown after the closed text, not in place of it.
        EXPECT_EQ(texts[texts.size() - 2], kClosed);
        EXPECT_TRUE(source.closed());
        EXPECT_TRUE(MutexFree());
    }
}

TEST_F(ReadMsgBaseTest, FileThatShrankEndsEarlyAndOneThatGrewEndsAtItsSize) {
    const Corpus corpus = MakeCorpus(400, {{10, "Early"}, {390, "Late"}});
    const auto size = static_cast<std::int64_t>(corpus.bytes.size());

    ChunkedSource shrunk(corpus.bytes, 4096);
    StringList list;
    // The declared size is twice the real one, so reading ends at the real end and the percentage
    // stays at 50: size times 100 divided by twice the size.
    ReadOpenMsgBase("AREA.SQD", shrunk, size * 2, list);
    EXPECT_EQ(list.Items(), (Texts{"Early", "Late"}));
    EXPECT_EQ(Quarn.FilePercent.load(), 50);
    EXPECT_EQ(Quarn.BytesRead.load(), size);

    ChunkedSource grown(corpus.bytes, 4096);
    list.Clear();
    Quarn.BytesRead = 0;
    ReadOpenMsgBase("AREA.SQD", grown, corpus.line_ends[99], list);
    EXPECT_EQ(list.Items(), Texts{"Early"});
    EXPECT_EQ(Quarn.FilePercent.load(), 100);
    EXPECT_EQ(Quarn.BytesRead.load(), corpus.line_ends[99]);
}

TEST_F(ReadMsgBaseTest, ForcedEndReturnsAtABatchBoundary) {
    std::map<std::size_t, std::string> origins;
    for (std::size_t n = 1; n <= 25000; ++n) origins[n] = "Box " + std::to_string(n);
    const std::string file = Write(MakeCorpus(25000, origins).bytes);
    // 25000 lines make 100 batches, and the delay is applied once per batch.
    Quarn.QuarnDelay = 20;  // 100 batches: two seconds unless stopped

    StringList list;
    platform::Thread worker([&] { ReadMsgBase(file, list); }, 65536, 3);
    worker.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until two batches have started searching, or ten seconds at most.
    while (sink_.batches() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto stop = std::chrono::steady_clock::now();
    worker.Kill();
    // The kill must take effect quickly, not after the remaining batches.
    EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::milliseconds(500));

    EXPECT_GE(list.Count(), 500u);
    EXPECT_LT(list.Count(), 25000u);
    // A stop is taken only between batches, so the list holds whole batches of 250.
    EXPECT_EQ(list.Count() % 250, 0u);
    const Texts texts = sink_.texts();
    // A forced end still shows the closing and closed texts, and the mutex ends up free.
    EXPECT_EQ(Texts(texts.end() - 2, texts.end()), (Texts{kClosing, kClosed}));
    EXPECT_TRUE(MutexFree());
}

TEST(ReadMsgBase, MutexFailuresAreShownAndTheWorkGoesOn) {
    RecordingSink sink;
    Quarn.InfoHandle2 = std::make_unique<TInfoHandle>(sink);
    test::TempDir dir;
    const std::string file = (dir / "AREA.SQD").string();
    test::WriteFile(file, Origin("Still Found (1:1/1)\r"));
    // Without the fixture, no other step here sets the shared percentage to a known value.
    Quarn.FilePercent = 0;
    StringList list;
    ReadMsgBase(file, list);  // nobody created the resource mutex
    Quarn.InfoHandle2.reset();
    EXPECT_EQ(list.Items(), Texts{"Still Found"});
    EXPECT_EQ(Quarn.FilePercent.load(), 100);
    // Each mutex call reports its error code as a status text, and harvesting goes on: the origin
    // is still found and the percentage still reaches 100.
    EXPECT_EQ(sink.texts(), (Texts{kOpening, "Sem Not Found 187", "Wrong Handle 6",
                                   "Wrong Handle 6", kReading, "Wrong Handle 6", "Wrong Handle 6",
                                   kSearching, kClosing, kClosed, "Wrong Handle 6"}));
}

}  // namespace
}  // namespace quarnel
