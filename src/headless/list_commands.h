#pragma once

#include "headless/command_line.h"
#include "settings/settings.h"

namespace quarnel {

// "exclusions list|add|remove" and "bases list|add|remove" on the files that rec names.
// They read and write the lists through the engine's readers and writers and keep the
// setup dialog's order and group rules, so a list edited here is written as the dialog's OK
// writes it. A change is all or nothing: when one operand is refused, nothing is written.
// Returns the exit status: 0 done, 1 refused or failed (the reason on standard error).
int RunExclusionsCommand(const CommandLine& line, const TSettingsRec& rec);
int RunBasesCommand(const CommandLine& line, const TSettingsRec& rec);

}  // namespace quarnel
