#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace quarnel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct Result {
    int exit_status = -1;
    std::string out;
    std::string err;
};

// Runs the program in dir with the given arguments, as a shell would.
Result RunProgram(const std::filesystem::path& dir, const std::string& args) {
    const std::string command = "cd '" + dir.string() + "' && '" QUARNEL_PROGRAM "' " + args +
                                " >stdout.txt 2>stderr.txt </dev/null";
    const int status = std::system(command.c_str());
    Result r;
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(dir / "stdout.txt");
    r.err = ReadFile(dir / "stderr.txt");
    return r;
}

class HarvestCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(std::filesystem::path(QUARNEL_SOURCE_DIR) / "examples", dir_.path(),
                              std::filesystem::copy_options::recursive);
    }
    TempDir dir_;
};

TEST_F(HarvestCommand, HarvestsTheExamplesAndReportsTheGain) {
    const std::string before = ReadFile(dir_ / "ORIGIN.TXT");
    const Result r = RunProgram(dir_.path(), "--harvest --verbose --profile quarnel.INI");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with(" neue Origins gequarnt\n")) << r.out;
    EXPECT_NE(ReadFile(dir_ / "ORIGIN.TXT"), before);
    // Each status line is marked with its number; no terminal, so no control codes.
    EXPECT_NE(r.err.find("[1] "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[2] "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[3] "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\033'), std::string::npos);

    // A second run over the same bases gains nothing and writes the same file.
    const std::string first = ReadFile(dir_ / "ORIGIN.TXT");
    const Result again = RunProgram(dir_.path(), "--harvest --profile quarnel.INI");
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(again.out, "0 neue Origins gequarnt\n");
    EXPECT_EQ(ReadFile(dir_ / "ORIGIN.TXT"), first);
}

TEST_F(HarvestCommand, UnreadableOriginFileExitsNonZeroAndWritesNothing) {
    std::filesystem::remove(dir_ / "ORIGIN.TXT");
    std::filesystem::create_directory(dir_ / "ORIGIN.TXT");
    const Result r = RunProgram(dir_.path(), "--harvest --profile quarnel.INI");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("ORIGIN.TXT"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "ORIGIN.TXT"));
}

TEST_F(HarvestCommand, HelpVersionAndBadUsage) {
    const Result help = RunProgram(dir_.path(), "--help");
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("--harvest"), std::string::npos);
    const Result version = RunProgram(dir_.path(), "--version");
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, "quarnel 1.51\n");
    const Result bad = RunProgram(dir_.path(), "--harvets");
    EXPECT_EQ(bad.exit_status, 2);
    EXPECT_NE(bad.err.find("--harvets"), std::string::npos);
}

}  // namespace
}  // namespace quarnel
