#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quarnel::block_scan {

// What the message-base scan needs to know of 64 bytes at p; bit i stands for p[i]. Every
// terminator ends a line (none is ever part of one), so a line starts right after each: the
// scan finds the lines that may begin with the origin prefix by their first two bytes and
// the terminator before them, with the same wide compares that find the line ends.
struct BlockBits {
    std::uint64_t ends;    // the last byte of each line end: CR, LF and Ctrl-Z, less a CR
                           // right before an LF (the LF ends that line)
    std::uint64_t terms;   // CR, LF and Ctrl-Z
    std::uint64_t starts;  // " *" right after a terminator: a line start
};

// Why a run over blocks stopped.
enum class Stop {
    kData,      // no block left before end
    kBatchEnd,  // the budget is used up; last_end is the batch's last byte
    kFull,      // found has no room for the next block's candidates; nothing of it is done
};

// Splits whole blocks of 64 bytes into lines by the line-read rule (255 bytes at most, the
// next byte then consumed whatever it is), counts them, and notes where a line may begin
// with the origin prefix: its first two bytes are " *". Reads from two bytes before block up
// to 66 bytes past the last block it looks at.
struct Run {
    const char* block;     // the next block; on return, the block where the run stopped
    const char* end;       // no block starts at or after end
    const char* last_end;  // the last byte consumed by the lines counted; the line being read
                           // starts right after it (a line may begin in an earlier block)
    std::size_t budget;    // lines still to count, at least 1; on return, what is left
    // The line after last_end began after a line cut at 255 bytes and has not been noted
    // yet (a line that follows a terminator is noted by its '*'). Cleared when noted.
    bool unnoted_line;
    // The starts of the lines that may begin with " *", in order; the run appends. The
    // capacity must hold at least 66 entries.
    const char** found;
    std::size_t found_count;
    std::size_t found_capacity;
};
using RunFn = Stop (*)(Run& run);
using BitsFn = BlockBits (*)(const char* p);  // reads p[-1] .. p[64]

struct Kernel {
    std::string_view name;
    RunFn run;
    BitsFn bits;
};

// The kernel the scan uses: the widest this processor runs (AVX-512BW, AVX2, SSE2, NEON or
// plain C++), chosen when first asked, unless a test chose another (TestSeams::ForceScanKernel).
Kernel SelectedKernel();
// Every kernel this processor runs, the plain one first; for tests.
std::vector<Kernel> AvailableKernels();

}  // namespace quarnel::block_scan
