#pragma once

#include <string>

namespace quarnel {

// Runs the program with its main window (profile_path empty: the default profile). Without
// a display it says so and points to --harvest. Returns the exit status.
int RunWindow(int argc, char** argv, const std::string& profile_path);

}  // namespace quarnel
