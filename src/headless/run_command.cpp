#include "headless/run_command.h"

#include <signal.h>

#include <cstdint>
#include <string>

#include "engine/file_errors.h"
#include "headless/command_profile.h"
#include "headless/headless.h"
#include "headless/list_commands.h"
#include "headless/origins_command.h"
#include "headless/output.h"
#include "platform/semaphores.h"
#include "settings/file_names.h"
#include "settings/settings.h"

namespace quarnel {

int RunCommand(const CommandLine& line, std::string_view version) {
    // A reader that goes away (a pipe into head) makes writes fail with EPIPE, which the
    // commands report; it never ends the process in the middle of its work.
    signal(SIGPIPE, SIG_IGN);

    if (!line.error.empty()) {
        // One line that names the fault: a cron mail or a terminal need not scroll past the
        // whole usage to find it.
        Complain(FillIn(kBadUsage, {line.error}));
        return 2;
    }
    switch (line.command) {
        case Command::kHelp:
            return PrintAndFlush(kUsage);
        case Command::kVersion:
            return PrintAndFlush("quarnel " + std::string(version) + "\n");
        case Command::kWindow:
            Complain("this build has no window; use --harvest");
            return 2;
        case Command::kHarvest:
        case Command::kExclusions:
        case Command::kBases:
        case Command::kOrigins:
            break;
    }

    if (const std::string error = OpenCommandProfile(line.profile, line.profile_given);
        !error.empty()) {
        Complain(error);
        return 2;
    }
    if (line.command == Command::kHarvest) {
        std::uint32_t wait_ms = 0;
        if (line.wait) {
            wait_ms = line.wait_seconds ? *line.wait_seconds * 1000 : platform::kSemIndefiniteWait;
        }
        return RunHeadlessHarvest({line.dry_run, line.no_pause, line.verbose, wait_ms, line.json});
    }
    // The lists the window and the harvest use: relative names count from the system
    // directory, not from the folder the command runs in.
    const TSettingsRec rec = ReadSettings();
    ProfileFiles files;
    files.profile = SettingsPath();
    files.origin_file = ResolveSettingsName(rec.OrigSave, rec.SysDir, files.profile);
    files.exclusion_file = ResolveSettingsName(rec.ExcludeName, rec.SysDir, files.profile);
    files.base_list = ResolveSettingsName(rec.ConfName, rec.SysDir, files.profile);
    CloseSettings();
    if (line.command == Command::kOrigins) return RunOriginsCommand(line, files.origin_file);
    return line.command == Command::kExclusions ? RunExclusionsCommand(line, files)
                                                : RunBasesCommand(line, files);
}

}  // namespace quarnel
