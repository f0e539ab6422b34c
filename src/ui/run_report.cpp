#include "ui/run_report.h"

#include "engine/file_errors.h"
#include "engine/run_values.h"

namespace quarnel {

RunReport TakeRunReport() {
    const RunOutcome outcome = Quarn.LastRunOutcome.Get();
    RunReport report;
    report.origin_file_written = outcome.origin_file_written;
    report.new_origins = outcome.new_origins;
    report.error = outcome.error;
    report.warnings = outcome.warnings;
    return report;
}

RunReport NotStartedReport() {
    RunReport report;
    report.error = NoRunThreadText(Quarn.OriginFileName);
    report.warnings.push_back(report.error);
    return report;
}

}  // namespace quarnel
