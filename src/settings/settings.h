#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_error.h"

namespace quarnel {

// The settings as one plain value.
struct TSettingsRec {
    std::string SysDir;        // [FileNames] QuarnelSysD
    std::string DllDir;        // never stored; empty after every read
    std::string OrigSave;      // [FileNames] OrigSave
    std::string ConfName;      // [FileNames] ConfName
    std::string ExcludeName;   // [FileNames] ExcludeName
    std::int32_t PRI = 3;      // [PRIOR] PRI
    std::int32_t Main = 40;    // [PRIOR] Main, ms
    std::int32_t Read = 40;    // [PRIOR] Read, ms
    std::int32_t Quarn = 40;   // [PRIOR] Quarn, ms
    std::int32_t Event = 100;  // [PRIOR] Event, ms
    // [PRIOR] ReadThreads: how many message bases a run without pauses reads at once (0: one
    // per processor; never more than that). Only read: a sysop sets it by hand, and the
    // dialog keeps it.
    std::int32_t ReadThreads = 0;
    bool operator==(const TSettingsRec&) const = default;
};

// The executable's path with its extension replaced by ".INI": the text is cut at the last
// "." of the file name (a "." in a directory name or at the start of the file name does not
// count), and ".INI" is appended ("/opt/q/quarnel" gives "/opt/q/quarnel.INI").
std::string ProfilePathForExecutable(const std::string& executable);

// The two places of a profile that is not named, in order: beside the executable
// (ProfilePathForExecutable of the running executable), then
// $XDG_CONFIG_HOME/quarnel/quarnel.INI (or ~/.config/quarnel/quarnel.INI, the home as
// platform::HomeFolder finds it: a relative HOME counts for none). A place that cannot be
// found (no home) is left out. Creates nothing.
std::vector<std::string> DefaultProfilePlaces();

// The default profile: the first of DefaultProfilePlaces that exists (a link counts, as for
// the commands without a window, which open the same one); when none does, the one in the
// configuration folder, where a new profile goes: never beside the program, whose folder (a
// system folder such as /usr/bin) serves every user. "" when no home can be found. Creates
// nothing.
std::string DefaultProfilePath();

// Makes the folder of the open profile when that profile is the new one in the user's
// configuration folder and the folder is missing (mode 0700, as the XDG rules ask), so that
// its first write can land. Any other profile's folder is the user's to make: a profile named
// in a folder that does not exist is refused at its first write, with the reason. Returns the
// folder that could not be made and why (a read-only ~/.config: "Permission denied"), which a
// later look at the missing folder could not tell.
std::optional<platform::FileError> MakeProfileFolder();
// Whether the open profile exists as a file (a profile opened for a first write does not).
bool SettingsFileExists();

// Opens the one profile of the process (path empty: the default), made absolute against the
// current directory. A missing file is no error: it is created at the first write. Returns
// "" or "Cannot open ini-file." (also for a device or FIFO, which is never read), followed
// on a second line by the file and the reason when it is refused for its size or, as root,
// its owner (platform::Profile::Open); *why gets the file and the reason of every error. On
// an error no profile is open. An open profile is closed first. Only the window thread (or
// the headless command) calls these functions.
std::string OpenSettings(const std::string& path = {}, platform::FileError* why = nullptr);
void CloseSettings();
// Every field with its default when the key is missing; the names whole (never cut: see
// FileNameRefusal), DllDir empty. The default SysDir is the directory that holds the profile, with
// a trailing "/". Relative file names stay relative. With no profile open: the defaults, SysDir
// empty.
TSettingsRec ReadSettings();
// Writes the keys in order (DllDir is never stored) with one replacement of the file.
// Returns "" or "Error during write.": a value that cannot be stored (a line break in it)
// stops the writing there, the keys before it are stored and the keys after it keep their
// old values; when the file cannot be replaced (or no profile is open) nothing is stored.
std::string WriteSettings(TSettingsRec rec);
// The rule for the file and folder names of the settings, used by the harvest when it starts
// and by the setup dialog's OK: "" when the name can be used, else the text that says why
// not. A name is never cut, so one longer than 255 bytes is refused rather than used as
// another; and since the profile trims blanks around the values it reads (a hand-edited
// "OrigSave = ORIGIN.TXT " means "ORIGIN.TXT"), a name that begins or ends with a blank or
// tab is refused rather than saved as one and read back as another.
inline constexpr std::size_t kMaxFileName = 255;
std::string FileNameRefusal(std::string_view name);

// The absolute path of the open profile ("" when none is open).
std::string SettingsPath();
// Whether the open profile has a [FileNames] section, the one that names the files.
bool SettingsHaveFileNames();

// Whether the open profile can be replaced now, checked before anything else is saved:
// "" or "Error during write." followed, on a line of its own, by the profile's name and
// the reason. Writes nothing.
std::string CheckSettingsWritable();

// What the setup dialog keeps between sessions (its file chooser's folders and file
// types), in the profile's section [Dialog]: "" for a missing key or no open profile.
std::string ReadDialogMemory(const std::string& key);
// Stores them with one replacement of the file; "" or "Error during write.".
std::string WriteDialogMemory(const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace quarnel
