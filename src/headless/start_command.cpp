#include "headless/start_command.h"

#include <algorithm>

#include "engine/run_values.h"

namespace quarnel {

void CopySettingsToRunValues(const TSettingsRec& rec) {
    // Names are copied whole: one cut short would name another file.
    OriginFileName = rec.OrigSave;
    BaseListFileName = rec.ConfName;
    ExcludeFileName = rec.ExcludeName;
    SettingsRefusal.clear();
    for (const std::string* name : {&rec.OrigSave, &rec.ConfName, &rec.ExcludeName}) {
        if (SettingsRefusal.empty()) SettingsRefusal = FileNameRefusal(*name);
    }
    ProfileFileName = SettingsPath();
    // The level table has seven steps; anything else is held to its nearest end.
    PriorityValue = std::clamp(rec.PRI, 0, 6);
    MainDelay = rec.Main;
    ReadDelay = rec.Read;
    QuarnDelay = rec.Quarn;
    EventDelay = rec.Event;
}

}  // namespace quarnel
