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

}  // namespace quarnel
