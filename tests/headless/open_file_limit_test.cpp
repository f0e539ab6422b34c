// A harvest under a low open-file limit (ulimit -n): reading the bases several at once must
// read every base that reading them one after the other reads. A reader whose open lacks a
// descriptor once passed its base over with "Too many open files", and the run still
// replaced the origin file and exited 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"

namespace quarnel {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr int kBases = 300;
constexpr char kStored[] = "Stored Origin\r\n";

// i in three digits, "007".
std::string Number(int i) {
    const std::string digits = std::to_string(i);
    return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

// Each base holds an origin of its own and one that every base shares in another letter
// case: of equal texts the first in list order stays, so the order of collecting shows too.
class OpenFileLimit : public ::testing::Test {
protected:
    void SetUp() override {
        std::string list;
        for (int i = 1; i <= kBases; ++i) {
            const std::string name = "A" + Number(i) + ".SQD";
            WriteFile(dir_ / name, "Hello\r\n * Origin: Base " + Number(i) + " Node (2:240/" +
                                       std::to_string(i) + ")\r\n" +
                                       (i % 2 == 1 ? " * Origin: shared point (1:1/1)\r\n"
                                                   : " * Origin: SHARED POINT (1:1/1)\r\n"));
            list += name + "\r\n";
        }
        WriteFile(dir_ / "ORIGL.CFG", list);
    }

    // The profile: all pauses 0, read_threads files at once (0: one per processor).
    void WriteProfile(int read_threads) const {
        WriteFile(dir_ / "quarnel.INI",
                  "[FileNames]\nOrigSave=ORIGIN.TXT\nConfName=ORIGL.CFG\nExcludeName=ORIGIN.EXC\n"
                  "[PRIOR]\nPRI=3\nMain=0\nRead=0\nQuarn=0\nEvent=0\nReadThreads=" +
                      std::to_string(read_threads) + "\n");
    }

    // One harvest from the stored origin file, under ulimit -n limit.
    ChildResult Harvest(int read_threads, int limit) const {
        WriteProfile(read_threads);
        WriteFile(dir_ / "ORIGIN.TXT", kStored);
        return test::RunChild(ChildOptions(
            {"/bin/sh", "-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"",
             QUARNEL_PROGRAM, "--harvest", "--profile", "quarnel.INI"},
            dir_.path()));
    }

    static std::string EveryBaseRead() {
        std::string bytes;
        for (int i = 1; i <= kBases; ++i) bytes += "Base " + Number(i) + " Node\r\n";
        return bytes + "shared point\r\n" + kStored;
    }

    TempDir dir_;
};

TEST_F(OpenFileLimit, ReadersAtOnceReadEveryBaseThatReadingInTurnReads) {
    // The lowest limit under which reading in turn gets every base: every descriptor the run
    // holds beside its one base is then in use.
    int lowest = 0;
    for (int limit = 4; limit <= 64 && lowest == 0; ++limit) {
        const ChildResult r = Harvest(1, limit);
        if (r.status == 0 && ReadFile(dir_ / "ORIGIN.TXT") == EveryBaseRead()) lowest = limit;
    }
    ASSERT_NE(lowest, 0) << "reading in turn never got every base under a limit up to 64";

    for (const int limit : {lowest, lowest + 1, lowest + 3}) {
        for (const int read_threads : {1, 0, 8}) {
            SCOPED_TRACE("ulimit -n " + std::to_string(limit) +
                         ", ReadThreads=" + std::to_string(read_threads));
            const ChildResult r = Harvest(read_threads, limit);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err.find("Too many open files"), std::string::npos) << r.err;
            EXPECT_EQ(r.out, std::to_string(kBases + 1) + " neue Origins gequarnt\n");
            EXPECT_TRUE(test::SameBytes(ReadFile(dir_ / "ORIGIN.TXT"), EveryBaseRead()));
        }
    }
}

}  // namespace
}  // namespace quarnel
