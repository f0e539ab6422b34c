#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnel {

// What the window shows of a finished run. Every text names its file whole.
struct RunReport {
    std::string origin_file;  // as the run named it
    bool origin_file_written = false;
    std::int32_t new_origins = 0;
    std::string error;                  // why the origin file was not written; "" if it was
    std::vector<std::string> warnings;  // the run's warnings and errors, in order (the
                                        // error may stand among them)
    // Warnings only counted, beyond those kept: then the last of warnings says how many.
    std::size_t omitted_warnings = 0;
};

// The warnings of a report without its error (which the report names as its outcome).
std::vector<std::string> WarningsBesideTheError(const RunReport& report);
// How many warnings the run met besides its error, the omitted ones included.
std::size_t WarningCount(const RunReport& report);

// The report of the run that has just ended, from the run values. Call on the
// coordinator's thread after HandleThreadProc has returned, before the next start.
RunReport TakeRunReport();

// The report of a run whose thread could not start: nothing written, and why (the origin
// file named as the run values have it).
RunReport NotStartedReport();

}  // namespace quarnel
