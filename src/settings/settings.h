#pragma once

#include <cstdint>
#include <string>

namespace quarnel {

// The settings as one plain value.
struct TSettingsRec {
    std::string SysDir;       // [FileNames] QuarnelSysD
    std::string DllDir;       // never stored; empty after every read
    std::string OrigSave;     // [FileNames] OrigSave
    std::string ConfName;     // [FileNames] ConfName
    std::string ExcludeName;  // [FileNames] ExcludeName
    std::int32_t PRI = 3;     // [PRIOR] PRI
    std::int32_t Main = 40;   // [PRIOR] Main, ms
    std::int32_t Read = 40;   // [PRIOR] Read, ms
    std::int32_t Quarn = 40;  // [PRIOR] Quarn, ms
    std::int32_t Event = 100; // [PRIOR] Event, ms
    bool operator==(const TSettingsRec&) const = default;
};

// The default profile: beside the executable, named like it with ".INI" (quarnel.INI);
// where that directory cannot be written, $XDG_CONFIG_HOME/quarnel/quarnel.INI (or
// ~/.config/quarnel/quarnel.INI).
std::string DefaultProfilePath();

// Opens the one profile of the process (path empty: the default). Returns "" or
// "Cannot open ini-file.". Only the window thread (or the headless command) calls these.
std::string OpenSettings(const std::string& path = {});
void CloseSettings();
// Every field with its default when the key is missing; texts cut to 254 bytes.
TSettingsRec ReadSettings();
// Writes the keys in order; stops at the first failure. Returns "" or "Error during write.".
std::string WriteSettings(TSettingsRec rec);
// The path of the open profile ("" when none is open).
std::string SettingsPath();

}  // namespace quarnel
