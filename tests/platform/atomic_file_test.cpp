#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "platform/file_lock.h"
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
    ASSERT_EQ(test::AsText(writer.Open(target.string())), "");
    std::string expected;
    for (const std::string& piece : pieces) {
        writer.Write(piece);
        expected += piece;
    }
    EXPECT_EQ(ReadFile(target), "old content\r\n") << "untouched until the commit";
    const std::vector<std::string> during = Names(dir.path());
    ASSERT_EQ(during.size(), 2u);
    EXPECT_TRUE(during[0].starts_with(".ORIGIN.TXT.quarnel-") && during[0].ends_with(".tmp") &&
                during[0].size() == std::string_view(".ORIGIN.TXT.quarnel-.tmp").size() + 12)
        << during[0];

    ASSERT_EQ(test::AsText(writer.Commit()), "");
    EXPECT_TRUE(writer.ReplacedExisting());
    EXPECT_TRUE(test::SameBytes(ReadFile(target), expected));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"ORIGIN.TXT"});
    EXPECT_EQ(ModeOf(target), 0640u) << "the target's permissions stay";
}

TEST(AtomicFileWriter, NewFileFollowsTheUmask) {
    TempDir dir;
    const fs::path target = dir / "new.txt";
    const mode_t old_umask = umask(027);
    const std::string error = test::AsText(ReplaceFileAtomically(target.string(), "abc"));
    umask(old_umask);
    ASSERT_EQ(error, "");
    EXPECT_EQ(ReadFile(target), "abc");
    EXPECT_EQ(ModeOf(target), 0640u);

    AtomicFileWriter writer;
    ASSERT_EQ(test::AsText(writer.Open((dir / "empty.txt").string())), "");
    ASSERT_EQ(test::AsText(writer.Commit()), "");
    EXPECT_FALSE(writer.ReplacedExisting());
    EXPECT_EQ(ReadFile(dir / "empty.txt"), "");
}

TEST(AtomicFileWriter, AbortKeepsTheTarget) {
    TempDir dir;
    const fs::path target = dir / "list.cfg";
    WriteFile(target, "keep me");
    {
        AtomicFileWriter writer;
        ASSERT_EQ(test::AsText(writer.Open(target.string())), "");
        writer.Write("replacement");
        writer.Abort();
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"list.cfg"});
    }
    {
        AtomicFileWriter writer;  // released without a commit
        ASSERT_EQ(test::AsText(writer.Open(target.string())), "");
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
        EXPECT_EQ(test::AsText(ReplaceFileAtomically(target.string(), "new")),
                  target.string() + ": Permission denied")
            << c.name;
        EXPECT_EQ(ReadFile(target), "protected") << c.name;
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"ORIGIN.TXT"}) << c.name;
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    }
}

// A folder that may be written but not listed (a drop box) takes the new file as a direct
// write would.
TEST(AtomicFileWriter, FolderThatCannotBeListedIsWritten) {
    if (test::RerunAsOtherUser()) return;  // root lists every folder
    TempDir dir;
    const fs::path target = dir / "ORIGIN.TXT";
    WriteFile(target, "old");
    ASSERT_EQ(chmod(dir.path().c_str(), 0300), 0);
    EXPECT_EQ(test::AsText(ReplaceFileAtomically(target.string(), "new")), "");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"ORIGIN.TXT"});
}

TEST(AtomicFileWriter, SymbolicLinkStaysALink) {
    TempDir dir;
    fs::create_directory(dir / "data");
    WriteFile(dir / "data" / "real.txt", "old");
    fs::create_symlink("data/real.txt", dir / "link.txt");
    ASSERT_EQ(test::AsText(ReplaceFileAtomically((dir / "link.txt").string(), "new")), "");
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(ReadFile(dir / "data" / "real.txt"), "new");
    EXPECT_EQ(Names(dir / "data"), std::vector<std::string>{"real.txt"});
}

// A folder of the path that is swapped for a link after the checks (by another user who
// owns the folder above it) must not take the write elsewhere: the checks let no such link
// through, so neither may the write that follows them.
TEST(AtomicFileWriter, FolderSwappedForALinkAfterTheChecksTakesNoWrite) {
    TempDir dir;
    fs::create_directory(dir / "real");
    fs::create_directory(dir / "elsewhere");
    const std::string path = (dir / "real" / "ORIGIN.TXT").string();
    internal::SetAfterWriteTargetFound([&dir] {
        fs::rename(dir / "real", dir / "real.old");
        fs::create_directory_symlink(dir / "elsewhere", dir / "real");
    });
    const std::optional<FileError> error = ReplaceFileAtomically(path, "steered\n");
    internal::SetAfterWriteTargetFound({});
    EXPECT_EQ(test::AsText(error), path + ": " + Reason(kChangedMeanwhile).English());
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_TRUE(fs::is_empty(dir / "real.old"));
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
        {"file_named_as_directory", (dir / "plain").string() + "/", "Not a directory"},
    };
    for (const auto& c : cases) {
        AtomicFileWriter writer;
        const std::string expected = c.path + ": " + c.reason;
        EXPECT_EQ(test::AsText(writer.Open(c.path)), expected) << c.name;
        writer.Write("ignored");
        EXPECT_EQ(test::AsText(writer.Commit()), expected) << c.name;
        EXPECT_EQ(test::AsText(ReplaceFileAtomically(c.path, "x")), expected) << c.name;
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
        big_error = test::AsText(ReplaceFileAtomically(target.string(), Pattern(3 << 20)));
        AtomicFileWriter writer;
        small_error = test::AsText(writer.Open(target.string()));
        for (int i = 0; i < 100 && small_error.empty(); ++i) writer.Write(Pattern(1000));
        if (small_error.empty()) small_error = test::AsText(writer.Commit());  // at the flush
    }

    EXPECT_EQ(big_error, target.string() + ": File too large");
    EXPECT_EQ(small_error, target.string() + ": File too large");
    EXPECT_EQ(ReadFile(target), old_content);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"ORIGIN.TXT"});
}

// A writer at the open-file limit: with one descriptor fewer than it needs it is refused
// for that reason ("Too many open files", never "File exists"), with as many it replaces the
// file, and either way no new file is left behind.
TEST(AtomicFileWriter, AtTheOpenFileLimitTellsWhyOrWrites) {
    TempDir dir;
    const fs::path target = dir / "ORIGIN.TXT";
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old_limit), 0);
    rlimit low = old_limit;
    low.rlim_cur = std::min<rlim_t>(old_limit.rlim_cur, 64);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> held;
    for (int fd = dup(0); fd >= 0; fd = dup(0)) held.push_back(fd);

    std::vector<std::string> errors;  // one per number of free descriptors, until one writes
    for (int free = 1; free <= 8 && (errors.empty() || !errors.back().empty()); ++free) {
        close(held.back());
        held.pop_back();
        WriteFile(target, "old\r\n");
        AtomicFileWriter writer;
        std::string error = test::AsText(writer.Open(target.string()));
        if (error.empty()) {
            writer.Write("new\r\n");
            error = test::AsText(writer.Commit());
        }
        errors.push_back(error);
    }
    for (const int fd : held) close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old_limit), 0);

    ASSERT_GE(errors.size(), 2u) << "one free descriptor was enough";
    ASSERT_EQ(errors.back(), "") << "8 free descriptors were not enough";
    for (std::size_t i = 0; i + 1 < errors.size(); ++i) {
        EXPECT_EQ(errors[i], target.string() + ": Too many open files") << i + 1 << " free";
    }
    EXPECT_EQ(ReadFile(target), "new\r\n");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"ORIGIN.TXT"});
}

// Only files named exactly as a writer names them, regular, and with no live writer holding
// their lock are taken for a killed writer's leftovers; a user's files that merely look
// alike stay, whatever they are.
TEST(AtomicFileWriter, CleanUpRemovesOnlyAbandonedNewFiles) {
    TempDir dir;
    const std::string target = (dir / "ORIGIN.TXT").string();
    WriteFile(target, "old\r\n");
    const std::string abandoned[] = {".ORIGIN.TXT.quarnel-a1B2c3D4e5F6.tmp",
                                     ".ORIGIN.TXT.quarnel-zzzzzzzzzzzz.tmp"};
    for (const std::string& name : abandoned) WriteFile(dir / name, "half");
    const std::vector<std::string> kept = {
        ".ORIGIN.TXT.backup",
        ".ORIGIN.TXT.2024v1",
        ".ORIGIN.TXT.a1B2c3",                     // the shape of an older writer's files
        ".ORIGIN.TXT.quarnel-a1B2c3D4e5F.tmp",    // one letter short
        ".ORIGIN.TXT.quarnel-a1B2c3D4e5F6.tmp~",  // an editor's backup of one
        ".ORIGIN.TXT.quarnel-a1B2c3D4e5-6.tmp",   // not letters and digits only
        ".ORIGIN.TXT.quarnel.lock",               // the harvest's lock file
        ".ORIGL.CFG.quarnel-a1B2c3D4e5F6.tmp",    // another target's
        "ORIGIN.TXT.quarnel-a1B2c3D4e5F6.tmp",    // no leading dot
    };
    for (const std::string& name : kept) WriteFile(dir / name, "keep");
    // Right names, wrong kinds: a folder, a link (to a file that must survive) and a FIFO
    // (which must not hang the clean-up).
    fs::create_directory(dir / ".ORIGIN.TXT.quarnel-dddddddddddd.tmp");
    WriteFile(dir / "precious", "precious");
    fs::create_symlink(dir / "precious", dir / ".ORIGIN.TXT.quarnel-llllllllllll.tmp");
    ASSERT_EQ(mkfifo((dir / ".ORIGIN.TXT.quarnel-ffffffffffff.tmp").c_str(), 0600), 0);
    // A live writer of another process holds its lock (a lock of another open file
    // description conflicts just the same).
    const fs::path live = dir / ".ORIGIN.TXT.quarnel-LiveWriter01.tmp";
    WriteFile(live, "being written");
    const int live_fd = open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live_fd, 0);
    ASSERT_EQ(flock(live_fd, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(RemoveStaleTempFiles(target), 2u);
    for (const std::string& name : abandoned) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const std::string& name : kept) EXPECT_EQ(ReadFile(dir / name), "keep") << name;
    EXPECT_TRUE(fs::is_directory(dir / ".ORIGIN.TXT.quarnel-dddddddddddd.tmp"));
    EXPECT_TRUE(fs::is_symlink(dir / ".ORIGIN.TXT.quarnel-llllllllllll.tmp"));
    EXPECT_EQ(ReadFile(dir / "precious"), "precious");
    EXPECT_TRUE(fs::is_fifo(dir / ".ORIGIN.TXT.quarnel-ffffffffffff.tmp"));
    EXPECT_EQ(ReadFile(live), "being written");
    EXPECT_EQ(ReadFile(target), "old\r\n");
    close(live_fd);
    EXPECT_EQ(RemoveStaleTempFiles(target), 1u) << "once its writer is gone";
}

// A name of up to 255 bytes is one a file may have, so it may be the origin file or a list:
// its lock file and its writer's new files take a short stem of it where the whole name
// would pass the limit, the same stem in every process, and the clean-up still tells the new
// files of one long name from those of another that begins alike.
TEST(AtomicFileWriter, LongNamesFitTheirLockAndNewFiles) {
    TempDir dir;
    for (const std::size_t length : {229u, 230u, 241u, 242u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".EXC";
        const std::string target = (dir / name).string();
        ASSERT_EQ(test::AsText(ReplaceFileAtomically(target, "first")), "");
        ASSERT_EQ(test::AsText(ReplaceFileAtomically(target, "second")), "");
        EXPECT_EQ(ReadFile(target), "second");

        const std::string lock_name = fs::path(LockFileNameBeside(target)).filename().string();
        EXPECT_LE(lock_name.size(), 255u);
        LockFile lock;
        FileError error;
        EXPECT_EQ(lock.Take(LockFileNameBeside(target), 0, {}, &error), LockWait::kTaken)
            << error.reason;
        const bool whole = length <= kLongestWholeStem;
        EXPECT_EQ(lock_name == "." + name + ".quarnel.lock", whole) << lock_name;
    }

    // Two long names alike in their first 200 bytes: each has new files of its own.
    const std::string first = std::string(240, 'a') + "1";
    const std::string second = std::string(240, 'a') + "2";
    ASSERT_NE(CompanionStem(first), CompanionStem(second));
    const std::string first_left = "." + CompanionStem(first) + ".quarnel-a1B2c3D4e5F6.tmp";
    const std::string second_left = "." + CompanionStem(second) + ".quarnel-a1B2c3D4e5F6.tmp";
    WriteFile(dir / first_left, "half");
    WriteFile(dir / second_left, "half");
    EXPECT_EQ(RemoveStaleTempFiles((dir / first).string()), 1u);
    EXPECT_FALSE(fs::exists(dir / first_left));
    EXPECT_TRUE(fs::exists(dir / second_left));
}

// A clean-up while a writer works (another harvest's, or a second writer's in this one)
// leaves the writer's new file alone, and the writer commits.
TEST(AtomicFileWriter, LiveWriterSurvivesACleanUp) {
    TempDir dir;
    const std::string target = (dir / "ORIGIN.TXT").string();
    WriteFile(target, "old\r\n");
    AtomicFileWriter writer;
    ASSERT_EQ(test::AsText(writer.Open(target)), "");
    writer.Write("new\r\n");
    EXPECT_EQ(RemoveStaleTempFiles(target), 0u);
    EXPECT_EQ(Names(dir.path()).size(), 2u);
    ASSERT_EQ(test::AsText(writer.Commit()), "");
    EXPECT_EQ(ReadFile(target), "new\r\n");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"ORIGIN.TXT"});
}

// Only a regular file is replaced: every other kind stays what it was, and the reason says
// why. A device node is made here only as root; otherwise /dev/null, which the rename could
// not replace anyway, stands in for it.
TEST(AtomicFileWriter, TargetThatIsNoRegularFileIsRefused) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const fs::path socket_path = dir / "socket";
    const test::BoundSocket sock(socket_path);
    fs::path device = "/dev/null";
    if (geteuid() == 0) {
        device = dir / "null";
        ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    fs::create_symlink(dir / "fifo", dir / "link_to_fifo");

    const struct {
        fs::path path;
        const char* reason;
        fs::file_type type;
    } cases[] = {
        {dir / "folder", "Is a directory", fs::file_type::directory},
        {dir / "fifo", "not a regular file", fs::file_type::fifo},
        {dir / "link_to_fifo", "not a regular file", fs::file_type::fifo},
        {socket_path, "not a regular file", fs::file_type::socket},
        {device, "not a regular file", fs::file_type::character},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::AsText(ReplaceFileAtomically(c.path.string(), "replacement")),
                  c.path.string() + ": " + c.reason)
            << c.path;
        EXPECT_EQ(fs::status(c.path).type(), c.type) << c.path;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link_to_fifo"));
    for (const std::string& name : Names(dir.path())) {
        EXPECT_FALSE(name.starts_with(".")) << "left behind: " << name;
    }
}

// Commit() replaces the file only while it is still the one that was loaded: a hand edit,
// a file saved anew, a touch or a removal while the run went on is kept.
TEST(AtomicFileWriter, TargetChangedMeanwhileIsKept) {
    struct ChangeCase {
        const char* name;
        void (*change)(const fs::path& target);
        const char* left;  // the target's content afterwards; nullptr: no target
    };
    const ChangeCase cases[] = {
        {"unchanged", [](const fs::path&) {}, "new\r\n"},
        {"line_appended",
         [](const fs::path& t) {
             std::ofstream(t, std::ios::app | std::ios::binary) << "hand\r\n";
         },
         "old\r\nhand\r\n"},
        {"saved_anew",  // an editor writes a new file and renames it over the old one
         [](const fs::path& t) {
             WriteFile(t.string() + ".edit", "old\r\nedit\r\n");
             fs::rename(t.string() + ".edit", t);
         },
         "old\r\nedit\r\n"},
        {"same_size_later",  // same bytes count, later modification time
         [](const fs::path& t) {
             std::fstream file(t, std::ios::in | std::ios::out | std::ios::binary);
             file << "OLD";
             file.close();
             const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
             ASSERT_EQ(utimensat(AT_FDCWD, t.c_str(), times, 0), 0);
         },
         "OLD\r\n"},
        {"removed", [](const fs::path& t) { fs::remove(t); }, nullptr},
    };
    for (const ChangeCase& c : cases) {
        TempDir dir;
        const fs::path target = dir / "ORIGIN.TXT";
        WriteFile(target, "old\r\n");
        // A modification time in the past, so that a change within the same clock tick
        // still shows.
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), past, 0), 0);
        const std::optional<FileIdentity> loaded = IdentityOfPath(target.string());
        ASSERT_TRUE(loaded) << c.name;

        AtomicFileWriter writer;
        ASSERT_EQ(test::AsText(writer.Open(target.string())), "") << c.name;
        writer.RequireUnchanged(*loaded);
        writer.Write("new\r\n");
        c.change(target);
        const std::string error = test::AsText(writer.Commit());
        if (c.left != nullptr && std::string_view(c.left) == "new\r\n") {
            EXPECT_EQ(error, "") << c.name;
        } else {
            EXPECT_EQ(error, target.string() + ": was changed during the run") << c.name;
        }
        if (c.left == nullptr) {
            EXPECT_FALSE(fs::exists(target)) << c.name;
        } else {
            EXPECT_EQ(ReadFile(target), c.left) << c.name;
        }
        EXPECT_EQ(Names(dir.path()).size(), c.left == nullptr ? 0u : 1u) << c.name;
    }
}

// Creating a missing file never replaces one that appeared in the meantime.
TEST(AtomicFileWriter, CreateOnlyKeepsAFileThatAppeared) {
    TempDir dir;
    const fs::path target = dir / "ORIGIN.TXT";
    AtomicFileWriter writer;
    ASSERT_EQ(test::AsText(writer.Open(target.string())), "");
    writer.RequireAbsent();
    WriteFile(target, "the user's\r\n");
    EXPECT_EQ(test::AsText(writer.Commit()), target.string() + ": was changed during the run");
    EXPECT_EQ(ReadFile(target), "the user's\r\n");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"ORIGIN.TXT"});

    fs::remove(target);
    ASSERT_EQ(test::AsText(writer.Open(target.string())), "");
    writer.RequireAbsent();
    ASSERT_EQ(test::AsText(writer.Commit()), "");
    EXPECT_EQ(writer.Committed(), IdentityOfPath(target.string()));
}

}  // namespace
}  // namespace quarnel::platform
