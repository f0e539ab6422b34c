#include "headless/command_profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "settings/settings.h"

namespace quarnel {

namespace {

// Where the example profile of an installed package lies.
constexpr const char* kExampleProfile = "/usr/share/doc/quarnel/examples/quarnel.INI";

std::string NoProfileMessage(const std::vector<std::string>& places) {
    std::string text = "no settings profile found; looked for ";
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (i > 0) text += " and ";
        text += places[i];
    }
    text +=
        ".\nMake one with the setup dialog of the window (Setup, Options Menu), or copy the "
        "example profile (";
    text += kExampleProfile;
    text +=
        ") and set its [FileNames] paths; then name it with --profile FILE or put it in "
        "one of those places.";
    return text;
}

}  // namespace

std::string OpenCommandProfile(const std::string& path, bool given) {
    std::string profile = path;
    if (!given) {
        const std::vector<std::string> places = DefaultProfilePlaces();
        for (const std::string& place : places) {
            struct stat info {};
            if (lstat(place.c_str(), &info) == 0) {
                profile = place;
                break;
            }
        }
        if (profile.empty()) return NoProfileMessage(places);
    }

    struct stat info {};
    if (stat(profile.c_str(), &info) != 0) {
        if (errno == ENOENT) return "profile " + profile + " does not exist";
        return "profile " + profile + ": " + std::strerror(errno);
    }
    if (!S_ISREG(info.st_mode)) return "profile " + profile + " is not a regular file";
    platform::FileError why;
    if (const std::string error = OpenSettings(profile, &why); !error.empty()) {
        return "profile " + profile + " cannot be used: " + why.reason;
    }
    if (!SettingsHaveFileNames()) {
        CloseSettings();
        return "profile " + profile +
               " has no [FileNames] section; it names no origin file, message-base list or "
               "exclusion file";
    }
    return {};
}

}  // namespace quarnel
