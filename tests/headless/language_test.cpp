// One language per line: every line the commands print, the status lines, the warnings and
// errors with the system's reasons in them, the prefixes and the usage, is in the language the
// environment asks for, whether or not that locale is installed. The objects of --json differ
// by their texts alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_lines.h"
#include "child_process.h"
#include "test_support.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ChildOptions;
using test::ChildResult;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Pairs a locale name with the language whose catalogue its output must match; "C" counts as
// English, so the fallback locale is held to English texts too.
struct Locale {
    const char* name;
    Language language;
};
// Every row runs once per entry here, so each row is checked three times: twice for English and
// once for German.
const Locale kLocales[] = {
    {"en_US.UTF-8", Language::kEnglish},
    {"C", Language::kEnglish},
    {"de_DE.UTF-8", Language::kGerman},
};

// One scenario: arrange changes a fresh copy of the examples before the run, args follow the
// profile options, and status is the exit code the run must give.
struct Row {
    const char* name;
    std::function<void(const fs::path& dir)> arrange;
    std::vector<std::string> args;
    int status;
    bool other_user = false;      // run as a user who may not read the origin file
    bool own_semaphores = false;  // the semaphores' folder is the folder's "sem"
};

// Reads the whole file and writes it back with the line and a CR LF added, matching the CR LF
// lines of the example files.
void AppendLine(const fs::path& file, const std::string& line) {
    WriteFile(file, ReadFile(file) + line + "\r\n");
}

const Row kRows[] = {
    {"missing_base_with_status_lines",
     [](const fs::path& dir) { AppendLine(dir / "ORIGL.CFG", "msgbase/GONE.SQD"); },
     {"--harvest", "--no-pause", "--verbose"},
     0},
    {"dry_run_with_merged_lines",
     [](const fs::path& dir) {
         // The first stored line, cut at its CR; if the file had no CR, find gives npos and substr
         // keeps the whole text. Appending it makes the origin file hold that line twice.
         const std::string stored = ReadFile(dir / "ORIGIN.TXT");
         AppendLine(dir / "ORIGIN.TXT", stored.substr(0, stored.find('\r')));
     },
     {"--harvest", "--no-pause", "--dry-run"},
     0},
    {"origin_file_is_a_folder",
     [](const fs::path& dir) {
         // A folder under the origin file's name makes the open or read fail, while the name still
         // exists.
         fs::remove(dir / "ORIGIN.TXT");
         fs::create_directory(dir / "ORIGIN.TXT");
     },
     {"--harvest", "--no-pause", "--verbose"},
     1},
    {"origin_file_the_user_may_not_read",
     [](const fs::path& dir) {
         // The folder gets 0777 and the file gets mode 0, so the run as another user finds the
         // file but may not read it.
         ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
         ASSERT_EQ(chmod((dir / "ORIGIN.TXT").c_str(), 0), 0);
     },
     {"--harvest", "--no-pause", "--verbose"},
     1,
     true},
    {"semaphore_folder_unusable",
     [](const fs::path& dir) { fs::create_directories(dir / "sem" / "sem-QUARNEL-READ_ORIGINS"); },
     {"--harvest", "--no-pause"},
     1,
     false,
     true},
    {"bad_exclusion_file",
     [](const fs::path& dir) { WriteFile(dir / "ORIGIN.EXC", std::string("\x08\x00", 2)); },
     {"--harvest", "--no-pause", "--verbose"},
     1},
    {"refused_exclusion", [](const fs::path&) {}, {"exclusions", "add", ""}, 1},
    {"refused_base", [](const fs::path&) {}, {"bases", "add", "ORIGIN.TXT"}, 1},
    {"list_that_cannot_be_read",
     [](const fs::path& dir) {
         // A folder takes the list's name, so the bases command cannot read its list.
         fs::remove(dir / "ORIGL.CFG");
         fs::create_directory(dir / "ORIGL.CFG");
     },
     {"bases", "remove", "msgbase/AREA0001.SQD"},
     1},
    {"usage_error", [](const fs::path&) {}, {"--harvets"}, 2},
    {"missing_profile", [](const fs::path&) {}, {"--profile", "gone.INI", "--harvest"}, 2},
};

// Splits on '\n' only: a CR stays at the end of a line, a final newline adds no empty line, and
// empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The program in dir, with the examples' profile unless args name one.
ChildResult RunIn(const fs::path& dir, const std::vector<std::string>& args, const char* locale,
                  bool other_user = false, bool own_semaphores = false) {
    // args must not be empty, since front() is read. The examples' profile is put before the
    // caller's args unless the caller names its own profile first.
    ChildOptions options({QUARNEL_PROGRAM}, dir);
    if (args.front() != "--profile") {
        options.args.insert(options.args.end(), {"--profile", "quarnel.INI"});
    }
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.other_user = other_user;
    // Points the semaphores into this run's own folder, so the row's arrange step can place a
    // folder inside it.
    if (own_semaphores) options.env.emplace_back("QUARNEL_SEM_DIR", (dir / "sem").string());
    PinLanguage(options, locale);
    return test::RunChild(options);
}

class OneLanguage : public testing::Test {
protected:
    // Each test starts from its own copy of the examples, so harvests and changes never touch the
    // source tree.
    void SetUp() override {
        fs::copy(fs::path(QUARNEL_SOURCE_DIR) / "examples", dir_.path(),
                 fs::copy_options::recursive);
    }
    ChildResult Run(const std::vector<std::string>& args, const char* locale) const {
        return RunIn(dir_.path(), args, locale);
    }

    TempDir dir_;
};

TEST_F(OneLanguage, EveryLineIsInTheLanguageOfTheEnvironment) {
    const test::CatalogueLines only_english(Language::kEnglish);
    const test::CatalogueLines only_german(Language::kGerman);
    // Guards against empty or near-empty catalogues, which would let the checks below pass without
    // testing anything.
    ASSERT_GT(only_english.size(), 100u);
    ASSERT_GT(only_german.size(), 100u);
    for (const Row& row : kRows) {
        // Rows that need a second user are skipped when OtherUserUnavailable gives a reason.
        if (row.other_user && !test::OtherUserUnavailable().empty()) continue;
        for (const Locale& locale : kLocales) {
            SCOPED_TRACE(std::string(row.name) + " in " + locale.name);
            TempDir dir;
            // A fresh copy per row and locale, so one run's harvest or arrange step never changes
            // what the next run sees.
            fs::copy(dir_.path(), dir.path(), fs::copy_options::recursive);
            row.arrange(dir.path());
            const ChildResult r =
                RunIn(dir.path(), row.args, locale.name, row.other_user, row.own_semaphores);
            EXPECT_EQ(r.status, row.status) << r.err;

            const bool german = locale.language == Language::kGerman;
            const test::CatalogueLines& own = german ? only_german : only_english;
            const test::CatalogueLines& foreign = german ? only_english : only_german;
            int own_lines = 0;
            for (std::string line : Lines(r.err + r.out)) {
                // The texts a dry run lists are the origin file's data.
                if (line.starts_with("+ ") || line.starts_with("- ")) continue;
                // The program's name and a status line's number read alike in every language.
                if (line.starts_with("quarnel: ")) line.erase(0, 9);
                // Drops a bracketed one-character prefix: in "[3] Reading", the "] " is found at
                // index 2, and erasing 4 characters leaves "Reading".
                if (line.starts_with("[") && line.find("] ") == 2) line.erase(0, 4);
                // Any catalogue text of the other language in a line fails the test; an empty
                // result means none was found.
                const std::string found = foreign.FoundIn(line);
                EXPECT_EQ(found, "") << "in the line: " << line;
                if (!own.FoundIn(line).empty()) ++own_lines;
            }
            // At least one line must come from this language's catalogue, so a run that printed
            // nothing checkable fails.
            EXPECT_GE(own_lines, 1) << r.err << r.out;
        }
    }
}

// The examples, whole: a count and an error in English and in German, where no German
// locale need be installed.
TEST_F(OneLanguage, CountAndErrorReadAsTheLanguageSays) {
    // The last line of standard output is the harvest's count of new origins.
    const ChildResult english = Run({"--harvest", "--no-pause"}, "en_US.UTF-8");
    EXPECT_EQ(Lines(english.out).back(), "9 new origins harvested");
    // The harvest above wrote ORIGIN.TXT, so the source's copy is restored; otherwise the German
    // run would have nothing new to count.
    WriteFile(dir_ / "ORIGIN.TXT",
              ReadFile(fs::path(QUARNEL_SOURCE_DIR) / "examples" / "ORIGIN.TXT"));
    const ChildResult german = Run({"--harvest", "--no-pause"}, "de_DE.UTF-8");
    EXPECT_EQ(Lines(german.out).back(), "9 neue Origins gequarnt");

    const std::string exclusions = (dir_ / "ORIGIN.EXC").string();
    const std::string origin_file = (dir_ / "ORIGIN.TXT").string();
    // Two bytes, too short for the 8-byte header, so a harvest stops with an error and keeps the
    // origin file.
    WriteFile(exclusions, std::string("\x08\x00", 2));
    // The "C" locale must give the same English wording as en_US.
    EXPECT_EQ(Run({"--harvest", "--no-pause"}, "C").err,
              "quarnel: the origin file " + origin_file +
                  " was not replaced: Malformed exclusion file " + exclusions +
                  ": only 2 bytes, the header needs 8, origin file not saved\n");
    EXPECT_EQ(Run({"--harvest", "--no-pause"}, "de_DE.UTF-8").err,
              "quarnel: die Origin Datei " + origin_file +
                  " wurde nicht ersetzt: Fehlerhafte Exclude Datei " + exclusions +
                  ": nur 2 Bytes, der Kopf braucht 8, Origin Datei nicht gespeichert\n");
    // A folder listed as a base only brings a note on standard error; the exit status is not
    // checked here.
    EXPECT_EQ(Run({"bases", "add", "msgbase"}, "de_DE.UTF-8").err,
              "quarnel: Hinweis: " + (dir_ / "msgbase").string() +
                  " ist keine reguläre Datei; ein Quarn Vorgang kann sie nicht lesen\n");
    EXPECT_EQ(Run({"--harvets"}, "de_DE.UTF-8").err,
              "quarnel: unbekannte Option '--harvets'. Hilfe: 'quarnel --help'.\n");
}

// --json: one object in every language, the same but for the texts; the reasons stay the
// system's and our English, for scripts.
TEST_F(OneLanguage, JsonDiffersByItsTextsAlone) {
    // A listed base that does not exist gives the one warning, and the two-byte exclusion file
    // gives the error, so both parts of the object are filled.
    AppendLine(dir_ / "ORIGL.CFG", "msgbase/GONE.SQD");
    WriteFile(dir_ / "ORIGIN.EXC", std::string("\x08\x00", 2));
    json objects[2];
    const char* locales[] = {"en_US.UTF-8", "de_DE.UTF-8"};
    for (int i = 0; i < 2; ++i) {
        const ChildResult r = Run({"--harvest", "--no-pause", "--json"}, locales[i]);
        EXPECT_EQ(r.status, 1) << r.err;
        // --json must print the whole result as a single line, which is then parsed as one object.
        ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
        objects[i] = json::parse(r.out);
    }
    ASSERT_EQ(objects[0]["warnings"].size(), 1u) << objects[0].dump(1);
    EXPECT_EQ(objects[0]["warnings"][0]["reason"], "No such file or directory");
    EXPECT_EQ(objects[0]["error"]["reason"], "only 2 bytes, the header needs 8");
    EXPECT_NE(objects[0]["error"]["text"], objects[1]["error"]["text"]);
    // The German text carries the system's reason in German, while the "reason" field above stays
    // in English.
    EXPECT_NE(objects[1]["warnings"][0]["text"].get<std::string>().find(
                  "Datei oder Verzeichnis nicht gefunden"),
              std::string::npos)
        << objects[1].dump(1);
    // With the texts removed, the two objects must match field for field, so nothing but the texts
    // may depend on the locale.
    for (json& object : objects) {
        object["error"].erase("text");
        object["warnings"][0].erase("text");
    }
    EXPECT_EQ(objects[1], objects[0]);
}

}  // namespace
}  // namespace quarnel
