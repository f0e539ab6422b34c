#pragma once

#include <cstdint>

#include "settings/settings.h"

namespace quarnel {

// The longest pause a setting can give, in milliseconds.
inline constexpr std::int32_t kMaxPauseMs = 60000;

// The start command's copy of the settings into the run values (Quarn): the three file
// names (whole; a name that FileNameRefusal refuses goes into SettingsRefusal, and the run is
// then refused with it), the open profile's name, the priority level (clamped to 0..6) and
// the four pauses (clamped to 0..kMaxPauseMs); exclude_pause_ms is the
// pause after the exclusion step's last text (the window keeps it readable for 1000 ms).
// The file names are resolved (ResolveSettingsName) against the system directory and the
// open profile's folder; the system and DLL directories themselves are not copied. Call
// only while no run exists.
void CopySettingsToRunValues(const TSettingsRec& rec, std::uint32_t exclude_pause_ms);

}  // namespace quarnel
