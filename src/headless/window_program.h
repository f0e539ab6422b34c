#pragma once

#include <string>

namespace quarnel {

// The commands run without the window's libraries: a harvest from cron starts in a few
// milliseconds instead of loading Qt. The window is a program of its own, which this one
// becomes (exec) when the window is asked for.
//
// Where the window program is: beside the running executable (a build tree), else at
// relative_from_bindir from the executable's folder (an installed copy:
// "../libexec/quarnel/quarnel-window"). Empty when neither is there.
std::string FindWindowProgram(const std::string& relative_from_bindir);

// Replaces this process by the window program with the same arguments; returns only when
// that fails, with exit status 2 after a message on standard error. Without --profile the
// window is given the default profile of this executable (the window program's own place
// would point to another file beside it).
int StartWindowProgram(int argc, char** argv, bool profile_given,
                       const std::string& relative_from_bindir);

}  // namespace quarnel
