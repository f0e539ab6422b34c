/*
 * Tests the settings profile. OpenSettings names an INI file for the process, ReadSettings fills a
 * TSettingsRec from its [FileNames] and [PRIOR] sections or from defaults, WriteSettings changes
 * keys in the file, and CloseSettings lets the profile go. The open profile is process state, so
 * SettingsTest gives each test a fresh TempDir and closes the profile in TearDown, keeping it from
 * reaching the next test. Further tests cover FileNameRefusal, the profile path derived from the
 * executable, the default path under the configuration folder and the making of that folder on the
 * first write.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"

namespace quarnel {
namespace {

using test::FileSizeLimit;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The exact texts WriteSettings and OpenSettings return on failure; success is "".
constexpr char kWriteError[] = "Error during write.";
constexpr char kOpenError[] = "Cannot open ini-file.";

// Closes the process's profile however a test ends.
class SettingsTest : public testing::Test {
protected:
    void TearDown() override { CloseSettings(); }

    // Opens dir/name and expects success.
    void Open(const std::string& name = "quarnel.INI") {
        // SettingsPath must equal the absolute name as given, so no tidying is expected here.
        path_ = dir_ / name;
        ASSERT_EQ(OpenSettings(path_.string()), "");
        ASSERT_EQ(SettingsPath(), path_.string());
    }
    // Closing first and opening the same path again means a following read comes from the file as
    // it now stands.
    void Reopen() {
        CloseSettings();
        ASSERT_EQ(OpenSettings(path_.string()), "");
    }
    // The SysDir that ReadSettings reports when the profile names none: the profile's folder with
    // a trailing slash.
    std::string DirWithSlash() const { return dir_.path().string() + "/"; }

    TempDir dir_;
    std::filesystem::path path_;
};

// The record ReadSettings gives for keys that are absent. Only SysDir depends on the profile.
// DllDir is "" because it is never stored in the file.
TSettingsRec Defaults(const std::string& sys_dir) {
    TSettingsRec rec;
    rec.SysDir = sys_dir;
    rec.DllDir = "";
    rec.OrigSave = "ORIGIN.TXT";
    rec.ConfName = "ORIGL.CFG";
    rec.ExcludeName = "ORIGIN.EXC";
    rec.PRI = 3;
    rec.Main = 40;
    rec.Read = 40;
    rec.Quarn = 40;
    rec.Event = 100;
    return rec;
}

TEST_F(SettingsTest, NoProfileGivesTheDefaults) {
    Open();
    EXPECT_EQ(ReadSettings(), Defaults(DirWithSlash()));
    // A missing profile reads as the defaults and is not created by reading.
    EXPECT_FALSE(std::filesystem::exists(path_)) << "reading creates no file";
}

TEST_F(SettingsTest, EmptyProfileAndUnknownContentGiveTheDefaults) {
    // None of these counts: an empty file, blank lines, keys only in another section, and a key
    // before any section header.
    for (const char* content : {"", "\n\n", "; nothing\n[Other]\nPRI=1\n", "PRI=1\n[PRIOR]\n"}) {
        WriteFile(dir_ / "quarnel.INI", content);
        // Open is called in each round so the profile is read from the content just written.
        Open();
        EXPECT_EQ(ReadSettings(), Defaults(DirWithSlash())) << content;
    }
}

TEST_F(SettingsTest, NewProfileHoldsTheKeysInWritingOrder) {
    Open();
    TSettingsRec rec = Defaults("/srv/fido/");
    // DllDir is given a value to show that it is not written: the expected text has no key for it.
    rec.DllDir = "/not/stored";
    EXPECT_EQ(WriteSettings(rec), "");
    // Keys come in a fixed writing order, ConfName first, with one blank line between the two
    // sections.
    EXPECT_EQ(ReadFile(path_),
              "[FileNames]\n"
              "ConfName=ORIGL.CFG\n"
              "OrigSave=ORIGIN.TXT\n"
              "QuarnelSysD=/srv/fido/\n"
              "ExcludeName=ORIGIN.EXC\n"
              "\n"
              "[PRIOR]\n"
              "PRI=3\n"
              "Main=40\n"
              "Read=40\n"
              "Quarn=40\n"
              "Event=100\n");
}

TEST_F(SettingsTest, WrittenRecordReadsBackExceptDllDir) {
    // The four records probe values an INI line could mangle: backslashes, the separators ";",
    // ",", "#" and brackets, int32 extremes and 254-byte texts.
    TSettingsRec backslashes = Defaults("C:\\QUARNEL\\");
    backslashes.OrigSave = "C:\\QUARNEL\\ORIGIN.TXT";
    backslashes.ConfName = "ORIGL;OLD,CFG #1";
    backslashes.ExcludeName = "[ORIGIN].EXC";
    backslashes.PRI = 2;
    TSettingsRec extremes = Defaults("");
    extremes.OrigSave = "";
    extremes.PRI = std::numeric_limits<std::int32_t>::min();
    extremes.Main = std::numeric_limits<std::int32_t>::max();
    extremes.Read = -1;
    extremes.Quarn = 0;
    extremes.Event = 7;
    TSettingsRec long_texts = Defaults(std::string(254, 'd'));
    long_texts.OrigSave = std::string(254, 'o');
    long_texts.ConfName = "relative/dir/ORIGL.CFG";
    long_texts.ExcludeName = "/abs/ORIGIN.EXC";

    const struct {
        const char* name;
        TSettingsRec rec;
    } cases[] = {
        {"defaults", Defaults("/srv/fido/")},
        {"backslashes_and_separators", backslashes},
        {"extremes", extremes},
        {"long_texts", long_texts},
    };
    for (const auto& c : cases) {
        TSettingsRec written = c.rec;
        // Only the written copy carries a DllDir. Comparing the read with c.rec, whose DllDir is
        // "", passes only because DllDir is not stored.
        written.DllDir = "/some/dll/dir";
        Open();
        EXPECT_EQ(WriteSettings(written), "") << c.name;
        // WriteSettings leaves the caller's record as it was.
        EXPECT_EQ(written.DllDir, "/some/dll/dir");
        EXPECT_EQ(ReadSettings(), c.rec) << c.name;
        // The second read after Reopen shows that the values came from the file.
        Reopen();
        EXPECT_EQ(ReadSettings(), c.rec) << c.name << " after reopening";
    }
}

// Names are never cut: a cut one would name another file. A name too long to use is read
// whole and refused by FileNameRefusal, which the harvest and the dialog's OK both apply.
TEST_F(SettingsTest, NamesAreReadWholeAndLongOnesRefused) {
    // 300 bytes, longer than the 255 that FileNameRefusal allows.
    const std::string long_name(300, 'x');
    WriteFile(dir_ / "quarnel.INI", "[FileNames]\nConfName=" + long_name +
                                        "\nOrigSave=" + long_name + "\nQuarnelSysD=" + long_name +
                                        "\nExcludeName=" + long_name + "\n");
    Open();
    TSettingsRec expected = Defaults(long_name);
    expected.OrigSave = expected.ConfName = expected.ExcludeName = long_name;
    EXPECT_EQ(ReadSettings(), expected);
    // The refusal carries the length in parentheses and the whole name.
    EXPECT_EQ(FileNameRefusal(long_name), "Dateiname länger als 255 Bytes (300): " + long_name);
}

// Empty and inner-blank names are accepted. 255 bytes passes and 256 is refused. A leading or
// trailing blank, tab included, is refused.
TEST(FileNameRefusal, RefusesWhatCouldNotBeUsedOrReadBack) {
    const struct {
        std::string name;
        std::string refusal;
    } cases[] = {
        {"ORIGIN.TXT", ""},
        {"", ""},
        {"/srv/fido/my origins.txt", ""},
        {std::string(255, 'n'), ""},
        {std::string(256, 'n'), "Dateiname länger als 255 Bytes (256): " + std::string(256, 'n')},
        {"ORIGIN.TXT ", "Dateiname beginnt oder endet mit einem Leerzeichen: \"ORIGIN.TXT \""},
        {" ORIGIN.TXT", "Dateiname beginnt oder endet mit einem Leerzeichen: \" ORIGIN.TXT\""},
        {"ORIGIN.TXT\t", "Dateiname beginnt oder endet mit einem Leerzeichen: \"ORIGIN.TXT\t\""},
    };
    for (const auto& c : cases) EXPECT_EQ(FileNameRefusal(c.name), c.refusal) << c.name;
}

// A hand-edited "key = value " means the value; a name the program saves reads back byte for
// byte, because a name with blanks around it is refused rather than written.
TEST_F(SettingsTest, BlanksAroundNamesNeverChangeTheName) {
    // Blanks around "=" and a trailing blank and tab are dropped on reading, leaving
    // "/srv/ORIGIN.TXT".
    WriteFile(dir_ / "quarnel.INI", "[FileNames]\nOrigSave = /srv/ORIGIN.TXT \t\n");
    Open();
    EXPECT_EQ(ReadSettings().OrigSave, "/srv/ORIGIN.TXT");

    TSettingsRec rec = ReadSettings();
    rec.OrigSave = "/srv/ORIGIN.TXT ";
    // A name with a trailing blank cannot be read back whole, so WriteSettings refuses it.
    EXPECT_EQ(WriteSettings(rec), kWriteError);
    Reopen();
    EXPECT_EQ(ReadSettings().OrigSave, "/srv/ORIGIN.TXT");
    // The hand-edited line stays in the file byte for byte after the refused write.
    EXPECT_NE(ReadFile(path_).find("OrigSave = /srv/ORIGIN.TXT \t\n"), std::string::npos);
}

TEST_F(SettingsTest, StoredNumbersAreNotLimited) {
    // Main=-5 is taken as it is. "7 ms" reads as its leading 7 and "fast" as 0. 99999999999
    // exceeds int32 and reads as 2147483647.
    WriteFile(dir_ / "quarnel.INI",
              "[PRIOR]\nPRI=2\nMain=-5\nRead=7 ms\nQuarn=fast\nEvent=99999999999\n");
    Open();
    TSettingsRec expected = Defaults(DirWithSlash());
    expected.PRI = 2;
    expected.Main = -5;
    expected.Read = 7;
    expected.Quarn = 0;
    expected.Event = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(ReadSettings(), expected);
}

// Every line ends with eol, the last included: {"a","b"} with "\r\n" gives "a\r\nb\r\n".
std::string JoinLines(std::initializer_list<const char*> lines, const std::string& eol) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + eol;
    return text;
}

// A profile as a sysop leaves it.
std::string HandEdited(const std::string& eol) {
    // Comments with ";" and "#", blanks around "=", a value holding ";" and ",", an unknown key, a
    // second ConfName that loses to the first, and an OrigSave in a foreign section that must not
    // be read.
    return JoinLines(
        {
            "; Quarnel, edited by hand",
            "# paths as the old system had them",
            "",
            "[FileNames]",
            "QuarnelSysD = C:\\QUARNEL\\",
            "OrigSave=C:\\QUARNEL\\ORIGIN.TXT",
            "ConfName=list;old,new.CFG",
            "Comment=left alone; really",
            "ConfName=second one is ignored",
            "",
            "[Mailer]",
            "OrigSave=not ours",
            "",
            "; priority",
            "[PRIOR]",
            "PRI=2",
            "Event=250",
        },
        eol);
}

TEST_F(SettingsTest, WritingKeepsAHandEditedProfile) {
    // Run once with LF and once with CR LF; the written file must keep the ending it had.
    for (const char* eol_text : {"\n", "\r\n"}) {
        const std::string eol = eol_text;
        WriteFile(dir_ / "quarnel.INI", HandEdited(eol));
        Open();
        const TSettingsRec read = ReadSettings();
        TSettingsRec expected = Defaults("C:\\QUARNEL\\");
        expected.OrigSave = "C:\\QUARNEL\\ORIGIN.TXT";
        expected.ConfName = "list;old,new.CFG";
        expected.PRI = 2;
        expected.Event = 250;
        EXPECT_EQ(read, expected);

        // OrigSave exists in the file and is changed in place. Main is missing and is appended to
        // [PRIOR] together with the other absent keys.
        TSettingsRec changed = read;
        changed.OrigSave = "D:\\FIDO\\ORIGIN.TXT";
        changed.Main = 12;
        EXPECT_EQ(WriteSettings(changed), "");
        // Changed values in place, missing keys at the end of their section, all else as it was.
        EXPECT_EQ(ReadFile(path_), JoinLines(
                                       {
                                           "; Quarnel, edited by hand",
                                           "# paths as the old system had them",
                                           "",
                                           "[FileNames]",
                                           "QuarnelSysD = C:\\QUARNEL\\",
                                           "OrigSave=D:\\FIDO\\ORIGIN.TXT",
                                           "ConfName=list;old,new.CFG",
                                           "Comment=left alone; really",
                                           "ConfName=second one is ignored",
                                           "ExcludeName=ORIGIN.EXC",
                                           "",
                                           "[Mailer]",
                                           "OrigSave=not ours",
                                           "",
                                           "; priority",
                                           "[PRIOR]",
                                           "PRI=2",
                                           "Event=250",
                                           "Main=12",
                                           "Read=40",
                                           "Quarn=40",
                                       },
                                       eol))
            << (eol == "\n" ? "LF" : "CR LF");
        Reopen();
        EXPECT_EQ(ReadSettings(), changed);
        // Closed here because TearDown runs only once, after both rounds.
        CloseSettings();
    }
}

// How many message bases a run reads at once is set by hand: read, kept when the dialog
// writes, never added by it.
TEST_F(SettingsTest, ReadThreadsIsReadAndKeptButNeverWritten) {
    // A hand-set ReadThreads=2 must survive a write that changes another key.
    WriteFile(dir_ / "quarnel.INI", "[PRIOR]\nReadThreads=2\n");
    Open();
    TSettingsRec rec = ReadSettings();
    EXPECT_EQ(rec.ReadThreads, 2);
    rec.Main = 12;
    EXPECT_EQ(WriteSettings(rec), "");
    Reopen();
    EXPECT_EQ(ReadSettings().ReadThreads, 2);

    // A second profile in the same test, where ReadThreads is absent and reads as 0.
    Open("fresh.INI");
    EXPECT_EQ(ReadSettings().ReadThreads, 0);
    EXPECT_EQ(WriteSettings(ReadSettings()), "");
    // Writing a record with ReadThreads 0 adds no such key.
    EXPECT_EQ(ReadFile(path_).find("ReadThreads"), std::string::npos);
}

TEST_F(SettingsTest, FailedWriteLeavesTheProfileAsItWas) {
    WriteFile(dir_ / "quarnel.INI", HandEdited("\r\n"));
    Open();
    const TSettingsRec before = ReadSettings();
    TSettingsRec changed = before;
    changed.SysDir = "/elsewhere/";
    changed.Quarn = 1;
    {
        // While no_room lives, the process's file-size limit makes the write fail.
        FileSizeLimit no_room;
        EXPECT_EQ(WriteSettings(changed), kWriteError);
    }
    // After the failed write the file holds exactly the old bytes, not a truncated one.
    EXPECT_EQ(ReadFile(path_), HandEdited("\r\n"));
    EXPECT_EQ(ReadSettings(), before);
}

TEST_F(SettingsTest, RefusedValueStopsTheWritingAtItsKey) {
    WriteFile(dir_ / "quarnel.INI", HandEdited("\n"));
    Open();
    const TSettingsRec before = ReadSettings();
    TSettingsRec changed = before;
    changed.ConfName = "NEW.CFG";
    changed.OrigSave = "NEW.TXT";
    // ConfName and OrigSave come before QuarnelSysD in the writing order, while ExcludeName and
    // PRI come after it.
    changed.SysDir = "two\nlines";  // no INI line can hold it
    changed.ExcludeName = "NEW.EXC";
    changed.PRI = 5;
    // The write stops at the refused key whatever order the keys have in the file: in HandEdited,
    // QuarnelSysD is the first line of [FileNames].
    EXPECT_EQ(WriteSettings(changed), kWriteError);

    // Written before the refused key, kept after it.
    TSettingsRec expected = before;
    expected.ConfName = "NEW.CFG";
    expected.OrigSave = "NEW.TXT";
    EXPECT_EQ(ReadSettings(), expected);
    Reopen();
    EXPECT_EQ(ReadSettings(), expected);
}

TEST_F(SettingsTest, UnusableProfilePath) {
    // A folder named like a profile cannot be opened: no path is set, writing fails, and reading
    // gives Defaults("") because there is no profile folder.
    std::filesystem::create_directory(dir_ / "dir.INI");
    EXPECT_EQ(OpenSettings((dir_ / "dir.INI").string()), kOpenError);
    EXPECT_EQ(SettingsPath(), "");
    EXPECT_EQ(WriteSettings(Defaults("")), kWriteError);
    EXPECT_EQ(ReadSettings(), Defaults(""));

    // Below a regular file nothing exists to read and nothing can be written.
    WriteFile(dir_ / "file", "x");
    // A name below a regular file is accepted on opening. Reading gives the defaults with that
    // file's path as SysDir, and writing fails without touching the file.
    Open("file/quarnel.INI");
    EXPECT_EQ(ReadSettings(), Defaults((dir_ / "file").string() + "/"));
    EXPECT_EQ(WriteSettings(Defaults("/x/")), kWriteError);
    EXPECT_EQ(ReadFile(dir_ / "file"), "x");
}

// The window shows the text of a profile refused for its size (or, as root, its owner) in
// its error box and starts from the defaults, as for any profile that cannot be opened.
TEST_F(SettingsTest, OversizedProfileIsRefusedWithItsReasonAndDefaultsServe) {
    const std::string path = (dir_ / "big.INI").string();
    // 1 << 20 is 1048576 bytes of ';' on top of the header, which is more than 1 MiB.
    WriteFile(path, "[FileNames]\nOrigSave=/srv/ORIGIN.TXT\n" + std::string(1 << 20, ';'));
    platform::FileError why;
    const std::string error = OpenSettings(path, &why);
    // The error text is the open error, a newline, the path, ": " and the reason as shown in the
    // test language.
    EXPECT_EQ(error, std::string(kOpenError) + "\n" + path + ": " + why.reason.Shown());
    // The English form is checked because the shown text is in the German test language.
    EXPECT_TRUE(why.reason.English().starts_with("larger than 1 MiB")) << why.reason;
    EXPECT_EQ(SettingsPath(), "");
    EXPECT_EQ(ReadSettings(), Defaults(""));
}

TEST_F(SettingsTest, RelativeProfilePathIsMadeAbsolute) {
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::create_directory(dir_ / "sub");
    // Every result is taken while the process sits in sub, and the folder is restored before any
    // check.
    std::filesystem::current_path(dir_ / "sub");
    const std::string result = OpenSettings("../q.INI");
    const std::string path = SettingsPath();
    const TSettingsRec rec = ReadSettings();
    std::filesystem::current_path(cwd);

    EXPECT_EQ(result, "");
    // Here ".." follows a real folder and is resolved away, giving dir/q.INI. Compare the link
    // case below, where it is kept.
    EXPECT_EQ(path, (dir_ / "q.INI").string());
    EXPECT_EQ(rec, Defaults(DirWithSlash()));
}

// "link/../q.INI" is the q.INI beside the link's target, as the system opens it: a name
// tidied by its text would read (and the dialog write) the q.INI beside the link.
TEST_F(SettingsTest, ProfileThroughALinkAndItsParentIsTheFileTheSystemOpens) {
    namespace fs = std::filesystem;
    fs::create_directories(dir_ / "real" / "sub");
    fs::create_directory_symlink("real/sub", dir_ / "link");
    WriteFile(dir_ / "real" / "q.INI", "[FileNames]\nOrigSave=/srv/MEANT.TXT\n");
    // Two profiles with different OrigSave values show which of them was read.
    WriteFile(dir_ / "q.INI", "[FileNames]\nOrigSave=/srv/WRONG.TXT\n");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_.path());
    const std::string result = OpenSettings("link/../q.INI");
    const std::string path = SettingsPath();
    const TSettingsRec rec = ReadSettings();
    fs::current_path(cwd);

    EXPECT_EQ(result, "");
    // The path keeps "link/.." as given, so it still names the file the system opens.
    EXPECT_EQ(path, (dir_ / "link/../q.INI").string());
    EXPECT_EQ(rec.OrigSave, "/srv/MEANT.TXT");
}

// Only a dot in the file name counts: the last one and what follows it are replaced by ".INI". A
// dot in a folder or at the start of the name is kept, and a trailing dot gives way to ".INI".
TEST(SettingsPaths, ProfileNameReplacesTheExtension) {
    const struct {
        const char* executable;
        const char* profile;
    } cases[] = {
        {"/usr/local/bin/quarnel", "/usr/local/bin/quarnel.INI"},
        {"/opt/q/quarnel.exe", "/opt/q/quarnel.INI"},
        {"/opt/q/quarnel.v2.bin", "/opt/q/quarnel.v2.INI"},
        {"/opt/q.1/quarnel", "/opt/q.1/quarnel.INI"},
        {"/opt/q/.quarnel", "/opt/q/.quarnel.INI"},
        {"quarnel", "quarnel.INI"},
        {"quarnel.", "quarnel.INI"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProfilePathForExecutable(c.executable), c.profile) << c.executable;
    }
}

// Every name below dir, links not followed.
std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    // Without follow_directory_symlink, the iterator lists links themselves and does not enter
    // them.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

// With no profile anywhere, the new one goes to the user's configuration folder, never
// beside the program; looking creates nothing. A profile (or a link) already in a place is
// the one, as the commands without a window take it.
TEST(SettingsPaths, NewDefaultProfileGoesToTheConfigFolder) {
    // beside is the profile next to this test binary. If one exists it would be the profile taken,
    // so the cases cannot run.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path beside = ProfilePathForExecutable(executable.string());
    if (std::filesystem::exists(std::filesystem::symlink_status(beside))) {
        GTEST_SKIP() << beside << " exists";
    }
    const struct {
        const char* name;
        bool xdg_set;
        const char* existing;  // in the configuration folder: "", "file" or "link"
    } cases[] = {
        {"xdg_config_home", true, ""},
        {"home_config", false, ""},
        {"profile_there", true, "file"},
        {"dangling_link_there", false, "link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        // The configuration folder is XDG_CONFIG_HOME when set, otherwise HOME/.config.
        const std::filesystem::path config = c.xdg_set ? home / "xdg" : home / ".config";
        setenv("HOME", home.path().c_str(), 1);
        if (c.xdg_set) {
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        const std::filesystem::path place = config / "quarnel" / "quarnel.INI";
        // For "file" and "link" the folder is made first. A link to the missing nowhere.INI still
        // counts as a profile in place.
        if (*c.existing != '\0') std::filesystem::create_directories(place.parent_path());
        if (std::string(c.existing) == "file") WriteFile(place, "[FileNames]\n");
        if (std::string(c.existing) == "link")
            std::filesystem::create_symlink(home / "nowhere.INI", place);
        // The listing taken before is compared after the call, to show DefaultProfilePath creates
        // nothing.
        const auto before = Names(home.path());

        EXPECT_EQ(DefaultProfilePath(), place.string());
        EXPECT_EQ(Names(home.path()), before);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(beside)));
    }
}

// The first write of a new profile in the configuration folder makes the folder, for this
// user alone; a profile named in a folder that does not exist is refused with the reason, and
// its folder is not made.
TEST(SettingsPaths, FirstWriteMakesOnlyTheConfigFolder) {
    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    // With no argument OpenSettings takes the default path, here below HOME/.config because
    // XDG_CONFIG_HOME is unset.
    ASSERT_EQ(OpenSettings(), "");
    const std::filesystem::path place = home / ".config" / "quarnel" / "quarnel.INI";
    ASSERT_EQ(SettingsPath(), place.string());
    EXPECT_FALSE(SettingsFileExists());
    EXPECT_FALSE(std::filesystem::exists(home / ".config"));
    // nullopt means the default profile's folder was made or needed no making. Neither .config
    // existed before this call.
    EXPECT_EQ(MakeProfileFolder(), std::nullopt);
    EXPECT_EQ(CheckSettingsWritable(), "");
    EXPECT_EQ(WriteSettings(ReadSettings()), "");
    EXPECT_TRUE(SettingsFileExists());
    for (const std::filesystem::path& folder : {home / ".config", home / ".config" / "quarnel"}) {
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
        // Both the configuration folder and its quarnel folder are for this user alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    CloseSettings();

    const std::filesystem::path named = home / "elsewhere" / "quarnel.INI";
    ASSERT_EQ(OpenSettings(named.string()), "");
    // For a profile named elsewhere, MakeProfileFolder makes nothing and still reports no error.
    EXPECT_EQ(MakeProfileFolder(), std::nullopt);  // not ours to make
    EXPECT_FALSE(std::filesystem::exists(named.parent_path()));
    // The missing folder is reported before writing, and the write then fails and creates no file.
    EXPECT_NE(CheckSettingsWritable(), "");
    EXPECT_EQ(WriteSettings(ReadSettings()), kWriteError);
    EXPECT_FALSE(SettingsFileExists());
    CloseSettings();
}

// A configuration folder that this user may not write (a read-only ~/.config): the folder that
// could not be made is told with the system's reason, which the missing folder alone would
// give as "No such file or directory".
TEST(SettingsPaths, ConfigFolderThatCannotBeMadeIsToldWithItsReason) {
    if (test::RerunAsOtherUser()) return;
    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    const std::filesystem::path config = home / ".config";
    ASSERT_TRUE(std::filesystem::create_directory(config));
    // With mode 0555 nobody but root can add an entry, so making .config/quarnel fails with
    // EACCES.
    ASSERT_EQ(chmod(config.c_str(), 0555), 0);
    ASSERT_EQ(OpenSettings(), "");
    const std::optional<platform::FileError> error = MakeProfileFolder();
    ASSERT_NE(error, std::nullopt);
    // The error names the folder that could not be made, with the system's reason for EACCES.
    EXPECT_EQ(error->file, (config / "quarnel").string());
    EXPECT_EQ(error->reason, platform::SystemReason(EACCES));
    CloseSettings();
}

}  // namespace
}  // namespace quarnel
