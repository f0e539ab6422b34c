#include "headless/start_command.h"

#include <algorithm>

#include "engine/run_values.h"

namespace quarnel {

namespace {

constexpr std::size_t kMaxName = 255;

std::string Cut(const std::string& text) { return text.substr(0, kMaxName); }

}  // namespace

void CopySettingsToRunValues(const TSettingsRec& rec) {
    OriginFileName = Cut(rec.OrigSave);
    BaseListFileName = Cut(rec.ConfName);
    ExcludeFileName = Cut(rec.ExcludeName);
    // The level table has seven steps; anything else is held to its nearest end.
    PriorityValue = std::clamp(rec.PRI, 0, 6);
    MainDelay = rec.Main;
    ReadDelay = rec.Read;
    QuarnDelay = rec.Quarn;
    EventDelay = rec.Event;
}

}  // namespace quarnel
