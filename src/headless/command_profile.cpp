/*
 * Finds and opens the settings profile for a command that runs without a window. It takes the
 * given path, or else the first default place that exists, then checks in turn that the file
 * exists, is a regular file, opens as settings and has file names. Each failure returns a
 * translated message with the profile named. On success the settings stay open for the caller;
 * when file names are missing, they are closed again.
 */
#include "headless/command_profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/catalogue.h"
#include "platform/file_error.h"
#include "settings/settings.h"

namespace quarnel {

namespace {

// Where the example profile of an installed package lies.
constexpr const char* kExampleProfile = "/usr/share/doc/quarnel/examples/quarnel.INI";

// {places}: where it looked, {example}: the example profile.
inline constexpr Msg kNoProfile =
    Msg("no settings profile found; looked for {places}.\n"
        "Make one with the setup dialog of the window (Setup, Options...), or copy the example "
        "profile ({example}) and set its [FileNames] paths; then name it with --profile FILE or "
        "put it in one of those places.");
// {profile}: the profile's name as given.
inline constexpr Msg kProfileMissing = Msg("profile {profile} does not exist");
inline constexpr Msg kProfileUnusable = Msg("profile {profile} cannot be used: {reason}");
inline constexpr Msg kProfileNotRegular = Msg("profile {profile} is not a regular file");
inline constexpr Msg kProfileWithoutNames =
    Msg("profile {profile} has no [FileNames] section; it names no origin file, message-base "
        "list or exclusion file");

std::string NoProfileMessage(const std::vector<std::string>& places) {
    // A list of names, which reads the same in every language.
    std::string list;
    // Joins the places with commas, so {"a", "b"} gives "a, b".
    for (const std::string& place : places) list += (list.empty() ? "" : ", ") + place;
    return Fill(Tr(kNoProfile), {{"places", list}, {"example", kExampleProfile}});
}

}  // namespace

std::string OpenCommandProfile(const std::string& path, bool given) {
    std::string profile = path;
    if (!given) {
        const std::vector<std::string> places = DefaultProfilePlaces();
        for (const std::string& place : places) {
            struct stat info {};
            // lstat accepts a dangling symbolic link as a found place; the stat below then fails
            // with ENOENT and reports that the profile does not exist.
            if (lstat(place.c_str(), &info) == 0) {
                profile = place;
                break;
            }
        }
        // Here profile is still path, which is empty when no profile was given.
        if (profile.empty()) return NoProfileMessage(places);
    }

    struct stat info {};
    if (stat(profile.c_str(), &info) != 0) {
        if (errno == ENOENT) return Fill(Tr(kProfileMissing), {{"profile", profile}});
        return Fill(Tr(kProfileUnusable),
                    {{"profile", profile}, {"reason", platform::Reason::System(errno).Shown()}});
    }
    if (!S_ISREG(info.st_mode)) return Fill(Tr(kProfileNotRegular), {{"profile", profile}});
    platform::FileError why;
    // The shown reason comes from why, not from the returned text.
    if (const std::string error = OpenSettings(profile, &why); !error.empty()) {
        return Fill(Tr(kProfileUnusable), {{"profile", profile}, {"reason", why.reason.Shown()}});
    }
    if (!SettingsHaveFileNames()) {
        // Closes the settings so that a refused profile is not left open behind the error.
        CloseSettings();
        return Fill(Tr(kProfileWithoutNames), {{"profile", profile}});
    }
    return {};
}

}  // namespace quarnel
