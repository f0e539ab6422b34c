#pragma once

#include <string>

namespace quarnel {

// Opens the settings profile of a command without a window. Such a command must not run on
// defaults by mistake (a typing error in a cron line would harvest into the current folder),
// so the profile must exist, be a regular file and have a [FileNames] section; the named
// one (given true), else the first of the two default places that holds a file. Returns ""
// when the profile is open, else the message to show (exit status 2). Creates nothing.
std::string OpenCommandProfile(const std::string& path, bool given);

}  // namespace quarnel
