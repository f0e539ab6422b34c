// The manual page and --help tell the same commands, options and exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "child_process.h"
#include "test_support.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

const fs::path kManPage = fs::path(QUARNEL_SOURCE_DIR) / "docs" / "quarnel.1";

// The page as a reader sees it, in plain ASCII, on lines long enough not to wrap; groff's
// warnings (-ww) go to *warnings.
std::string Render(const TempDir& dir, std::string* warnings) {
    const std::string command = "groff -man -Tascii -P-cbou -rLL=250n -ww '" + kManPage.string() +
                                "' >'" + (dir / "page.txt").string() + "' 2>'" +
                                (dir / "warnings.txt").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    *warnings = ReadFile(dir / "warnings.txt");
    return ReadFile(dir / "page.txt");
}

// The text of one section of the rendered page (its heading starts a line, in capitals).
std::string Section(const std::string& page, const std::string& heading) {
    const std::size_t start = page.find("\n" + heading + "\n");
    if (start == std::string::npos) return {};
    const std::regex next_heading("\n[A-Z][A-Z ]+\n");
    std::smatch match;
    const std::string rest = page.substr(start + heading.size() + 2);
    if (std::regex_search(rest, match, next_heading)) return rest.substr(0, match.position(0));
    return rest;
}

std::set<std::string> Options(const std::string& text) {
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it) {
        options.insert(it->str());
    }
    return options;
}

TEST(ManPage, IsCleanRoffAndAgreesWithHelp) {
    TempDir dir;
    std::string warnings;
    const std::string page = Render(dir, &warnings);
    EXPECT_EQ(warnings, "");
    ASSERT_NE(page.find("SYNOPSIS"), std::string::npos) << page.substr(0, 500);

    const test::ChildResult help = test::RunChild(test::ChildOptions({QUARNEL_PROGRAM, "--help"}));
    ASSERT_EQ(help.status, 0);

    // Every form of the usage is a line of the synopsis.
    const std::string synopsis = Section(page, "SYNOPSIS");
    std::istringstream usage(help.out.substr(0, help.out.find("\n\n")));
    int forms = 0;
    for (std::string line; std::getline(usage, line); ++forms) {
        line = line.substr(line.find("quarnel"));
        EXPECT_NE(synopsis.find("       " + line + "\n"), std::string::npos)
            << "not in the manual's synopsis: " << line;
    }
    EXPECT_EQ(forms, 9);

    // The same options, and each exit status of --help explained.
    EXPECT_EQ(Options(synopsis + Section(page, "OPTIONS")), Options(help.out));
    const std::string exit_status = Section(page, "EXIT STATUS");
    for (const char* status : {"0", "1", "2", "130", "143"}) {
        EXPECT_NE(help.out.find(status), std::string::npos) << status;
        EXPECT_NE(std::regex_search(exit_status, std::regex("\n       (.*, )?" +
                                                            std::string(status) + "(,|\\s)")),
                  false)
            << status << " is not explained in the manual";
    }
    // Every profile key the settings store reads is described.
    const std::string profile = Section(page, "PROFILE");
    for (const char* key : {"QuarnelSysD", "OrigSave", "ConfName", "ExcludeName", "PRI", "Main",
                            "Read", "Quarn", "Event"}) {
        EXPECT_NE(profile.find(key), std::string::npos) << key;
    }
}

}  // namespace
}  // namespace quarnel
