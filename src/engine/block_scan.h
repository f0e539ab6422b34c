#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quarnel::block_scan {

// What the message-base scan needs to know of 64 bytes; bit i stands for the byte at p + i.
struct BlockMasks {
    std::uint64_t ends;        // line ends: CR, LF and Ctrl-Z, less an LF right after a CR
    std::uint64_t paired;      // CR bytes followed by an LF: that line end takes two bytes
    std::uint64_t candidates;  // '*' after a blank after a terminator: a line that may begin
                               // with " * Origin: " starts one byte before
    std::uint32_t count;       // line ends in the block
};

// Scans count blocks of 64 bytes from p on into out[0..count). Reads p[-2] .. p[64 * count].
using ScanBlocksFn = void (*)(const char* p, std::size_t count, BlockMasks* out);

struct Kernel {
    std::string_view name;
    ScanBlocksFn scan;
};

// The fastest kernel this processor runs (AVX-512, AVX2, SSE2 or plain C++).
Kernel BestKernel();
// Every kernel this processor runs, the plain one first; for tests.
std::vector<Kernel> AvailableKernels();

}  // namespace quarnel::block_scan
