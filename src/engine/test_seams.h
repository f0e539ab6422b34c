#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel {

// The one place where tests and benchmarks change how the engine works inside. Every call
// asserts that no run exists (Quarn.RunExists), so a run never sees a seam move under it;
// Reset() puts every seam back. Each seam is defined beside the state it changes.
class TestSeams {
public:
    // Makes the message-base scan use the named kernel (one of
    // block_scan::AvailableKernels()); false when this processor does not run it.
    static bool ForceScanKernel(std::string_view name);

    // Makes every read of the message base file_name ("" none) throw std::bad_alloc once
    // the file is open, as running out of memory there would.
    static void FailReadOf(std::string file_name);

    // Makes every start of a thread fail (true) as it does at a limit on threads. Defined
    // with Reset(): the state lies in the platform layer, below this one.
    static void FailThreadStarts(bool fail);

    // Lets at most files message bases (and other files read through FileByteSource) be
    // open at once; an open beyond them fails as it does when the process has no free
    // descriptor (EMFILE). SIZE_MAX: no limit.
    static void LimitOpenFiles(std::size_t files);

    // Every seam back to what a normal run uses.
    static void Reset();
};

}  // namespace quarnel
