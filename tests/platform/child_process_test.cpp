// The shared child-process helper of the whole-process tests: what it promises those tests
// (another user, the environment, the folder, the pipes, the end of a child that hangs).
#include "child_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "test_environment.h"
#include "test_support.h"

namespace quarnel::test {
namespace {

using std::chrono::milliseconds;

TEST(ChildProcess, StartsWithTheGivenUserFolderEnvironmentAndInput) {
    if (const std::string why = OtherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    setenv("QUARNEL_TEST_INHERITED", "inherited", 1);
    setenv("QUARNEL_TEST_REMOVED", "still here", 1);
    ChildOptions options({"/bin/sh", "-c",
                          "id -u; id -G; pwd; echo \"$QUARNEL_TEST_INHERITED "
                          "$QUARNEL_TEST_SET ${QUARNEL_TEST_REMOVED-removed}\"; cat; "
                          "for v in QUARNEL_SEM_DIR XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_CACHE_HOME "
                          "XDG_STATE_HOME XDG_DATA_HOME HOME; do eval test -O \"\\$$v\" || "
                          "exit 9; done; echo own-folders"},
                         dir.path());
    options.env = {{"QUARNEL_TEST_SET", "set"}};
    options.unset_env = {"QUARNEL_TEST_REMOVED"};
    options.other_user = true;
    options.input = std::string(200000, 'i');  // more than a pipe holds
    const ChildResult r = RunChild(options);
    unsetenv("QUARNEL_TEST_INHERITED");
    unsetenv("QUARNEL_TEST_REMOVED");

    ASSERT_EQ(r.status, 0) << r.err;
    // As root the child is nobody, in no other group; otherwise this very user.
    const std::string expected =
        geteuid() == 0 ? "65534\n65534\n" : std::to_string(geteuid()) + "\n";
    EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
    EXPECT_NE(
        r.out.find(dir.path().string() + "\ninherited set removed\n" + std::string(200000, 'i')),
        std::string::npos)
        << r.out.substr(0, 300);
    EXPECT_TRUE(r.out.ends_with("own-folders\n")) << r.err;
}

// Whatever the shell that runs the tests exported, each test process has its own lock
// folder, home, XDG folders and language: a foreign lock folder would let tests that run side
// by side refuse each other's runs, another language would change
// the texts the tests compare.
TEST(TestEnvironment, EveryTestProcessHasItsOwnFoldersAndLanguage) {
    EXPECT_EQ(EnvironmentProblems(), "");
    if (std::getenv("QUARNEL_TEST_STARTED_BY_SHELL") != nullptr) return;  // the check below

    TempDir shell;
    ChildOptions options({SelfPath(), "--gtest_filter=TestEnvironment.*"});
    options.env = {{"QUARNEL_TEST_STARTED_BY_SHELL", "1"},
                   {"QUARNEL_SEM_DIR", (shell / "sem").string()},
                   {"HOME", (shell / "home").string()},
                   {"XDG_CONFIG_HOME", (shell / "config").string()},
                   {"XDG_CACHE_HOME", "relative"},
                   {"LANG", "fr_FR.UTF-8"},
                   {"LANGUAGE", "fr"},
                   {"LC_MESSAGES", "fr_FR.UTF-8"}};
    options.unset_env = {"XDG_RUNTIME_DIR", "LC_ALL", "XDG_DATA_HOME"};
    const ChildResult r = RunChild(options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 2 tests."), std::string::npos) << r.out;
}

TEST(TestEnvironment, ChildrenRunInTheTestLocaleUnlessALanguageIsPinned) {
    const std::string show = "echo \"$LANGUAGE $LC_ALL $LANG ${LC_MESSAGES-none}\"";
    EXPECT_EQ(RunChild(ChildOptions({"/bin/sh", "-c", show})).out,
              "de_DE de_DE.UTF-8 de_DE.UTF-8 none\n");
    ChildOptions english({"/bin/sh", "-c", show});
    english.env = {{"LC_ALL", "de_AT.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}};
    PinLanguage(english, "en_US.UTF-8");
    EXPECT_EQ(RunChild(english).out, "en_US en_US.UTF-8 en_US.UTF-8 none\n");
}

TEST(ChildProcess, ReportsExitStatusSignalAndStartFailure) {
    EXPECT_EQ(RunChild(ChildOptions({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"})).status,
              3);
    const ChildResult killed = RunChild(ChildOptions({"/bin/sh", "-c", "kill -TERM $$"}));
    EXPECT_EQ(killed.status, 128 + SIGTERM);
    EXPECT_NONFATAL_FAILURE(RunChild(ChildOptions({"/nonexistent/program"})),
                            "No such file or directory");

    // A child that closes its pipes and then hangs is ended at the timeout, and says so.
    EXPECT_NONFATAL_FAILURE(
        {
            const ChildResult hung =
                RunChild(ChildOptions({"/bin/sh", "-c", "exec >/dev/null 2>&1; sleep 30"}),
                         milliseconds(300));
            EXPECT_EQ(hung.status, 128 + SIGKILL);
        },
        "did not end within 300 ms");
}

TEST(ChildProcess, SignalsReachOnlyARunningChild) {
    ChildProcess child(ChildOptions({"/bin/sh", "-c", "echo ready; exec sleep 30"}));
    ASSERT_EQ(child.ReadOutLine(milliseconds(10000)), "ready");
    EXPECT_TRUE(child.running());
    EXPECT_TRUE(child.Signal(SIGTERM));
    EXPECT_EQ(child.Wait(), 128 + SIGTERM);
    EXPECT_FALSE(child.running());
    EXPECT_FALSE(child.Signal(SIGKILL)) << "collected: no signal goes anywhere";
}

// A reader that goes away: the child's next write meets a closed pipe.
TEST(ChildProcess, ClosedOutputPipeEndsAWriterBySigpipe) {
    ChildProcess child(ChildOptions({"/bin/sh", "-c", "echo first; exec yes"}));
    ASSERT_EQ(child.ReadOutLine(milliseconds(10000)), "first");
    child.CloseOut();
    EXPECT_EQ(child.Wait(milliseconds(10000)), 128 + SIGPIPE);
}

}  // namespace
}  // namespace quarnel::test
