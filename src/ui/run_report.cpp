/*
 * Turns a run's outcome into a RunReport and derives the warning figures the windows show.
 * TakeRunReport copies Quarn.LastRunOutcome and the origin file name. NotStartedReport builds an
 * unwritten report whose error also stands as its only warning, so WarningsBesideTheError drops it
 * and WarningCount gives 0.
 */
#include "ui/run_report.h"

#include "engine/file_errors.h"
#include "engine/run_values.h"

namespace quarnel {

RunReport TakeRunReport() {
    const RunOutcome outcome = Quarn.LastRunOutcome.Get();
    RunReport report;
    report.origin_file = Quarn.OriginFileName;
    report.origin_file_written = outcome.origin_file_written;
    report.new_origins = outcome.new_origins;
    report.error = outcome.error;
    report.warnings = outcome.warnings;
    report.omitted_warnings = outcome.omitted_warnings;
    return report;
}

RunReport NotStartedReport() {
    RunReport report;
    report.origin_file = Quarn.OriginFileName;
    report.error = NoRunThreadText(Quarn.OriginFileName);
    // The error is also listed as a warning, as in a failed run; WarningsBesideTheError removes it
    // again.
    report.warnings.push_back(report.error);
    return report;
}

std::vector<std::string> WarningsBesideTheError(const RunReport& report) {
    std::vector<std::string> warnings;
    for (const std::string& warning : report.warnings) {
        // Only an unwritten report drops its error. Every warning equal to the error text is
        // skipped, repeats included.
        if (!report.origin_file_written && warning == report.error) continue;
        warnings.push_back(warning);
    }
    return warnings;
}

std::size_t WarningCount(const RunReport& report) {
    // The kept list includes the line that counts the omitted warnings: 21 listed lines with 5
    // omitted give 21 - 1 + 5 = 25.
    const std::size_t listed = WarningsBesideTheError(report).size();
    // The line that counts the omitted ones is no warning of its own.
    return report.omitted_warnings > 0 ? listed - 1 + report.omitted_warnings : listed;
}

}  // namespace quarnel
