#include "control/start_command.h"

#include <algorithm>
#include <cassert>

#include "engine/run_values.h"

namespace quarnel {

void CopySettingsToRunValues(const TSettingsRec& rec, std::uint32_t exclude_pause_ms) {
    assert(!Quarn.RunExists.load());
    // Names are copied whole: one cut short would name another file.
    Quarn.OriginFileName = rec.OrigSave;
    Quarn.BaseListFileName = rec.ConfName;
    Quarn.ExcludeFileName = rec.ExcludeName;
    Quarn.SettingsRefusal.clear();
    for (const std::string* name : {&rec.OrigSave, &rec.ConfName, &rec.ExcludeName}) {
        if (Quarn.SettingsRefusal.empty()) Quarn.SettingsRefusal = FileNameRefusal(*name);
    }
    Quarn.ProfileFileName = SettingsPath();
    // The level table has seven steps; anything else is held to its nearest end.
    Quarn.PriorityValue = std::clamp(rec.PRI, 0, 6);
    Quarn.MainDelay = rec.Main;
    Quarn.ReadDelay = rec.Read;
    Quarn.QuarnDelay = rec.Quarn;
    Quarn.EventDelay = rec.Event;
    Quarn.ExcludePauseMs = exclude_pause_ms;
}

}  // namespace quarnel
