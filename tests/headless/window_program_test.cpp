#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "child_process.h"
#include "test_support.h"

namespace quarnel {
namespace {

// A cron job's harvest must not pay for the window's libraries: the dynamic loader lists
// what the program would load (LD_TRACE_LOADED_OBJECTS, as ldd asks it), and Qt is not
// among it.
TEST(WindowProgram, CommandsLoadNoWindowLibraries) {
    test::ChildOptions options({QUARNEL_PROGRAM, "--version"});
    options.env.push_back({"LD_TRACE_LOADED_OBJECTS", "1"});
    const test::ChildResult r = test::RunChild(options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("libQt"), std::string::npos) << r.out;
}

// Without a command the program becomes the window program, which tells that there is no
// display (the text is the window's own); a build without the window says so itself.
TEST(WindowProgram, NoCommandHandsOverToTheWindowProgram) {
    test::ChildOptions options({QUARNEL_PROGRAM});
    options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    const test::ChildResult r = test::RunChild(options);
    EXPECT_EQ(r.status, 2);
#if defined(QUARNEL_HAS_WINDOW)
    EXPECT_EQ(r.err,
              "quarnel: keine grafische Anzeige gefunden; 'quarnel --harvest' quarnt ohne "
              "Fenster\n");
#else
    EXPECT_EQ(r.err, "quarnel: dieses Programm hat kein Fenster; --harvest verwenden\n");
#endif
}

// A copy of the program without the window program beside it, or installed where it
// looks, says what is missing and still runs every command.
TEST(WindowProgram, MissingWindowProgramIsReported) {
    test::TempDir dir;
    const std::filesystem::path copy = dir / "quarnel";
    std::filesystem::copy_file(QUARNEL_PROGRAM, copy);
    test::ChildOptions options({copy.string()});
    options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    const test::ChildResult r = test::RunChild(options);
    EXPECT_EQ(r.status, 2);
#if defined(QUARNEL_HAS_WINDOW)
    EXPECT_EQ(r.err,
              "quarnel: das Fensterprogramm (quarnel-window) ist nicht installiert; --harvest "
              "quarnt ohne Fenster\n");
#endif
    const test::ChildResult version =
        test::RunChild(test::ChildOptions({copy.string(), "--version"}));
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.rfind("quarnel ", 0), 0u) << version.out;
}

}  // namespace
}  // namespace quarnel
