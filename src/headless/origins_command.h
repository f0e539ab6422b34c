#pragma once

#include <string>

#include "headless/command_line.h"

namespace quarnel {

// "origins list" prints the texts of the origin file (or, with --new, those the last harvest
// that replaced it added, as its report keeps them) as UTF-8, one per line, filtered by
// --contains with the origins view's search (letter case aside), counted by --count, or as one
// group of a random-origin file (--random-group). "origins report" prints the report of the
// last harvest of the origin file, --json its JSON object. Nothing is written but standard
// output and error. Returns the exit status: 0 done, 1 no report, an unreadable file or a
// failed write (the reason on standard error).
int RunOriginsCommand(const CommandLine& line, const std::string& origin_file);

}  // namespace quarnel
