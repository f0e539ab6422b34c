// The manual page and --help tell the same commands, options and exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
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

// The text of one section of the rendered page: from its heading (flush left, in capitals)
// to the next one.
std::string Section(const std::string& page, const std::string& heading) {
    const std::size_t start = page.find("\n" + heading + "\n");
    if (start == std::string::npos) return {};
    std::size_t end = start + heading.size() + 1;
    do {
        end = page.find('\n', end + 1);
    } while (end != std::string::npos && end + 1 < page.size() &&
             !(page[end + 1] >= 'A' && page[end + 1] <= 'Z'));
    return page.substr(start + 1, end == std::string::npos ? end : end - start);
}

// Every "--name" in a text.
std::set<std::string> Options(const std::string& text) {
    std::set<std::string> options;
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at)) {
        std::size_t end = at + 2;
        while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) {
            ++end;
        }
        if (end > at + 2 && text[at + 2] != '-') options.insert(text.substr(at, end - at));
        at = end;
    }
    return options;
}

// The values a section lists as the terms of its paragraphs ("       130, 143, 129").
std::set<std::string> Terms(const std::string& section) {
    std::set<std::string> terms;
    std::istringstream lines(section);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("       ") || line.size() < 8 || line[7] == ' ') continue;
        std::istringstream items(line.substr(7));
        for (std::string item; std::getline(items, item, ',');) {
            const std::size_t first = item.find_first_not_of(' ');
            if (first == std::string::npos) continue;
            terms.insert(item.substr(first, item.find(' ', first) - first));
        }
    }
    return terms;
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
    EXPECT_EQ(forms, 12);

    // The same options, and each exit status of --help explained.
    EXPECT_EQ(Options(synopsis + Section(page, "OPTIONS")), Options(help.out));
    const std::set<std::string> exit_statuses = Terms(Section(page, "EXIT STATUS"));
    for (const char* status : {"0", "1", "2", "130", "143"}) {
        EXPECT_NE(help.out.find(status), std::string::npos) << status;
        EXPECT_TRUE(exit_statuses.contains(status)) << status << " is not explained in the manual";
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
