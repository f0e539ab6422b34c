// Bad usage and unusable profiles: a cron line with a typing error must fail loudly with
// exit status 2 and touch nothing, never harvest on defaults into the current folder.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "test_support.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::ChildResult;
using test::ReadFile;
using test::RunChild;
using test::TempDir;
using test::WriteFile;

// Every name in the folder and below it, with each file's bytes.
std::vector<std::string> Snapshot(const fs::path& dir) {
    // Sorting makes two snapshots comparable however the directory iterator orders its entries.
    // Folders appear by name only.
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string line = fs::relative(entry.path(), dir).string();
        if (entry.is_regular_file()) line += "=" + ReadFile(entry.path());
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The program path goes in front as the first argument, and the child runs with dir as its working
// folder.
ChildResult RunIn(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), QUARNEL_PROGRAM);
    return RunChild(ChildOptions(std::move(args), dir));
}

struct UsageCase {
    std::vector<std::string> args;
    const char* err_has;
};

TEST(CommandErrors, BadUsageExitsTwoAndTouchesNothing) {
    // The last cases bound --wait: not a number, a negative number, and 4294967, one past the
    // largest value the message gives.
    const UsageCase cases[] = {
        {{"--harvets"}, "'--harvets'"},
        {{"--harvest", "now"}, "unknown argument 'now'"},
        {{"--dry-run"}, "go with --harvest"},
        {{"exclusions", "list", "--no-pause"}, "go with --harvest"},
        {{"exclusions"}, "needs list, add or remove"},
        {{"exclusions", "purge"}, "not 'purge'"},
        {{"exclusions", "add"}, "needs at least one TEXT"},
        {{"bases", "remove"}, "needs at least one PATH"},
        {{"bases", "list", "extra"}, "takes no arguments"},
        {{"bases", "add", "--contained", "x.SQD"}, "--contained goes with"},
        {{"exclusions", "list", "--contained"}, "--contained goes with"},
        {{"--harvest", "bases", "list"}, "do not go together"},
        {{"--harvest", "--profile"}, "--profile needs a FILE"},
        {{"--harvest", "--profile="}, "--profile needs a FILE"},
        {{"--wait"}, "go with --harvest"},
        {{"--harvest", "--wait=soon"}, "--wait=SECONDS takes a whole number of seconds"},
        {{"--harvest", "--wait=-1"}, "not '-1'"},
        {{"--harvest", "--wait=4294967"}, "up to 4294966"},
    };
    TempDir dir;
    // A usable profile lies in the folder, so a case that got past the argument checks could run
    // and leave files behind, which the final snapshot would show.
    WriteFile(dir / "quarnel.INI", "[FileNames]\nOrigSave=ORIGIN.TXT\n");
    const std::vector<std::string> before = Snapshot(dir.path());
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        std::vector<std::string> args = c.args;
        const ChildResult r = RunIn(dir.path(), args);
        // Every case must give status 2 and a single line that starts with "quarnel: " and ends
        // pointing at --help, whatever the fault.
        EXPECT_EQ(r.status, 2);
        // One line that names the fault and where to look, not the whole usage.
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        EXPECT_TRUE(r.err.starts_with("quarnel: ")) << r.err;
        EXPECT_TRUE(r.err.ends_with(". Try 'quarnel --help'.\n")) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // One snapshot after all cases shows that none of them created or changed a file.
    EXPECT_EQ(Snapshot(dir.path()), before);
}

// A display that is named but cannot be opened, as a cron job or an ssh session without its
// X server meets it: one line and status 2, never Qt's abort (134, a core dump).
TEST(CommandErrors, WindowWithoutAUsableDisplayEndsInOneLine) {
    // Each row sets the environment for one kind of missing display and gives a piece of the
    // expected message. An X display that cannot be opened is reported differently when
    // XDG_SESSION_TYPE says wayland.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        const char* err_has;
    } rows[] = {
        {"x_server_not_there", {{"DISPLAY", ":9999"}}, "cannot open the display ':9999'"},
        {"x_server_not_there_in_a_wayland_session",
         {{"DISPLAY", ":9999"}, {"XDG_SESSION_TYPE", "wayland"}},
         "cannot start on this display (DISPLAY=:9999)"},
        {"wayland_compositor_not_there",
         {{"WAYLAND_DISPLAY", "quarnel-no-such-display"}},
         "(WAYLAND_DISPLAY=quarnel-no-such-display)"},
        {"platform_plugin_not_there",
         {{"QT_QPA_PLATFORM", "quarnel-no-such-platform"}},
         "(QT_QPA_PLATFORM=quarnel-no-such-platform)"},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // With only --profile and no command, the program goes on to start its window. The named
        // profile does not exist, and the end of the test checks that it was never created.
        ChildOptions options({QUARNEL_PROGRAM, "--profile", (dir / "quarnel.INI").string()},
                             dir.path());
        options.env = row.env;
        // The expected texts are English, so the language is pinned to en_US.UTF-8.
        PinLanguage(options, "en_US.UTF-8");
        // Every display variable the row does not set is removed, so the display of the machine
        // running the tests cannot take its place.
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
            const bool given = std::any_of(row.env.begin(), row.env.end(),
                                           [name](const auto& pair) { return pair.first == name; });
            if (!given) options.unset_env.emplace_back(name);
        }
        const ChildResult r = RunChild(options, std::chrono::seconds(30));
        // A build without the window reports that instead, and then there is nothing to check.
        if (r.err.find("this build has no window") != std::string::npos) {
            GTEST_SKIP() << "a build without the window";
        }
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(row.err_has), std::string::npos) << r.err;
        EXPECT_TRUE(r.err.starts_with("quarnel: ")) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(dir / "quarnel.INI"));
}

// make writes whatever lies at the profile path for one case, and err_has is a piece of the
// message expected for it.
struct ProfileCase {
    const char* name;
    std::function<void(const fs::path& profile)> make;
    const char* err_has;
    // Only root can give a file away, and only root refuses a profile that another user
    // could have changed.
    bool needs_root = false;
};

// The uid the root cases hand files to; the expected message names it as nobody.
constexpr uid_t kOtherUser = 65534;
// A profile that would be accepted, so the root cases can fail only on ownership or mode, and the
// size case only on size.
const std::string kUsableProfile = "[FileNames]\nOrigSave=ORIGIN.TXT\nConfName=ORIGL.CFG\n";

TEST(CommandErrors, UnusableProfileExitsTwoAndCreatesNothing) {
    // The cases cover paths that are no regular file (nothing there, a broken link, a folder, a
    // FIFO, a device through a link), contents without a [FileNames] section, a size over 1 MiB,
    // and, as root, files or links that another user could change.
    const ProfileCase cases[] = {
        {"missing", [](const fs::path&) {}, "does not exist"},
        {"dangling_link", [](const fs::path& p) { fs::create_symlink("gone.INI", p); },
         "does not exist"},
        {"directory", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file"},
        // A FIFO with no writer would block a reader that opened it.
        {"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "not a regular file"},
        {"empty", [](const fs::path& p) { WriteFile(p, ""); }, "no [FileNames] section"},
        {"garbage",
         [](const fs::path& p) {
             // The length 8 is given so the NUL bytes inside the literal are written too.
             WriteFile(p, std::string("\x7F"
                                      "ELF\x02\x01\0\0",
                                      8));
         },
         "no [FileNames] section"},
        {"only_pauses", [](const fs::path& p) { WriteFile(p, "[PRIOR]\nMain=0\nQuarn=0\n"); },
         "no [FileNames] section"},
        {"section_misspelt", [](const fs::path& p) { WriteFile(p, "[Filenames]\nOrigSave=X\n"); },
         "no [FileNames] section"},
        {"larger_than_1_MiB",
         [](const fs::path& p) { WriteFile(p, kUsableProfile + std::string(1 << 20, ';')); },
         "cannot be used: larger than 1 MiB"},
        {"owned_by_another_user",
         [](const fs::path& p) {
             WriteFile(p, kUsableProfile);
             ASSERT_EQ(chown(p.c_str(), kOtherUser, kOtherUser), 0);
         },
         "cannot be used: owned by nobody (uid 65534): as root", true},
        {"writable_by_the_group",
         [](const fs::path& p) {
             WriteFile(p, kUsableProfile);
             // Owned by root, but with kOtherUser's group and mode 0664, so that group may write
             // it.
             ASSERT_EQ(chown(p.c_str(), 0, kOtherUser), 0);
             ASSERT_EQ(chmod(p.c_str(), 0664), 0);
         },
         "cannot be used: writable by group or others (mode 0664): as root", true},
        {"through_a_link_of_another_user",
         [](const fs::path& p) {
             WriteFile(p.parent_path() / "real.INI", kUsableProfile);
             fs::create_symlink("real.INI", p);
             // lchown gives the link itself to the other user, while the file it names stays with
             // the user running the test.
             ASSERT_EQ(lchown(p.c_str(), kOtherUser, kOtherUser), 0);
         },
         "cannot be used: reached through the link ", true},
    };
    // Each profile is tried with harvest, dry run, a list and an add, so all four must check the
    // profile before doing anything.
    const std::vector<std::vector<std::string>> commands = {{"--harvest"},
                                                            {"--harvest", "--dry-run"},
                                                            {"exclusions", "list"},
                                                            {"bases", "add", "A.SQD"}};
    for (const ProfileCase& c : cases) {
        if (c.needs_root && geteuid() != 0) continue;  // as another user these are usable
        TempDir dir;
        const fs::path profile = dir / "typo.INI";
        c.make(profile);
        // The snapshot is taken after the profile is made, so the profile itself counts and must
        // stay as it is.
        const std::vector<std::string> before = Snapshot(dir.path());
        for (const std::vector<std::string>& command : commands) {
            SCOPED_TRACE(std::string(c.name) + ": " + command.front() + " " + command.back());
            std::vector<std::string> args = {"--profile", profile.string()};
            args.insert(args.end(), command.begin(), command.end());
            const ChildResult r = RunIn(dir.path(), args);
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
            // The message must name the profile path as it was given on the command line.
            EXPECT_NE(r.err.find(profile.string()), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(Snapshot(dir.path()), before) << "something was created or changed";
        }
    }
}

// The program copied into a folder of its own, so the place beside it is one the test owns.
class DefaultPlaces : public ::testing::Test {
protected:
    // The copy in bin makes bin/quarnel.INI the place beside the program. The program runs in
    // work, which holds a message base A.SQD with one Origin line and ORIGL.CFG listing that base.
    void SetUp() override {
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "home");
        fs::create_directories(dir_ / "work");
        fs::copy_file(QUARNEL_PROGRAM, dir_ / "bin" / "quarnel");
        fs::create_directory(dir_ / "work" / "msgbase");
        WriteFile(dir_ / "work" / "msgbase" / "A.SQD", " * Origin: Found Here (2:240/1)\r");
        WriteFile(dir_ / "work" / "ORIGL.CFG", "msgbase/A.SQD\r\n");
    }
    // HOME and XDG_CONFIG_HOME point into the test's folder. The config folder itself is not
    // created here, so each test decides what lies there.
    ChildResult Harvest() {
        return Harvest(
            {{"HOME", (dir_ / "home").string()}, {"XDG_CONFIG_HOME", (dir_ / "config").string()}});
    }
    ChildResult Harvest(std::vector<std::pair<std::string, std::string>> env,
                        std::vector<std::string> unset_env = {}) {
        ChildOptions options({(dir_ / "bin" / "quarnel").string(), "--harvest"}, dir_ / "work");
        options.env = std::move(env);
        options.unset_env = std::move(unset_env);
        return RunChild(options);
    }
    // QuarnelSysD points at the work folder with a trailing slash. Each test passes its own output
    // file name, so the file that appears shows which profile was read. All [PRIOR] values are 0.
    std::string Profile(const std::string& origin_file) const {
        return "[FileNames]\nQuarnelSysD=" + (dir_ / "work").string() +
               "/\nOrigSave=" + origin_file +
               "\nConfName=ORIGL.CFG\nExcludeName=ORIGIN.EXC\n[PRIOR]\nMain=0\nRead=0\n"
               "Quarn=0\nEvent=0\n";
    }
    TempDir dir_;
};

// The message must name both places searched, bin/quarnel.INI and config/quarnel/quarnel.INI, and
// both ways to make a profile. The snapshot shows that looking did not create the config folder.
TEST_F(DefaultPlaces, NoProfileSaysWhereItLookedAndHowToMakeOne) {
    const std::vector<std::string> before = Snapshot(dir_.path());
    const ChildResult r = Harvest();
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find((dir_ / "bin" / "quarnel.INI").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find((dir_ / "config" / "quarnel" / "quarnel.INI").string()), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("setup dialog"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("examples/quarnel.INI"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Snapshot(dir_.path()), before) << "the configuration folder was created";
}

// With only the config folder's profile, the harvest writes FROM_CONFIG.TXT, holding the origin
// line's name "Found Here" followed by CRLF. Once bin holds a profile too, BESIDE.TXT is written
// instead.
TEST_F(DefaultPlaces, ProfileIsTakenFromTheConfigFolderThenFromBesideTheProgram) {
    fs::create_directories(dir_ / "config" / "quarnel");
    WriteFile(dir_ / "config" / "quarnel" / "quarnel.INI", Profile("FROM_CONFIG.TXT"));
    ChildResult r = Harvest();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 neue Origins gequarnt\n");
    EXPECT_EQ(ReadFile(dir_ / "work" / "FROM_CONFIG.TXT"), "Found Here\r\n");

    // Beside the program comes first, as the window has it.
    WriteFile(dir_ / "bin" / "quarnel.INI", Profile("BESIDE.TXT"));
    r = Harvest();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir_ / "work" / "BESIDE.TXT"), "Found Here\r\n");
}

// A HOME that is no absolute path names no home: the configuration folder is the user's own
// from the user database, as for the semaphore folder, never one below the folder the
// program was started in.
TEST_F(DefaultPlaces, RelativeOrEmptyHomeIsNotTakenForTheConfigFolder) {
    // own_place comes from the user database entry. A real profile there would be used by the run,
    // so the test skips when one exists.
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const std::string own_place = std::string(user->pw_dir) + "/.config/quarnel/quarnel.INI";
    if (fs::exists(own_place)) GTEST_SKIP() << own_place << " exists on this machine";
    // Decoys: HOME=home would resolve against the working folder to work/home/.config, and an
    // empty HOME to work/.config.
    fs::create_directories(dir_ / "work" / "home" / ".config" / "quarnel");
    WriteFile(dir_ / "work" / "home" / ".config" / "quarnel" / "quarnel.INI",
              Profile("RELATIVE_HOME.TXT"));
    fs::create_directories(dir_ / "work" / ".config" / "quarnel");
    WriteFile(dir_ / "work" / ".config" / "quarnel" / "quarnel.INI", Profile("EMPTY_HOME.TXT"));
    for (const char* home : {"home", ""}) {
        SCOPED_TRACE(std::string("HOME=") + home);
        // XDG_CONFIG_HOME is removed, so only HOME could steer the search. Status 2 and own_place
        // in the message show that neither decoy was taken.
        const ChildResult r = Harvest({{"HOME", home}}, {"XDG_CONFIG_HOME"});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(own_place), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(dir_ / "work" / "RELATIVE_HOME.TXT"));
    EXPECT_FALSE(fs::exists(dir_ / "work" / "EMPTY_HOME.TXT"));
}

}  // namespace
}  // namespace quarnel
