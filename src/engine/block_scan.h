#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quarnel::block_scan {

// What the message-base scan needs to know of 64 bytes at p; bit i stands for p[i].
struct BlockBits {
    std::uint64_t ends;   // line ends: CR, LF and Ctrl-Z, less an LF right after a CR
    std::uint64_t stars;  // '*' bytes
};

// Why a run over blocks stopped.
enum class Stop {
    kData,      // no block left before end
    kBatchEnd,  // the budget runs out in this block; its lines are not counted
    kFull,      // this block's lines are counted, but its '*' bytes do not fit into found
    kLongLine,  // a line that may be longer than 255 bytes ends in or goes past this block
};

// Counts the line ends of whole blocks of 64 bytes and notes where a line may begin with the
// origin prefix: a '*' after a blank after a terminator. Reads from two bytes before block
// up to 64 bytes past the last block it looks at.
struct Run {
    const char* block;     // the next block; on return, the block where the run stopped
    const char* end;       // no block starts at or after end
    const char* last_end;  // the last line end counted (a terminator byte before block)
    std::uint64_t done;    // bits of block that belong to lines counted already
    std::size_t budget;    // line ends still to count, at least 1; on return, what is left
    // The starts of the lines that may be origin lines, in the counted blocks, in order.
    const char** found;
    std::size_t found_count;     // entries used; the run appends
    std::size_t found_capacity;  // entries available
    // On return: the line ends and the '*' bytes of the block where the run stopped, less
    // done (kBatchEnd, kFull).
    std::uint64_t ends;
    std::uint64_t stars;
};
// A line whose length cannot be told from the line ends (more than 255 bytes between two
// of them, or between the last and the end of a block without any) stops the run: such
// lines go by the exact rule.
using RunFn = Stop (*)(Run& run);
using BitsFn = BlockBits (*)(const char* p);  // reads p[-1] .. p[63]

struct Kernel {
    std::string_view name;
    RunFn run;
    BitsFn bits;
};

// The kernel the scan uses: the fastest this processor runs (AVX2, SSE2 or plain C++), unless
// SelectKernel chose another.
Kernel SelectedKernel();
// Makes the scan use the named kernel from now on (tests, benchmarks); false when this
// processor does not run it. Call while no scan runs.
bool SelectKernel(std::string_view name);
// Every kernel this processor runs, the plain one first; for tests.
std::vector<Kernel> AvailableKernels();

}  // namespace quarnel::block_scan
