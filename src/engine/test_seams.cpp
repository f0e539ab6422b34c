#include "engine/test_seams.h"

#include <cassert>

#include "engine/block_scan.h"
#include "engine/run_values.h"

namespace quarnel {

void TestSeams::Reset() {
    assert(!Quarn.RunExists.load());
    ForceScanKernel(block_scan::AvailableKernels().back().name);
}

}  // namespace quarnel
