// A reason stays the same in every language until a text shows it: our own texts through the
// catalogue, the system's errno texts from the catalogue's table or, beyond it, from the
// system in a locale of the language where one is installed.
#include "platform/file_error.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "child_actions.h"
#include "test_support.h"

namespace quarnel::platform {
namespace {

std::string CText(int error) {
    const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    std::string text = strerror_l(error, c);
    freelocale(c);
    return text;
}

TEST(Reason, EnglishIsTheSameInEveryLanguageAndShownFollowsIt) {
    struct Case {
        const char* name;
        Reason reason;
        const char* english;
        const char* german;
    };
    const Case kCases[] = {
        {"own", kNotRegularFile, "not a regular file", "keine reguläre Datei"},
        {"own_with_value", Reason(kOtherUsersFolder, {{"uid", "1000"}}),
         "belongs to another user (1000)", "gehört einem anderen Benutzer (1000)"},
        {"system_in_the_table", Reason::System(EACCES), "Permission denied", "Keine Berechtigung"},
        {"nested", Reason(kLockFile, {{"file", "sem-X"}}, Reason::System(ELOOP)),
         "lock file sem-X: Too many levels of symbolic links",
         "Sperrdatei sem-X: Zu viele Ebenen symbolischer Verknüpfungen"},
        // A value is never looked up: a file name that reads like an entry stays as it is.
        {"value_not_translated",
         Reason(kLockFile, {{"file", "not a regular file"}}, kNotRegularFile),
         "lock file not a regular file: not a regular file",
         "Sperrdatei not a regular file: keine reguläre Datei"},
        {"verbatim", Reason::Verbatim("not a regular file"), "not a regular file",
         "not a regular file"},
        {"none", Reason(), "", ""},
    };
    for (const Case& c : kCases) {
        for (const Language language : {Language::kEnglish, Language::kGerman}) {
            UseLanguage(language);
            EXPECT_EQ(c.reason.English(), c.english) << c.name;
            EXPECT_EQ(c.reason.Shown(), language == Language::kGerman ? c.german : c.english)
                << c.name;
        }
        EXPECT_EQ(c.reason.In(Language::kGerman), c.german) << c.name;
    }
    UseLanguage(LanguageFromEnvironment());
    EXPECT_EQ(Reason::System(ENOENT).error(), ENOENT);
    EXPECT_EQ(Reason(kNotRegularFile).error(), 0);
    EXPECT_NE(Reason::System(ENOENT), Reason::System(ENOTDIR));
    EXPECT_NE(Reason(kLockFile, {{"file", "a"}}, Reason::System(EIO)),
              Reason(kLockFile, {{"file", "a"}}, Reason::System(EBUSY)));
}

// The table's keys are the system's English, so English lines say what the system says, and
// every entry has its own German text.
TEST(Reason, TheErrnoTableHoldsTheSystemsEnglishAndAGermanTextForEach) {
    std::set<std::string> german;
    for (const SystemText& entry : SystemTexts()) {
        EXPECT_EQ(CText(entry.error), entry.english.id) << entry.error;
        EXPECT_EQ(Reason::System(entry.error).English(), entry.english.id);
        const std::string text = Reason::System(entry.error).In(Language::kGerman);
        EXPECT_NE(text, entry.english.id) << "no German for " << entry.english.id;
        EXPECT_TRUE(german.insert(text).second) << "twice: " << text;
    }
    for (const int error :
         {ENOENT, EACCES, EPERM, EISDIR, ENOTDIR, ENOSPC, EDQUOT, EFBIG, EMFILE, ENFILE, ELOOP,
          ENAMETOOLONG, EROFS, EEXIST, EBUSY, EIO, ETXTBSY, EAGAIN}) {
        EXPECT_NE(Reason::System(error).In(Language::kGerman), CText(error)) << error;
    }
}

bool GermanLocaleInstalled() {
    const locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t{});
    if (german == locale_t{}) return false;
    freelocale(german);
    return true;
}

// An errno value beyond the table: the system's own German where a German locale is
// installed, else its English, never an empty or a mixed text. The child makes one with
// localedef and finds it through LOCPATH, as an installed one would be found.
TEST(Reason, AnotherErrnoIsTheSystemsTextInAnInstalledLocaleElseEnglish) {
    const std::string english = CText(ENOEXEC);
    const test::ChildResult plain =
        test::RunChild(test::ChildAction("system-text " + std::to_string(ENOEXEC)));
    if (GermanLocaleInstalled()) {
        EXPECT_NE(plain.out, english + "\n" + english + "\n");
    } else {
        EXPECT_EQ(plain.out, english + "\n" + english + "\n") << "no German locale here";
    }

    struct stat st {};
    if (stat("/usr/share/i18n/locales/de_DE", &st) != 0 ||
        stat("/usr/share/locale/de/LC_MESSAGES/libc.mo", &st) != 0) {
        GTEST_SKIP() << "no locale sources or no German texts of the C library to make one";
    }
    test::TempDir dir;
    const std::string make =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef could not make de_DE.UTF-8";
    const test::ChildResult installed = test::RunChild(test::ChildAction(
        "system-text " + std::to_string(ENOEXEC), {{"LOCPATH", dir.path().string()}}));
    const std::string::size_type end = installed.out.find('\n');
    ASSERT_NE(end, std::string::npos) << installed.out << installed.err;
    const std::string german = installed.out.substr(0, end);
    EXPECT_NE(german, english);
    EXPECT_FALSE(german.empty());
    EXPECT_EQ(installed.out.substr(end + 1), english + "\n") << "English stays English";
    // The table's texts do not depend on the locale.
    EXPECT_EQ(Reason::System(ENOENT).In(Language::kGerman),
              "Datei oder Verzeichnis nicht gefunden");
}

}  // namespace
}  // namespace quarnel::platform
