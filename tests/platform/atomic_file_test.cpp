#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"

namespace quarnel::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    return bytes;
}

TEST(AtomicFileWriter, CommitReplacesTheTarget) {
    TempDir dir;
    const fs::path target = dir / "ORIGIN.TXT";
    WriteFile(target, "old content\r\n");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);

    // Small pieces, one that crosses the buffer, and one larger than the buffer.
    const std::vector<std::string> pieces = {"first\r\n", Pattern(1000),           Pattern(1 << 20),
                                             "x",         Pattern((3 << 20) + 17), ""};
    AtomicFileWriter writer;
    ASSERT_EQ(writer.Open(target.string()), "");
    std::string expected;
    for (const std::string& piece : pieces) {
        writer.Write(piece);
        expected += piece;
    }
    EXPECT_EQ(ReadFile(target), "old content\r\n") << "untouched until the commit";
    const std::vector<std::string> during = Names(dir.path());
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0].rfind(".ORIGIN.TXT.", 0), 0u) << during[0];

    ASSERT_EQ(writer.Commit(), "");
    EXPECT_TRUE(writer.ReplacedExisting());
    EXPECT_TRUE(test::SameBytes(ReadFile(target), expected));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"ORIGIN.TXT"});
    EXPECT_EQ(ModeOf(target), 0640u) << "the target's permissions stay";
}

TEST(AtomicFileWriter, NewFileFollowsTheUmask) {
    TempDir dir;
    const fs::path target = dir / "new.txt";
    const mode_t old_umask = umask(027);
    const std::string error = ReplaceFileAtomically(target.string(), "abc");
    umask(old_umask);
    ASSERT_EQ(error, "");
    EXPECT_EQ(ReadFile(target), "abc");
    EXPECT_EQ(ModeOf(target), 0640u);

    AtomicFileWriter writer;
    ASSERT_EQ(writer.Open((dir / "empty.txt").string()), "");
    ASSERT_EQ(writer.Commit(), "");
    EXPECT_FALSE(writer.ReplacedExisting());
    EXPECT_EQ(ReadFile(dir / "empty.txt"), "");
}

TEST(AtomicFileWriter, AbortKeepsTheTarget) {
    TempDir dir;
    const fs::path target = dir / "list.cfg";
    WriteFile(target, "keep me");
    {
        AtomicFileWriter writer;
        ASSERT_EQ(writer.Open(target.string()), "");
        writer.Write("replacement");
        writer.Abort();
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"list.cfg"});
    }
    {
        AtomicFileWriter writer;  // released without a commit
        ASSERT_EQ(writer.Open(target.string()), "");
        writer.Write("replacement");
    }
    EXPECT_EQ(ReadFile(target), "keep me");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"list.cfg"});
}

// A file or folder marked read-only keeps its content, as an in-place write would fail too,
// although the rename could replace the file.
TEST(AtomicFileWriter, ReadOnlyTargetOrFolderIsRefused) {
    if (test::RerunAsOtherUser()) return;  // root reads and writes every file
    const struct {
        const char* name;
        mode_t file_mode;
        mode_t dir_mode;
    } cases[] = {{"read_only_file", 0444, 0755}, {"read_only_folder", 0644, 0555}};
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path target = dir / "ORIGIN.TXT";
        WriteFile(target, "protected");
        ASSERT_EQ(chmod(target.c_str(), c.file_mode), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), c.dir_mode), 0);
        EXPECT_EQ(ReplaceFileAtomically(target.string(), "new"),
                  target.string() + ": Permission denied")
            << c.name;
        EXPECT_EQ(ReadFile(target), "protected") << c.name;
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"ORIGIN.TXT"}) << c.name;
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    }
}

TEST(AtomicFileWriter, SymbolicLinkStaysALink) {
    TempDir dir;
    fs::create_directory(dir / "data");
    WriteFile(dir / "data" / "real.txt", "old");
    fs::create_symlink("data/real.txt", dir / "link.txt");
    ASSERT_EQ(ReplaceFileAtomically((dir / "link.txt").string(), "new"), "");
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(ReadFile(dir / "data" / "real.txt"), "new");
    EXPECT_EQ(Names(dir / "data"), std::vector<std::string>{"real.txt"});
}

TEST(AtomicFileWriter, OpenFailureNamesTheFile) {
    TempDir dir;
    WriteFile(dir / "plain", "a file, not a directory");
    const struct {
        const char* name;
        std::string path;
        std::string reason;
    } cases[] = {
        {"parent_is_a_file", (dir / "plain" / "ORIGIN.TXT").string(), "Not a directory"},
        {"parent_missing", (dir / "missing" / "ORIGIN.TXT").string(), "No such file or directory"},
        {"directory_name", (dir / "sub/").string(), "Is a directory"},
    };
    for (const auto& c : cases) {
        AtomicFileWriter writer;
        const std::string expected = c.path + ": " + c.reason;
        EXPECT_EQ(writer.Open(c.path), expected) << c.name;
        writer.Write("ignored");
        EXPECT_EQ(writer.Commit(), expected) << c.name;
        EXPECT_EQ(ReplaceFileAtomically(c.path, "x"), expected) << c.name;
    }
    EXPECT_EQ(ReadFile(dir / "plain"), "a file, not a directory");
}

// A write beyond the file-size limit fails like a full disk would: the error names the
// file, the old content stays byte for byte and no temporary file is left.
TEST(AtomicFileWriter, WriteFailureKeepsTheOldFile) {
    TempDir dir;
    const fs::path target = dir / "ORIGIN.TXT";
    const std::string old_content = Pattern(5000) + "\r\n\x1a";
    WriteFile(target, old_content);

    std::string big_error;
    std::string small_error;
    {
        test::FileSizeLimit limit(64 * 1024);
        big_error = ReplaceFileAtomically(target.string(), Pattern(3 << 20));
        AtomicFileWriter writer;
        small_error = writer.Open(target.string());
        for (int i = 0; i < 100 && small_error.empty(); ++i) writer.Write(Pattern(1000));
        if (small_error.empty()) small_error = writer.Commit();  // fails at the flush
    }

    EXPECT_EQ(big_error, target.string() + ": File too large");
    EXPECT_EQ(small_error, target.string() + ": File too large");
    EXPECT_EQ(ReadFile(target), old_content);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"ORIGIN.TXT"});
}

TEST(AtomicFileWriter, StaleNewFilesOfAKilledWriterAreRemoved) {
    TempDir dir;
    const std::string target = (dir / "ORIGIN.TXT").string();
    WriteFile(target, "old\r\n");
    // Left by killed writers: removed. Everything else stays.
    WriteFile(dir / ".ORIGIN.TXT.a1B2c3", "half");
    WriteFile(dir / ".ORIGIN.TXT.zzzzzz", "");
    const std::vector<std::string> kept = {".ORIGIN.TXT.toolong7", ".ORIGIN.TXT.ab-cde",
                                           ".ORIGL.CFG.a1B2c3", "ORIGIN.TXT.a1B2c3",
                                           ".ORIGIN.TXT.short"};
    for (const std::string& name : kept) WriteFile(dir / name, "keep");
    fs::create_directory(dir / ".ORIGIN.TXT.dir123");

    EXPECT_EQ(RemoveStaleTempFiles(target), 2u);
    EXPECT_FALSE(fs::exists(dir / ".ORIGIN.TXT.a1B2c3"));
    EXPECT_FALSE(fs::exists(dir / ".ORIGIN.TXT.zzzzzz"));
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir / ".ORIGIN.TXT.dir123"));
    EXPECT_EQ(ReadFile(target), "old\r\n");
}

}  // namespace
}  // namespace quarnel::platform
