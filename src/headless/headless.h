#pragma once

#include <string>

namespace quarnel {

// The harvest without a window: opens the profile (profile_path empty: the default), copies
// the settings into the run values as the start command does, runs one coordinator with
// its two workers and waits for it. Status lines go to standard error; the count of new
// origins to standard output. Returns the process exit status: 0 when the origin file was
// written.
int RunHeadlessHarvest(const std::string& profile_path);

}  // namespace quarnel
