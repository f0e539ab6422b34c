// Names from the settings: one name, one file, whatever folder the program started in.

#include "settings/file_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace quarnel {
namespace {

// Checks how ResolveSettingsName turns a name from the settings into a file path. Each NameCase
// row gives a name, a system directory and a profile path, together with the file they must
// resolve to. One test walks the table and puts the current folder in place of a leading "<cwd>".
// A second test resolves the same name before and after moving the process to "/", so the result
// must depend on the profile's folder alone, and it also checks SystemDirectory on a relative
// directory.
struct NameCase {
    const char* what;
    const char* name;
    const char* sys_dir;
    const char* profile;
    const char* file;  // what the name resolves to; "<cwd>" stands for the current folder
};

// Each row tests one rule. Absolute names are kept and relative ones are joined to the system
// directory. A relative or empty system directory counts from the profile's folder, and a relative
// or missing profile from the current folder. An empty name gives an empty file, "." parts are
// dropped and ".." parts are kept.
const NameCase kCases[] = {
    {"absolute name as it is", "/var/q/x", "/srv/q/", "/etc/quarnel.INI", "/var/q/x"},
    {"relative name below the system directory", "ORIGIN.TXT", "/srv/fido/", "/etc/q.INI",
     "/srv/fido/ORIGIN.TXT"},
    {"system directory without its slash", "ORIGIN.TXT", "/srv/fido", "/etc/q.INI",
     "/srv/fido/ORIGIN.TXT"},
    {"relative system directory from the profile's folder", "ORIGIN.TXT", "data/",
     "/home/s/q/quarnel.INI", "/home/s/q/data/ORIGIN.TXT"},
    {"empty system directory is the profile's folder", "ORIGIN.TXT", "", "/home/s/q/quarnel.INI",
     "/home/s/q/ORIGIN.TXT"},
    {"name with a folder of its own", "sub/ORIGIN.TXT", "/srv/fido/", "/etc/q.INI",
     "/srv/fido/sub/ORIGIN.TXT"},
    {"profile named relative", "ORIGIN.TXT", "", "cfg/q.INI", "<cwd>cfg/ORIGIN.TXT"},
    {"no profile: the current folder", "ORIGIN.TXT", "", "", "<cwd>ORIGIN.TXT"},
    {"empty name names no file", "", "/srv/fido/", "/etc/q.INI", ""},
    {"'.' parts dropped", "./ORIGIN.TXT", "./", "/home/s/q/quarnel.INI", "/home/s/q/ORIGIN.TXT"},
    {"'..' parts kept: after a link they lead elsewhere", "../x/./ORIGIN.TXT", "data/",
     "/home/s/q/quarnel.INI", "/home/s/q/data/../x/ORIGIN.TXT"},
};

TEST(SettingsNames, RelativeNamesCountFromTheSystemDirectory) {
    // The trailing slash lets the "<cwd>" rows be written without one of their own.
    const std::string cwd = std::filesystem::current_path().string() + "/";
    for (const NameCase& c : kCases) {
        std::string expected = c.file;
        // "<cwd>" is five characters, so substr(5) keeps the rest: with cwd "/tmp/",
        // "<cwd>cfg/ORIGIN.TXT" becomes "/tmp/cfg/ORIGIN.TXT".
        if (expected.starts_with("<cwd>")) expected = cwd + expected.substr(5);
        // c.what names the failing row in the message.
        EXPECT_EQ(ResolveSettingsName(c.name, c.sys_dir, c.profile), expected) << c.what;
    }
}

// The launch folder never changes what a name means once the profile is known.
TEST(SettingsNames, LaunchFolderDoesNotMatter) {
    const std::string before = ResolveSettingsName("ORIGL.CFG", "", "/home/s/q/quarnel.INI");
    const std::filesystem::path old = std::filesystem::current_path();
    // Both results are taken before the folder is put back, so the comparison below is of the same
    // name under two launch folders.
    std::filesystem::current_path("/");
    const std::string after = ResolveSettingsName("ORIGL.CFG", "", "/home/s/q/quarnel.INI");
    // Restored at once, so later tests in this process run in the folder they started in.
    std::filesystem::current_path(old);
    EXPECT_EQ(before, "/home/s/q/ORIGL.CFG");
    EXPECT_EQ(after, before);
    // A relative system directory counts from the profile's folder and comes back with a trailing
    // slash.
    EXPECT_EQ(SystemDirectory("rel", "/home/s/q/quarnel.INI"), "/home/s/q/rel/");
}

}  // namespace
}  // namespace quarnel
