#pragma once

#include <string>

#include "headless/command_line.h"

namespace quarnel {

// "exclusions list|add|remove" on the exclusion file and "bases list|add|remove" on the
// message-base list, each named as the settings resolve it (ResolveSettingsName; "" when
// the profile names none).
// They read and write the lists through the engine's readers and writers and keep the
// setup dialog's order and group rules, so a list edited here is written as the dialog's OK
// writes it. A change is all or nothing: when one operand is refused, nothing is written.
// Returns the exit status: 0 done, 1 refused or failed (the reason on standard error).
int RunExclusionsCommand(const CommandLine& line, const std::string& exclusion_file);
int RunBasesCommand(const CommandLine& line, const std::string& base_list);

}  // namespace quarnel
