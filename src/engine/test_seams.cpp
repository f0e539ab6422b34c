/*
 * Defines Reset, which puts each seam back by calling its own setter, and FailThreadStarts, which
 * forwards to the platform layer's flag; both assert that no run exists.
 */
#include "engine/test_seams.h"

#include <cassert>

#include "engine/block_scan.h"
#include "engine/run_values.h"
#include "platform/thread.h"

namespace quarnel {

void TestSeams::Reset() {
    assert(!Quarn.RunExists.load());
    // Reset takes the last kernel that AvailableKernels lists as the one a normal run uses.
    ForceScanKernel(block_scan::AvailableKernels().back().name);
    FailReadOf({});
    FailThreadStarts(false);
    LimitOpenFiles(static_cast<std::size_t>(-1));
}

void TestSeams::FailThreadStarts(bool fail) {
    assert(!Quarn.RunExists.load());
    platform::internal::FailThreadStarts(fail);
}

}  // namespace quarnel
