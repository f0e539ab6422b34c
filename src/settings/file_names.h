#pragma once

#include <string>

namespace quarnel {

// Where the files named in the settings are. One name means one file, whatever folder the
// program was started from: a relative name counts from the system directory (the one the
// setup dialog's page "Pfade" shows), and a relative or empty system directory counts from
// the folder that holds the profile. The window, the setup dialog and the commands without
// a window all resolve names here.
//
// profile_path is the open profile (SettingsPath()); when it is "" (no profile could be
// opened) the current folder stands in for the profile's folder.

// The folder relative names count from, with a trailing "/".
std::string SystemDirectory(const std::string& sys_dir, const std::string& profile_path);

// The file a name from the settings names: an absolute name as it is, a relative one below
// SystemDirectory. An empty name stays empty: it names no file.
std::string ResolveSettingsName(const std::string& name, const std::string& sys_dir,
                                const std::string& profile_path);

// The absolute form of a name the user typed (--profile, a base to add or remove): a relative
// name counts from the working folder. It is tidied ("." and "a/.." taken out) only where
// that leaves the file it names: after a link, "a/.." leads to the parent of the link's
// target, not back to the folder that holds the link. "" when the working folder is gone
// (removed while the program ran in it), since a relative name then names no file.
std::string AbsoluteName(const std::string& name);

}  // namespace quarnel
