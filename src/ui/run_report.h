#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel {

// What the window shows of a finished run. Every text names its file whole.
struct RunReport {
    bool origin_file_written = false;
    std::int32_t new_origins = 0;
    std::string error;                  // why the origin file was not written; "" if it was
    std::vector<std::string> warnings;  // the run's warnings and errors, in order (the
                                        // error may stand among them)
};

// The report of the run that has just ended, from the run values. Call on the
// coordinator's thread after HandleThreadProc has returned, before the next start.
RunReport TakeRunReport();

// The report of a run whose thread could not start: nothing written, and why (the origin
// file named as the run values have it).
RunReport NotStartedReport();

}  // namespace quarnel
