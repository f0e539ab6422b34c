#include "settings/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/home_folder.h"
#include "platform/profile.h"
#include "settings/file_names.h"

namespace quarnel {

namespace {

namespace fs = std::filesystem;

inline constexpr Msg kNoPlaceForProfile = Msg("no place for a profile found");
// {max}: the longest name in bytes, {size}: the name's, {name}: the name.
inline constexpr Msg kNameTooLong = Msg("file name longer than {max} bytes ({size}): {name}");
inline constexpr Msg kNameWithBlank = Msg("file name begins or ends with a blank: \"{name}\"");

constexpr char kFileNames[] = "FileNames";
constexpr char kPrior[] = "PRIOR";
constexpr char kDialog[] = "Dialog";

// The one profile of the process, from OpenSettings to CloseSettings; window thread only.
std::unique_ptr<platform::Profile> SettingsIni;

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config (platform::HomeFolder); ""
// when there is no home.
fs::path ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && fs::path(xdg).is_absolute()) return xdg;
    const std::string home = platform::HomeFolder();
    if (home.empty()) return {};
    return fs::path(home) / ".config";
}

// Where a new profile goes: $XDG_CONFIG_HOME/quarnel/quarnel.INI; "" when there is no home.
std::string ConfigPlace() {
    const fs::path config_home = ConfigHome();
    return config_home.empty() ? std::string() : (config_home / "quarnel" / "quarnel.INI").string();
}

}  // namespace

std::string ProfilePathForExecutable(const std::string& executable) {
    const std::size_t name_start = executable.find_last_of('/') + 1;  // npos + 1 is 0
    const std::size_t dot = executable.find_last_of('.');
    if (dot != std::string::npos && dot > name_start) return executable.substr(0, dot) + ".INI";
    return executable + ".INI";
}

std::vector<std::string> DefaultProfilePlaces() {
    std::vector<std::string> places;
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) places.push_back(ProfilePathForExecutable(executable.string()));
    if (const std::string config = ConfigPlace(); !config.empty()) places.push_back(config);
    return places;
}

std::string DefaultProfilePath() {
    for (const std::string& place : DefaultProfilePlaces()) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(place, ec))) return place;
    }
    return ConfigPlace();
}

std::optional<platform::FileError> MakeProfileFolder() {
    const std::string config = ConfigPlace();
    if (!SettingsIni || config.empty() || SettingsIni->Path() != AbsoluteName(config))
        return std::nullopt;
    // Each missing folder of the way is made for this user alone, from the top down.
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path folder = fs::path(SettingsIni->Path()).parent_path();
         !folder.empty() && !fs::exists(fs::symlink_status(folder, ec)) &&
         folder != folder.parent_path();
         folder = folder.parent_path())
        missing.push_back(folder);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            return platform::ErrnoError(it->string(), errno);
    }
    return std::nullopt;
}

bool SettingsFileExists() {
    if (!SettingsIni) return false;
    std::error_code ec;
    return fs::exists(fs::symlink_status(SettingsIni->Path(), ec));
}

std::string OpenSettings(const std::string& path, platform::FileError* why) {
    SettingsIni.reset();
    const std::string name = path.empty() ? DefaultProfilePath() : path;
    // Tidied only where that keeps the file: "link/../q.INI" is the q.INI beside the link's
    // target, as the system opens it.
    const std::string full = name.empty() ? std::string() : AbsoluteName(name);
    if (full.empty()) {
        if (why != nullptr) *why = {name, kNoPlaceForProfile};
        return Tr(platform::kProfileOpenError);
    }
    std::string error;
    SettingsIni = platform::Profile::Open(full, &error, why);
    return SettingsIni ? "" : error;
}

void CloseSettings() { SettingsIni.reset(); }

TSettingsRec ReadSettings() {
    TSettingsRec rec;
    rec.OrigSave = "ORIGIN.TXT";
    rec.ConfName = "ORIGL.CFG";
    rec.ExcludeName = "ORIGIN.EXC";
    if (!SettingsIni) return rec;

    const platform::Profile& ini = *SettingsIni;
    // The system directory defaults to the profile's own directory, the place where a sysop
    // keeps the program's files.
    std::string default_sys_dir = fs::path(ini.Path()).parent_path().string();
    if (default_sys_dir.empty() || default_sys_dir.back() != '/') default_sys_dir += '/';
    // Names are read whole: a name cut short is another file. FileNameRefusal() tells the
    // harvest and the setup dialog when one is too long to use.
    rec.ConfName = ini.ReadWholeString(kFileNames, "ConfName", rec.ConfName);
    rec.OrigSave = ini.ReadWholeString(kFileNames, "OrigSave", rec.OrigSave);
    rec.SysDir = ini.ReadWholeString(kFileNames, "QuarnelSysD", default_sys_dir);
    rec.ExcludeName = ini.ReadWholeString(kFileNames, "ExcludeName", rec.ExcludeName);
    rec.DllDir.clear();
    rec.PRI = ini.ReadInteger(kPrior, "PRI", rec.PRI);
    rec.Main = ini.ReadInteger(kPrior, "Main", rec.Main);
    rec.Read = ini.ReadInteger(kPrior, "Read", rec.Read);
    rec.Quarn = ini.ReadInteger(kPrior, "Quarn", rec.Quarn);
    rec.Event = ini.ReadInteger(kPrior, "Event", rec.Event);
    rec.ReadThreads = ini.ReadInteger(kPrior, "ReadThreads", rec.ReadThreads);
    return rec;
}

std::string WriteSettings(TSettingsRec rec) {
    if (!SettingsIni) return Tr(platform::kProfileWriteError);
    return SettingsIni->WriteStrings({
        {kFileNames, "ConfName", rec.ConfName},
        {kFileNames, "OrigSave", rec.OrigSave},
        {kFileNames, "QuarnelSysD", rec.SysDir},
        {kFileNames, "ExcludeName", rec.ExcludeName},
        {kPrior, "PRI", std::to_string(rec.PRI)},
        {kPrior, "Main", std::to_string(rec.Main)},
        {kPrior, "Read", std::to_string(rec.Read)},
        {kPrior, "Quarn", std::to_string(rec.Quarn)},
        {kPrior, "Event", std::to_string(rec.Event)},
    });
}

std::string FileNameRefusal(std::string_view name) {
    if (name.size() > kMaxFileName) {
        return Fill(Tr(kNameTooLong), {{"max", std::to_string(kMaxFileName)},
                                       {"size", std::to_string(name.size())},
                                       {"name", name}});
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (!name.empty() && (blank(name.front()) || blank(name.back()))) {
        return Fill(Tr(kNameWithBlank), {{"name", name}});
    }
    return {};
}

std::string SettingsPath() { return SettingsIni ? SettingsIni->Path() : std::string(); }

bool SettingsHaveFileNames() { return SettingsIni && SettingsIni->HasSection(kFileNames); }

std::string CheckSettingsWritable() {
    if (!SettingsIni) return Tr(platform::kProfileWriteError);
    // The profile's own writer tried and dropped: it makes its new file beside the profile.
    platform::AtomicFileWriter probe;
    const std::optional<platform::FileError> error = probe.Open(SettingsIni->Path());
    probe.Abort();
    return error ? Tr(platform::kProfileWriteError) + ("\n" + platform::FileAndReason(*error))
                 : std::string();
}

std::string ReadDialogMemory(const std::string& key) {
    return SettingsIni ? SettingsIni->ReadString(kDialog, key, "") : std::string();
}

std::string WriteDialogMemory(const std::vector<std::pair<std::string, std::string>>& values) {
    if (!SettingsIni) return Tr(platform::kProfileWriteError);
    std::vector<platform::ProfileWrite> writes;
    for (const auto& [key, value] : values) writes.push_back({kDialog, key, value});
    return SettingsIni->WriteStrings(writes);
}

}  // namespace quarnel
