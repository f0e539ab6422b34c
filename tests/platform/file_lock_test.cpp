#include "platform/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "child_actions.h"
#include "platform/thread.h"
#include "test_support.h"

namespace quarnel::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test::ChildAction;
using test::ChildOptions;
using test::TempDir;
using test::WriteFile;

int OpenForReading(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
}

TEST(LockForReading, ReadersShareAndAWriterKeepsThemAway) {
    TempDir dir;
    const fs::path base = dir / "AREA.SQD";
    WriteFile(base, "bytes");
    int waits = 0;
    const auto waiting = [&waits] { ++waits; };

    // Two readers at once.
    const int first = OpenForReading(base);
    const int second = OpenForReading(base);
    EXPECT_EQ(LockForReading(first, 0, waiting), LockWait::kTaken);
    EXPECT_EQ(LockForReading(second, 0, waiting), LockWait::kTaken);
    EXPECT_EQ(waits, 0);
    close(first);
    close(second);

    // A writer that keeps the lock: the reader says once that it waits, then gives up.
    test::WriteLockedFile writer(base);
    const int reader = OpenForReading(base);
    const auto start = Clock::now();
    EXPECT_EQ(LockForReading(reader, 300, waiting), LockWait::kBusy);
    EXPECT_GE(Clock::now() - start, milliseconds(300));
    EXPECT_EQ(waits, 1);

    // A writer that finishes while the reader waits: the reader goes on.
    std::thread release([&writer] {
        std::this_thread::sleep_for(milliseconds(150));
        writer.Release();
    });
    EXPECT_EQ(LockForReading(reader, 5000, waiting), LockWait::kTaken);
    release.join();
    EXPECT_EQ(waits, 2);
    close(reader);
}

TEST(LockFile, OneHolderAtATime) {
    TempDir dir;
    const std::string path = (dir / ".ORIGIN.TXT.quarnel.lock").string();
    FileError error;
    LockFile first;
    ASSERT_EQ(first.Take(path, 0, {}, &error), LockWait::kTaken);
    EXPECT_TRUE(fs::is_regular_file(path));

    LockFile second;
    int waits = 0;
    std::optional<pid_t> holder_while_waiting;
    const auto start = Clock::now();
    EXPECT_EQ(second.Take(
                  path, 200,
                  [&] {
                      ++waits;
                      holder_while_waiting = second.Holder();
                  },
                  &error),
              LockWait::kBusy);
    EXPECT_GE(Clock::now() - start, milliseconds(200));
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(second.Held());
    // The waiter can say who keeps it waiting: here, this very process.
    EXPECT_EQ(holder_while_waiting, getpid());
    EXPECT_EQ(second.Holder(), getpid());

    first.Release();
    EXPECT_EQ(second.Take(path, 0, {}, &error), LockWait::kTaken);
    EXPECT_TRUE(fs::exists(path)) << "the lock file stays";
    EXPECT_EQ(second.Holder(), std::nullopt) << "no wait, no holder";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(FlockHolder(fd), getpid());
    second.Release();
    EXPECT_EQ(FlockHolder(fd), std::nullopt);
    close(fd);
}

// Under the lock file's name: nothing but a regular file is used, and nothing is created
// through a link.
TEST(LockFile, RefusesWhatIsNoPlainFile) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo.lock").c_str(), 0600), 0);
    fs::create_symlink(dir / "elsewhere", dir / "link.lock");
    fs::create_directory(dir / "folder.lock");
    // A folder of the name that is a link (put in place after the name was found) leads
    // the lock file nowhere else either.
    fs::create_directory(dir / "away");
    fs::create_directory_symlink(dir / "away", dir / "swapped");
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"fifo.lock", "keine reguläre Datei"},
        {"link.lock", "Too many levels of symbolic links"},
        {"folder.lock", "Is a directory"},
        {"swapped/.ORIGIN.TXT.quarnel.lock", "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        LockFile lock;
        FileError error;
        const std::string path = (dir / c.name).string();
        EXPECT_EQ(lock.Take(path, 0, {}, &error), LockWait::kFailed) << c.name;
        EXPECT_EQ(error, (FileError{path, c.reason})) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    EXPECT_TRUE(fs::is_empty(dir / "away"));
}

// An NFS client takes an flock as a byte-range write lock, which needs a descriptor open for
// writing: a lock file the user may write is opened so. One the user may not write (another
// user's, made 0644 by that user's run) is opened for reading, and its lock still keeps two
// holders apart.
TEST(LockFile, OpenForWritingWhereAllowedAndStillUsableWhereNot) {
    if (const std::string why = test::OtherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string foreign = (dir / ".ORIGIN.TXT.quarnel.lock").string();
    WriteFile(foreign, "");
    // Read-only even for its owner, so that the case holds when the test is not run as root
    // (the child is then this very user).
    ASSERT_EQ(chmod(foreign.c_str(), 0444), 0);
    const std::string own = (dir / ".ORIGL.CFG.quarnel.lock").string();

    const auto other_user_takes = [](const std::string& path) {
        ChildOptions options = ChildAction("take-lock " + path);
        options.other_user = true;
        const test::ChildResult r = test::RunChild(options);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    EXPECT_EQ(other_user_takes(foreign), "taken ro\n");
    EXPECT_EQ(other_user_takes(own), "taken rw\n") << "made by the child";
    EXPECT_EQ(fs::status(own).permissions(), fs::perms(0644));

    LockFile holder;
    FileError error;
    ASSERT_EQ(holder.Take(foreign, 0, {}, &error), LockWait::kTaken) << error.reason;
    EXPECT_EQ(other_user_takes(foreign), "busy\n");
}

// A lock file the system refuses to open for writing whatever the mode (append-only or
// immutable, as a sysop's chattr leaves it) still locks, through a read-only descriptor.
TEST(LockFile, AppendOnlyOrImmutableLockFileStillLocks) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may mark a file append-only or immutable";
    for (const int flag : {FS_APPEND_FL, FS_IMMUTABLE_FL}) {
        TempDir dir;
        const std::string path = (dir / ".ORIGIN.TXT.quarnel.lock").string();
        WriteFile(path, "");
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
            close(fd);
            GTEST_SKIP() << "the file system keeps no such marks";
        }
        const int marked = flags | flag;
        ASSERT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &marked), 0) << std::strerror(errno);
        LockFile holder;
        LockFile second;
        FileError error;
        EXPECT_EQ(holder.Take(path, 0, {}, &error), LockWait::kTaken) << error.reason;
        EXPECT_EQ(second.Take(path, 0, {}, &error), LockWait::kBusy) << flag;
        holder.Release();
        ASSERT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);  // else the folder cannot go
        close(fd);
    }
}

TEST(LockFile, ForcedEndEndsTheWait) {
    TempDir dir;
    const std::string path = (dir / "x.lock").string();
    FileError error;
    LockFile holder;
    ASSERT_EQ(holder.Take(path, 0, {}, &error), LockWait::kTaken);
    std::atomic<int> result{-1};
    Thread waiter(
        [&] {
            LockFile lock;
            FileError ignored;
            result = static_cast<int>(lock.Take(path, 60000, {}, &ignored));
        },
        0, 3);
    const auto start = Clock::now();
    waiter.Start();
    std::this_thread::sleep_for(milliseconds(100));
    waiter.Kill();
    EXPECT_EQ(result.load(), static_cast<int>(LockWait::kStopped));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace quarnel::platform
