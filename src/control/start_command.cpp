#include "control/start_command.h"

#include <algorithm>
#include <cassert>

#include "engine/run_values.h"
#include "settings/file_names.h"

namespace quarnel {

namespace {

constexpr std::size_t kMaxName = 255;

std::string Cut(const std::string& text) { return text.substr(0, kMaxName); }

// A pause below 0 is none; one above a minute is a minute, so no setting can stall a run
// or keep the process alive long after its work.
std::int32_t BoundedPause(std::int32_t ms) { return std::clamp(ms, 0, kMaxPauseMs); }

}  // namespace

void CopySettingsToRunValues(const TSettingsRec& rec, std::uint32_t exclude_pause_ms) {
    assert(!Quarn.RunExists.load());
    // Relative names count from the system directory, not from the launch folder.
    const std::string profile = SettingsPath();
    Quarn.OriginFileName = ResolveSettingsName(Cut(rec.OrigSave), rec.SysDir, profile);
    Quarn.BaseListFileName = ResolveSettingsName(Cut(rec.ConfName), rec.SysDir, profile);
    Quarn.ExcludeFileName = ResolveSettingsName(Cut(rec.ExcludeName), rec.SysDir, profile);
    // The level table has seven steps; anything else is held to its nearest end.
    Quarn.PriorityValue = std::clamp(rec.PRI, 0, 6);
    Quarn.MainDelay = BoundedPause(rec.Main);
    Quarn.ReadDelay = BoundedPause(rec.Read);
    Quarn.QuarnDelay = BoundedPause(rec.Quarn);
    Quarn.EventDelay = BoundedPause(rec.Event);
    Quarn.ReadThreads = rec.ReadThreads;
    Quarn.ExcludePauseMs = exclude_pause_ms;
}

}  // namespace quarnel
