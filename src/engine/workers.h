#pragma once

namespace quarnel {

// The origin-file reader: loads OriginFileName into the list of the OriginList slot (or
// creates an empty origin file) and posts the event "\SEM32\QUARNEL-READ_ORIGINS". Reports
// on InfoHandle3 and releases it as its last act. When the origin file cannot be read or
// created it does not post: the harvest worker then ends without writing.
void ReadThreadProc();

// The harvest worker: reads every listed message base, waits for the reader's post, merges,
// cleans, writes the origin file atomically and reports the count of new origins on
// InfoHandle1. Releases InfoHandle2 and InfoHandle1 as its last acts. Writes
// LastRunOutcome.
void QuarnThreadProc();

}  // namespace quarnel
