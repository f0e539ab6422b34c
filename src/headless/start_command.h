#pragma once

#include "settings/settings.h"

namespace quarnel {

// The start command's copy of the settings into the run values: the three file names (whole;
// a name that FileNameRefusal refuses goes into SettingsRefusal, and the run is then refused
// with it), the open profile's name, the priority level (clamped to 0..6) and the four
// pauses. The system and DLL directories are not copied. Call only while no run exists.
void CopySettingsToRunValues(const TSettingsRec& rec);

}  // namespace quarnel
