#include "control/start_command.h"

#include <algorithm>
#include <cassert>

#include "engine/run_values.h"
#include "settings/file_names.h"

namespace quarnel {

namespace {

// A pause below 0 is none; one above a minute is a minute, so no setting can stall a run
// or keep the process alive long after its work.
std::int32_t BoundedPause(std::int32_t ms) { return std::clamp(ms, 0, kMaxPauseMs); }

}  // namespace

void CopySettingsToRunValues(const TSettingsRec& rec, std::uint32_t exclude_pause_ms) {
    assert(!Quarn.RunExists.load());
    // Names are copied whole (one cut short would name another file); a name the rule
    // refuses goes into SettingsRefusal. Relative names count from the system directory,
    // not from the launch folder.
    const std::string profile = SettingsPath();
    Quarn.OriginFileName = ResolveSettingsName(rec.OrigSave, rec.SysDir, profile);
    Quarn.BaseListFileName = ResolveSettingsName(rec.ConfName, rec.SysDir, profile);
    Quarn.ExcludeFileName = ResolveSettingsName(rec.ExcludeName, rec.SysDir, profile);
    Quarn.SettingsRefusal.clear();
    for (const std::string* name : {&rec.OrigSave, &rec.ConfName, &rec.ExcludeName}) {
        if (Quarn.SettingsRefusal.empty()) Quarn.SettingsRefusal = FileNameRefusal(*name);
    }
    Quarn.ProfileFileName = profile;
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
