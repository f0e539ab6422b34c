#pragma once

#include <cstdint>

#include "control/run_host.h"

namespace quarnel {

// One harvest run: creates the semaphores, the OriginList slot and the status objects,
// starts the reader and the harvest worker, paces and watches them, computes TotalPercent
// and KBPerSec, and tears everything down. Runs on the coordinator's thread; returns when
// the run is over. A forced end of its thread ends the workers at their next safe point.
void HandleThreadProc(RunHost& host);

// The coordinator's progress computations (extended precision):
// bytes per second rounded half away from zero, then divided by 1000 and rounded half to
// even.
std::int32_t ComputeKBPerSec(std::int64_t bytes_read, std::int32_t elapsed_ms);
// BytesRead / BytesTotal * 100 rounded half away from zero, held to 0..100; 0 when the total
// is 0.
std::uint8_t ComputeTotalPercent(std::int64_t bytes_read, std::int64_t bytes_total);

}  // namespace quarnel
