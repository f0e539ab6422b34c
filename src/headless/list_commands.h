#pragma once

#include <string>

#include "headless/command_line.h"

namespace quarnel {

// The files a profile names, as the settings resolve them (ResolveSettingsName; "" for a
// name the profile leaves empty), and the profile itself.
struct ProfileFiles {
    std::string profile;
    std::string origin_file;
    std::string exclusion_file;
    std::string base_list;
};

// "exclusions list|add|remove" on the exclusion file and "bases list|add|remove" on the
// message-base list. A list that is the same file as another of the profile's files (the
// origin file, the other list, the profile) is not changed.
// They read and write the lists through the engine's readers and writers and keep the
// setup dialog's order and group rules, so a list edited here is written as the dialog's OK
// writes it. A change is all or nothing: when one operand is refused, nothing is written.
// Returns the exit status: 0 done, 1 refused or failed (the reason on standard error).
int RunExclusionsCommand(const CommandLine& line, const ProfileFiles& files);
int RunBasesCommand(const CommandLine& line, const ProfileFiles& files);

}  // namespace quarnel
