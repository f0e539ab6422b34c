#include "headless/start_command.h"

#include <algorithm>

#include "engine/run_values.h"

namespace quarnel {

namespace {

constexpr std::size_t kMaxName = 255;

std::string Cut(const std::string& text) { return text.substr(0, kMaxName); }

// A pause below 0 is none; one above a minute is a minute, so no setting can stall a run
// or keep the process alive long after its work.
std::int32_t BoundedPause(std::int32_t ms) { return std::clamp(ms, 0, kMaxPauseMs); }

}  // namespace

void CopySettingsToRunValues(const TSettingsRec& rec) {
    OriginFileName = Cut(rec.OrigSave);
    BaseListFileName = Cut(rec.ConfName);
    ExcludeFileName = Cut(rec.ExcludeName);
    // The level table has seven steps; anything else is held to its nearest end.
    PriorityValue = std::clamp(rec.PRI, 0, 6);
    MainDelay = BoundedPause(rec.Main);
    ReadDelay = BoundedPause(rec.Read);
    QuarnDelay = BoundedPause(rec.Quarn);
    EventDelay = BoundedPause(rec.Event);
}

}  // namespace quarnel
