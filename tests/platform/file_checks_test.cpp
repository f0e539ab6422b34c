/*
 * Checks two path guards. OpenRegularFile hands back a readable descriptor for a regular file,
 * including one reached through a link. ResolveWriteTarget names the file a write would land on
 * and refuses links that another user could aim. Each test builds a tree in a TempDir, runs a
 * table of cases through the function and compares the returned text: the path, a colon and the
 * reason, or an empty text on success. The last test needs root to plant links owned by other
 * uids. It repeats each case in a child run as the other user, so both sides of the rule are
 * checked against the same tree.
 */
#include "platform/file_checks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "child_actions.h"
#include "platform/atomic_file.h"
#include "test_support.h"

namespace quarnel::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// This is the uid the other-user child gets when the tests run as root, so a link planted with it
// counts as that child's own link.
constexpr uid_t kOtherUser = 65534;

// Inputs read whole are regular files; anything else is refused at once, without blocking
// and without reading.
TEST(OpenRegularFile, RefusesEverythingButARegularFile) {
    TempDir dir;
    WriteFile(dir / "plain", "bytes");
    // Opening a FIFO for reading waits for a writer, so a guard that opened it with a plain
    // blocking open would hang here instead of refusing.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "fifo", dir / "link_to_fifo");
    fs::create_symlink(dir / "plain", dir / "link_to_plain");
    const fs::path socket_path = dir / "socket";
    const test::BoundSocket sock(socket_path);

    const struct {
        std::string path;
        const char* reason;  // "" when it opens
    } cases[] = {
        {(dir / "plain").string(), ""},
        {(dir / "link_to_plain").string(), ""},
        {(dir / "missing").string(), "No such file or directory"},
        {dir.path().string(), "Is a directory"},
        {(dir / "fifo").string(), "not a regular file"},
        {(dir / "link_to_fifo").string(), "not a regular file"},
        {socket_path.string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
    };
    for (const auto& c : cases) {
        int fd = -1;
        const std::string error = test::AsText(OpenRegularFile(c.path, &fd));
        // The expected text is built the way the function reports, for example "<dir>/missing: No
        // such file or directory"; an empty reason expects an empty text.
        EXPECT_EQ(error, *c.reason ? c.path + ": " + c.reason : "") << c.path;
        // A descriptor must be handed back exactly when the case expects success, so a refused
        // open has to leave fd at -1.
        EXPECT_EQ(fd >= 0, *c.reason == '\0') << c.path;
        if (fd >= 0) {
            char buffer[8] = {};
            // The file holds five bytes and the buffer eight, so a read of 5 shows the descriptor
            // reads the file from its start.
            EXPECT_EQ(read(fd, buffer, sizeof buffer), 5) << "a blocking descriptor";
            close(fd);
        }
    }
}

TEST(ResolveWriteTarget, FollowsLinksAsTheKernelWould) {
    TempDir dir;
    fs::create_directory(dir / "data");
    WriteFile(dir / "data" / "real.txt", "x");
    // A relative link's text is taken from the link's own folder, not the current one, so this
    // ends at data/real.txt under dir.
    fs::create_symlink("data/real.txt", dir / "relative_link");
    fs::create_symlink(dir / "relative_link", dir / "chain");
    fs::create_symlink("data", dir / "folder_link");
    // The dangling link still resolves, to the file it names; it is the missing folder in a later
    // case that fails.
    fs::create_symlink("data/not_yet.txt", dir / "dangling");
    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");
    const std::string real = (dir / "data" / "real.txt").string();

    // The ".." is applied after the link before it is followed: folder_link/.. is the parent of
    // data, which is dir, so folder_link/../data/new.txt ends at dir/data/new.txt. A name that
    // does not exist yet is accepted in the last place, while a missing folder before it fails.
    const struct {
        std::string path;
        std::string target;  // "" when refused
        const char* reason;
    } cases[] = {
        {real, real, ""},
        {(dir / "relative_link").string(), real, ""},
        {(dir / "chain").string(), real, ""},
        {(dir / "folder_link" / "real.txt").string(), real, ""},
        {(dir / "data" / ".." / "folder_link" / "." / "real.txt").string(), real, ""},
        {(dir / "folder_link" / ".." / "data" / "new.txt").string(),
         (dir / "data" / "new.txt").string(), ""},
        {(dir / "dangling").string(), (dir / "data" / "not_yet.txt").string(), ""},
        {(dir / "loop_a").string(), "", "Too many levels of symbolic links"},
        {(dir / "data" / "real.txt" / "x").string(), "", "Not a directory"},
        {(dir / "missing" / "x").string(), "", "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string target;
        const std::string error = test::AsText(ResolveWriteTarget(c.path, &target));
        EXPECT_EQ(error, *c.reason ? c.path + ": " + c.reason : "") << c.path;
        // The target is compared only for accepted paths; a refused path leaves nothing to
        // compare.
        if (!*c.reason) {
            EXPECT_EQ(target, c.target) << c.path;
        }
    }

    // A relative name is taken from the current folder.
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so it is restored right after the single
    // call that depends on it.
    fs::current_path(dir.path());
    std::string target;
    EXPECT_EQ(test::AsText(ResolveWriteTarget("folder_link/real.txt", &target)), "");
    EXPECT_EQ(target, real);
    fs::current_path(before);
}

// A link that another user planted must not aim a write anywhere. A user follows a link in
// a world-writable sticky folder (such as /tmp) only when it is the user's own or the
// folder's owner's, as the kernel does; root follows root's links alone, wherever they lie.
// Planting another user's link needs root; the user's side runs in a child as nobody.
TEST(ResolveWriteTarget, FollowsNoLinkAnotherUserCouldAimAnywhere) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can plant a link of another user";
    // As root the other user must be available, so its absence fails the test rather than skipping
    // it.
    ASSERT_EQ(test::OtherUserUnavailable(), "");
    constexpr uid_t kThirdUser = 65533;
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    WriteFile(dir / "secret", "secret\n");
    fs::create_directory(dir / "sub");
    const fs::path shared = dir / "shared";            // like /tmp: root's, 1777
    const fs::path others = dir / "others_shared";     // 1777, but the third user's
    const fs::path open_folder = dir / "open_folder";  // 0777 without the sticky bit
    // The modes are set with chmod after creation because create_directory uses the default mode,
    // reduced by the umask.
    for (const auto& [folder, mode] :
         {std::pair{shared, 01777}, std::pair{others, 01777}, std::pair{open_folder, 0777}}) {
        fs::create_directory(folder);
        ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(mode)), 0);
    }
    // others_shared belongs to the third user, so that user's link inside it is the folder owner's
    // link.
    ASSERT_EQ(chown(others.c_str(), kThirdUser, kThirdUser), 0);
    // lchown gives the link itself to the owner; chown would follow the link and change the secret
    // instead.
    const auto plant = [&](const fs::path& link, const fs::path& to, uid_t owner) {
        fs::create_symlink(to, link);
        ASSERT_EQ(lchown(link.c_str(), owner, owner), 0);
    };
    plant(shared / "roots", dir / "secret", 0);
    plant(shared / "thirds", dir / "secret", kThirdUser);
    plant(shared / "nobodys", dir / "secret", kOtherUser);
    plant(others / "owners", dir / "secret", kThirdUser);
    plant(open_folder / "thirds", dir / "secret", kThirdUser);
    // This link of another user lies outside any sticky folder: the other-user child follows it,
    // yet root refuses it.
    plant(dir / "thirds", dir / "secret", kThirdUser);
    // This is root's own link, but it leads through shared/thirds, so root's refusal names that
    // inner link.
    plant(dir / "via_thirds", shared / "thirds", 0);
    // A link to a folder in the middle of a path is judged like a link in the last place, so a
    // write below it is refused too.
    plant(shared / "thirds_folder", dir / "sub", kThirdUser);

    const std::string secret = (dir / "secret").string();
    const std::string in_sub = (dir / "sub" / "ORIGIN.TXT").string();
    // Root refuses every link whose owner is not root. The other user refuses only links in a
    // sticky folder that is open to all and that are neither its own nor the folder owner's.
    const struct {
        fs::path path;
        const char* refused_by_root;  // the link named, or "" when root follows
        bool nobody_follows;
        std::string target;
    } cases[] = {
        {shared / "roots", "", true, secret},
        {shared / "thirds", "shared/thirds", false, secret},
        {shared / "nobodys", "shared/nobodys", true, secret},
        {others / "owners", "others_shared/owners", true, secret},
        {open_folder / "thirds", "open_folder/thirds", true, secret},
        {dir / "thirds", "thirds", true, secret},
        {dir / "via_thirds", "shared/thirds", false, secret},
        {shared / "thirds_folder" / "ORIGIN.TXT", "shared/thirds_folder", false, in_sub},
    };
    for (const auto& c : cases) {
        std::string target;
        const std::string error = test::AsText(ResolveWriteTarget(c.path.string(), &target));
        // An empty link name means root follows the link and must land on the target; otherwise
        // the message must name the link of another user met on the way.
        if (*c.refused_by_root == '\0') {
            EXPECT_EQ(error, "") << c.path;
            EXPECT_EQ(target, c.target) << c.path;
        } else {
            // refused_by_root is relative to dir, so for via_thirds the message must name
            // <dir>/shared/thirds.
            const std::string link = (dir / c.refused_by_root).string();
            EXPECT_TRUE(
                error.starts_with(c.path.string() + ": reached through the link " + link + " of "))
                << error;
            EXPECT_NE(error.find("as root, quarnel follows no link of another user to a file it "
                                 "writes, since its owner could aim it at any file"),
                      std::string::npos)
                << error;
            // A write through the link is refused the same way and leaves the file alone.
            EXPECT_EQ(test::AsText(ReplaceFileAtomically(c.path.string(), "planted text\n")), error)
                << c.path;
        }

        // The child resolves the same path itself and prints either "-> " and the target, or
        // "refused", the path and the English reason.
        test::ChildOptions as_nobody = test::ChildAction("resolve-write-target " + c.path.string());
        as_nobody.other_user = true;
        const test::ChildResult nobody = test::RunChild(as_nobody);
        EXPECT_EQ(nobody.out, c.nobody_follows ? "-> " + c.target + "\n"
                                               : "refused " + c.path.string() + ": " +
                                                     Reason(kForeignLink).English() + "\n")
            << c.path << nobody.err;
    }
    // No refused write reached the files: the secret keeps its text, and nothing was created in
    // sub through thirds_folder.
    EXPECT_EQ(ReadFile(secret), "secret\n");
    EXPECT_FALSE(fs::exists(in_sub));
}

}  // namespace
}  // namespace quarnel::platform
