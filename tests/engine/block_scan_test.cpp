#include "engine/block_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

namespace quarnel {
namespace {

using block_scan::BlockBits;
using block_scan::Kernel;
using block_scan::Run;
using block_scan::Stop;

bool IsTerminator(char c) { return c == '\r' || c == '\n' || c == '\x1a'; }

// The masks of the block at p, byte by byte from their definitions.
BlockBits Expected(const char* p) {
    BlockBits bits{0, 0};
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (IsTerminator(p[i]) && !(p[i] == '\n' && p[i - 1] == '\r')) bits.ends |= bit;
        if (p[i] == '*') bits.stars |= bit;
    }
    return bits;
}

std::string RandomBytes(std::mt19937& random, std::size_t size, std::size_t long_runs) {
    const char kBytes[] = {'\r', '\n', '\x1a', '*', ' ', ' ', 'x', 'x', 'x', '\0', '\xFF'};
    std::string bytes(size, 'x');
    for (char& c : bytes) c = kBytes[random() % sizeof kBytes];
    // Stretches without a line end, so that runs stop for long lines too.
    for (std::size_t i = 0; i < long_runs; ++i) {
        const std::size_t at = random() % (size - 400);
        bytes.replace(at, 200 + random() % 150, 300, 'x');
        bytes.resize(size);
    }
    return bytes;
}

TEST(BlockScan, EveryKernelGivesTheByteDefinitions) {
    const std::vector<Kernel> kernels = block_scan::AvailableKernels();
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        const std::string bytes = RandomBytes(random, 64 * 40, 0);
        for (std::size_t at = 1; at + 64 < bytes.size(); at += 1 + random() % 50) {
            const BlockBits want = Expected(bytes.data() + at);
            for (const Kernel& kernel : kernels) {
                const BlockBits got = kernel.bits(bytes.data() + at);
                ASSERT_EQ(got.ends, want.ends) << kernel.name << " at " << at;
                ASSERT_EQ(got.stars, want.stars) << kernel.name << " at " << at;
            }
        }
    }
}

struct Step {
    Stop stop;
    std::ptrdiff_t block;
    std::ptrdiff_t last_end;
    std::size_t budget;
    std::uint64_t done;
    std::uint64_t ends;
    std::uint64_t stars;
    std::vector<std::ptrdiff_t> found;
    bool operator==(const Step&) const = default;
};

// Runs a kernel over the bytes as the scan does, resuming after every stop, and records
// where it stopped and what it found.
std::vector<Step> Steps(const Kernel& kernel, const std::string& bytes, std::mt19937 random) {
    std::vector<Step> steps;
    const char* base = bytes.data();
    const char* found[5];
    Run run{base + 2, base + bytes.size() - 160, base + 1, 0, 1 + random() % 300, found, 0, 5, 0,
            0};
    while (true) {
        run.found_count = 0;
        const Stop stop = kernel.run(run);
        steps.push_back({stop,
                         run.block - base,
                         run.last_end - base,
                         run.budget,
                         run.done,
                         run.ends,
                         run.stars,
                         {}});
        for (std::size_t i = 0; i < run.found_count; ++i) {
            steps.back().found.push_back(found[i] - base);
            // Noted only where a line may begin with " *".
            EXPECT_EQ(found[i][0], ' ');
            EXPECT_EQ(found[i][1], '*');
            EXPECT_TRUE(IsTerminator(found[i][-1]));
        }
        if (stop == Stop::kData) break;
        if (stop == Stop::kBatchEnd) {
            // The batch took the block's first line end left; the next batch goes on after it.
            run.budget = 1 + random() % 300;
            const std::uint64_t first = run.ends & (0 - run.ends);
            run.done |= first | (first - 1);
            run.last_end = run.block + std::countr_zero(run.ends);
        } else if (stop == Stop::kLongLine) {
            run.last_end = run.block + 63;  // as though the exact rule took the long line
        }
        if (stop != Stop::kBatchEnd || run.done == ~std::uint64_t{0}) {
            run.block += 64;
            run.done = 0;
        }
    }
    return steps;
}

TEST(BlockScan, EveryKernelStopsWhereThePlainOneDoes) {
    const std::vector<Kernel> kernels = block_scan::AvailableKernels();
    std::mt19937 random(11);
    for (int round = 0; round < 10; ++round) {
        const std::string bytes = RandomBytes(random, 64 * 400, 20);
        const std::vector<Step> plain = Steps(kernels.front(), bytes, random);
        for (const Stop stop : {Stop::kBatchEnd, Stop::kFull, Stop::kLongLine}) {
            EXPECT_TRUE(std::any_of(plain.begin(), plain.end(),
                                    [&](const Step& step) { return step.stop == stop; }))
                << "round " << round << " never stops with " << static_cast<int>(stop);
        }
        for (const Kernel& kernel : kernels) {
            EXPECT_TRUE(Steps(kernel, bytes, random) == plain) << kernel.name << " round " << round;
        }
    }
}

}  // namespace
}  // namespace quarnel
