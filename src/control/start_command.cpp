#include "control/start_command.h"

#include <algorithm>
#include <cassert>

#include "engine/run_values.h"
#include "settings/file_names.h"

namespace quarnel {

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
    Quarn.MainDelay = rec.Main;
    Quarn.ReadDelay = rec.Read;
    Quarn.QuarnDelay = rec.Quarn;
    Quarn.EventDelay = rec.Event;
    Quarn.ExcludePauseMs = exclude_pause_ms;
}

}  // namespace quarnel
