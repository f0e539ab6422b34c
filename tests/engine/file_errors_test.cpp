// The texts of what failed: each built once, whole, in the chosen language, from a file and a
// reason that stays the same in every language.
#include "engine/file_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace quarnel {
namespace {

class FileErrorTexts : public testing::Test {
protected:
    ~FileErrorTexts() override { UseLanguage(LanguageFromEnvironment()); }
};

TEST_F(FileErrorTexts, OneLanguagePerText) {
    struct Case {
        const char* name;
        StepError error;
        const char* english;
        const char* german;
    };
    const Case kCases[] = {
        {"system_reason",
         {FileStep::kReadMsgBase, {"/fido/a.sqd", Reason::System(ENOENT)}},
         "Error reading /fido/a.sqd: No such file or directory",
         "Fehler beim Lesen von /fido/a.sqd: Datei oder Verzeichnis nicht gefunden"},
        {"own_reason_with_values",
         {FileStep::kMalformedExclusionFile,
          {"ORIGIN.EXC", Reason(Msg("only {bytes} bytes, the header needs 8"), {{"bytes", "3"}})}},
         "Malformed exclusion file ORIGIN.EXC: only 3 bytes, the header needs 8",
         "Fehlerhafte Exclude Datei ORIGIN.EXC: nur 3 Bytes, der Kopf braucht 8"},
        {"nested_reason",
         {FileStep::kUseOriginFile,
          {"ORIGIN.TXT", Reason(platform::kLockFile, {{"file", ".ORIGIN.TXT.quarnel.lock"}},
                                Reason::System(EACCES))}},
         "Origin file ORIGIN.TXT not used, nothing saved: lock file .ORIGIN.TXT.quarnel.lock: "
         "Permission denied",
         "Origin Datei ORIGIN.TXT nicht verwendet, nichts gespeichert: Sperrdatei "
         ".ORIGIN.TXT.quarnel.lock: Keine Berechtigung"},
        // A value is put in as it is: a file name holding a placeholder stays a file name.
        {"value_not_refilled",
         {FileStep::kReadOriginFile, {"{reason}.TXT", platform::kNotRegularFile}},
         "Error reading the origin file {reason}.TXT: not a regular file",
         "Fehler beim Lesen der Origin Datei {reason}.TXT: keine reguläre Datei"},
        {"hard_links", *OtherNamesWarning(FileStep::kBaseListHardLinks, "ORIGL.CFG", 3),
         "Message-base list ORIGL.CFG replaced, but other names of the same file (hard links: "
         "2) still show the old content",
         "Message-Base Liste ORIGL.CFG ersetzt, doch andere Namen derselben Datei (harte "
         "Verweise: 2) zeigen weiter den alten Inhalt"},
    };
    for (const Case& c : kCases) {
        UseLanguage(Language::kEnglish);
        EXPECT_EQ(ErrorText(c.error), c.english) << c.name;
        UseLanguage(Language::kGerman);
        EXPECT_EQ(ErrorText(c.error), c.german) << c.name;
        // What --json keeps of it does not change with the language.
        UseLanguage(Language::kEnglish);
        const std::string english_reason = c.error.error.reason.English();
        UseLanguage(Language::kGerman);
        EXPECT_EQ(c.error.error.reason.English(), english_reason) << c.name;
    }
    EXPECT_FALSE(OtherNamesWarning(FileStep::kOriginFileHardLinks, "ORIGIN.TXT", 1));
}

TEST_F(FileErrorTexts, RunEndsAreWholeSentences) {
    const StepError list{FileStep::kReadMessageBaseList, {"ORIGL.CFG", Reason::System(EISDIR)}};
    UseLanguage(Language::kEnglish);
    EXPECT_EQ(NotSavedText(list),
              "Cannot read the message-base list ORIGL.CFG: Is a directory, origin file not saved");
    EXPECT_EQ(NoRunThreadText("ORIGIN.TXT"),
              "Origin file ORIGIN.TXT not used, nothing saved: run not started, the system gives "
              "no thread (a limit on threads or memory)");
    EXPECT_EQ(NewOriginsText(1), "1 new origin harvested");
    EXPECT_EQ(NewOriginsText(-2), "-2 new origins harvested");
    UseLanguage(Language::kGerman);
    EXPECT_EQ(NotSavedText(list),
              "Kann Message-Base Liste nicht lesen ORIGL.CFG: Ist ein Verzeichnis, Origin Datei "
              "nicht gespeichert");
    EXPECT_EQ(NewOriginsText(1), "1 neue Origins gequarnt");
}

}  // namespace
}  // namespace quarnel
