#include "ui/run_report.h"

#include "engine/run_values.h"

namespace quarnel {

RunReport TakeRunReport() {
    RunReport report;
    report.origin_file_written = LastRunOutcome.origin_file_written;
    report.new_origins = LastRunOutcome.new_origins;
    report.error = LastRunOutcome.error;
    return report;
}

}  // namespace quarnel
