#pragma once

#include <cstdint>

namespace quarnel {

struct HarvestOptions {
    bool dry_run = false;   // do everything but replace the origin file
    bool no_pause = false;  // all four pauses 0, whatever the profile says
    bool verbose = false;   // the status-line stream on standard error
    // How long to wait for another harvest of this user to end, in ms: 0 not at all (the
    // harvest is refused), 0xFFFFFFFF without limit.
    std::uint32_t wait_ms = 0;
    bool json = false;  // one JSON object on standard output instead of the count
};

// The harvest without a window, on the profile that is open (OpenCommandProfile): copies the
// settings into the run values as the start command does, runs one coordinator with its two
// workers and waits for it.
//
// Off a terminal a successful harvest prints only the count of new origins on standard
// output (with json: the run's outcome as one JSON object, RunRecordJson, also when the run
// failed); failures and warnings go to standard error. --verbose adds the status lines,
// coalesced per tick; on a terminal a live progress line stands in for them.
//
// Returns the exit status, which always matches what happened to the origin file:
// 0 it was replaced (also when a stop request came too late to matter) and the count was
// printed; 1 it was not replaced (the reason on standard error), or the count could not be
// written; 128 + the signal (130 SIGINT, 143 SIGTERM, 129 SIGHUP) when a stop request
// ended the run before the replace. SIGPIPE never ends the process.
int RunHeadlessHarvest(const HarvestOptions& options);

}  // namespace quarnel
