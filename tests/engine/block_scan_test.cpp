#include "engine/block_scan.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

namespace quarnel {
namespace {

using block_scan::BlockMasks;

bool IsTerminator(char c) { return c == '\r' || c == '\n' || c == '\x1a'; }

// The masks of the block at p, byte by byte from their definitions.
BlockMasks Expected(const char* p) {
    BlockMasks m{0, 0, 0, 0};
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (IsTerminator(p[i]) && !(p[i] == '\n' && p[i - 1] == '\r')) m.ends |= bit;
        if (p[i] == '\r' && p[i + 1] == '\n') m.paired |= bit;
        if (p[i] == '*' && p[i - 1] == ' ' && IsTerminator(p[i - 2])) m.candidates |= bit;
    }
    m.count = static_cast<std::uint32_t>(std::popcount(m.ends));
    return m;
}

TEST(BlockScan, EveryKernelAgreesWithTheByteDefinitions) {
    const std::vector<block_scan::Kernel> kernels = block_scan::AvailableKernels();
    ASSERT_FALSE(kernels.empty());
    std::mt19937 random(7);
    const char kBytes[] = {'\r', '\n', '\x1a', '*', ' ', 'x', '\0', '\xFF'};
    constexpr std::size_t kBlocks = 40;
    for (int round = 0; round < 50; ++round) {
        std::string bytes(kBlocks * 64 + 16, 'x');
        for (char& c : bytes) c = kBytes[random() % sizeof kBytes];
        // Start at every offset within a vector's width, so the carries across the first
        // byte and across blocks are tried with every neighbour.
        const std::size_t offset = 2 + static_cast<std::size_t>(round % 13);
        const char* p = bytes.data() + offset;
        const std::size_t count = kBlocks - 1;
        for (const block_scan::Kernel& kernel : kernels) {
            std::vector<BlockMasks> got(count);
            kernel.scan(p, count, got.data());
            for (std::size_t b = 0; b < count; ++b) {
                const BlockMasks want = Expected(p + 64 * b);
                ASSERT_EQ(got[b].ends, want.ends) << kernel.name << " block " << b;
                ASSERT_EQ(got[b].paired, want.paired) << kernel.name << " block " << b;
                ASSERT_EQ(got[b].candidates, want.candidates) << kernel.name << " block " << b;
                ASSERT_EQ(got[b].count, want.count) << kernel.name << " block " << b;
            }
        }
    }
}

}  // namespace
}  // namespace quarnel
