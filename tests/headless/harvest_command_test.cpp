#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"

namespace quarnel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Runs the program in dir with the given arguments.
test::ChildResult RunProgram(const std::filesystem::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), QUARNEL_PROGRAM);
    return test::RunChild(test::ChildOptions(std::move(args), dir));
}

class HarvestCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(std::filesystem::path(QUARNEL_SOURCE_DIR) / "examples", dir_.path(),
                              std::filesystem::copy_options::recursive);
    }
    TempDir dir_;
};

// The examples' result, worked out apart from the program: 10 stored origins, 12 new texts
// in the message bases, less the whole-text rule "Hidden Forum #69" (state byte 1) and the
// contained-text rule "telnet" (state byte 2), which take 3 stored ones.
TEST_F(HarvestCommand, HarvestsTheExamplesIntoTheExpectedOriginFile) {
    const std::string expected = ReadFile(std::filesystem::path(QUARNEL_SOURCE_DIR) / "tests" /
                                          "headless" / "expected" / "examples-ORIGIN.TXT");
    const test::ChildResult r =
        RunProgram(dir_.path(), {"--harvest", "--verbose", "--profile", "quarnel.INI"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "9 neue Origins gequarnt\n");
    EXPECT_TRUE(test::SameBytes(ReadFile(dir_ / "ORIGIN.TXT"), expected));
    // Each status line is marked with its number; no terminal, so no control codes.
    EXPECT_NE(r.err.find("[1] "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[2] "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[3] "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\033'), std::string::npos);

    // A second run over the same bases gains nothing and writes the same file.
    const test::ChildResult again =
        RunProgram(dir_.path(), {"--harvest", "--profile", "quarnel.INI"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "0 neue Origins gequarnt\n");
    EXPECT_TRUE(test::SameBytes(ReadFile(dir_ / "ORIGIN.TXT"), expected));
}

// Corpora of the project's generator: the program's count and origin file are the figures
// the generator worked out from the rules, apart from the program.
TEST(HarvestGenerated, CountAndOriginFileAreTheGeneratorsFigures) {
    const std::vector<std::string> kCorpora[] = {
        {"--size", "3M", "--seed", "21"},
        {"--size", "2M", "--files", "9", "--origins", "800", "--case-variants", "0.4",
         "--origin-file", "1500", "--seed", "22"},
        {"--size", "1M", "--files", "4", "--odd", "1", "--origin-file", "40", "--seed", "23"},
        {"--size", "1M", "--mix", "msg=1,bbs=1", "--origin-file", "300", "--origin-overlap", "1",
         "--seed", "24"},
        {"--size", "0", "--origin-file", "700", "--seed", "25"},
    };
    for (const std::vector<std::string>& corpus : kCorpora) {
        SCOPED_TRACE(testing::PrintToString(corpus));
        TempDir dir;
        std::vector<std::string> args = corpus;
        args.push_back(dir.path().string());
        const make_msgbase::Figures figures = test::MakeMsgbase(args);
        ASSERT_FALSE(HasFailure());
        WriteFile(dir / "quarnel.INI",
                  "[FileNames]\nOrigSave=ORIGIN.TXT\nConfName=ORIGL.CFG\nExcludeName=NONE.EXC\n");
        const test::ChildResult r =
            RunProgram(dir.path(), {"--harvest", "--no-pause", "--profile", "quarnel.INI"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::to_string(figures.new_origins) + " neue Origins gequarnt\n");
        const std::string written = ReadFile(dir / "ORIGIN.TXT");
        EXPECT_EQ(static_cast<std::uint64_t>(std::count(written.begin(), written.end(), '\n')),
                  figures.merged_distinct);
    }
}

TEST_F(HarvestCommand, UnreadableOriginFileExitsNonZeroAndWritesNothing) {
    std::filesystem::remove(dir_ / "ORIGIN.TXT");
    std::filesystem::create_directory(dir_ / "ORIGIN.TXT");
    const test::ChildResult r = RunProgram(dir_.path(), {"--harvest", "--profile", "quarnel.INI"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ORIGIN.TXT"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "ORIGIN.TXT"));
}

TEST_F(HarvestCommand, HelpVersionAndBadUsage) {
    const test::ChildResult help = RunProgram(dir_.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--harvest"), std::string::npos);
    const test::ChildResult version = RunProgram(dir_.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quarnel 1.51\n");
    const test::ChildResult bad = RunProgram(dir_.path(), {"--harvets"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--harvets"), std::string::npos);
}

}  // namespace
}  // namespace quarnel
