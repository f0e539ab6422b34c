#pragma once

namespace quarnel {

// Both workers work on the run values (Quarn) that the coordinator has prepared.

// The origin-file reader: loads Quarn.OriginFileName into the list of the OriginList slot
// (or creates an empty origin file), posts the event "\SEM32\QUARNEL-READ_ORIGINS" and then
// hands the list over (Quarn.HandOver). Reports on InfoHandle3 and releases it as its last
// act. When the origin file cannot be read or created it does not post, records why as the
// run's error (Quarn.LastRunOutcome), and the hand-over fails: the harvest worker then ends
// without writing.
void ReadThreadProc();

// The harvest worker: reads every listed message base, waits for the hand-over, merges,
// cleans, writes the origin file atomically and reports the count of new origins on
// InfoHandle1. Releases InfoHandle2 and InfoHandle1 as its last acts. Records the run's
// outcome in Quarn.LastRunOutcome.
void QuarnThreadProc();

}  // namespace quarnel
