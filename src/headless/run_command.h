#pragma once

#include <string_view>

#include "headless/command_line.h"

namespace quarnel {

// Runs every command but the window: --help, --version, --harvest and the list commands,
// and tells bad usage. Returns the process exit status (see kUsage).
int RunCommand(const CommandLine& line, std::string_view version);

}  // namespace quarnel
