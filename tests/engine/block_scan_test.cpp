#include "engine/block_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

#include "engine/test_seams.h"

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

// The widest kernel the processor runs is the one chosen; one it does not run is never
// offered. The tests here check every kernel offered, so a kernel this processor lacks is
// checked only on one that has it.
TEST(BlockScan, ChoosesTheWidestKernelThisProcessorRuns) {
    std::vector<std::string> expected{"plain"};
    bool avx512 = false;
#if defined(__x86_64__)
    __builtin_cpu_init();
    expected.push_back("sse2");
    if (__builtin_cpu_supports("avx2")) expected.push_back("avx2");
    avx512 = __builtin_cpu_supports("avx512bw");
    if (avx512) expected.push_back("avx512bw");
#endif
    std::vector<std::string> offered;
    for (const Kernel& kernel : block_scan::AvailableKernels()) offered.emplace_back(kernel.name);
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(block_scan::SelectedKernel().name, expected.back());
    if (!avx512) {
        EXPECT_FALSE(TestSeams::ForceScanKernel("avx512bw"));
        GTEST_SKIP() << "the choice is checked; this processor has no AVX-512BW, so that kernel's "
                        "scan is checked only on one that has it";
    }
}

struct Step {
    Stop stop;
    std::ptrdiff_t block;
    std::ptrdiff_t last_end;
    std::size_t budget_in;
    std::size_t budget;
    bool unnoted_line;
    std::vector<std::ptrdiff_t> found;
    bool operator==(const Step&) const = default;
};

// Runs a kernel over the bytes as the scan does, from offset 2 (a line start after a
// terminator), with random budgets, and records every stop.
std::vector<Step> Steps(const Kernel& kernel, const std::string& bytes, std::mt19937 random) {
    std::vector<Step> steps;
    const char* base = bytes.data();
    const char* found[80];
    Run run{base + 2, base + bytes.size() - 160, base + 1, 1 + random() % 60, false, found, 0, 80};
    while (true) {
        run.found_count = 0;
        const std::size_t budget_in = run.budget;
        const Stop stop = kernel.run(run);
        steps.push_back({stop,
                         run.block - base,
                         run.last_end - base,
                         budget_in,
                         run.budget,
                         run.unnoted_line,
                         {}});
        for (std::size_t i = 0; i < run.found_count; ++i) {
            steps.back().found.push_back(found[i] - base);
        }
        if (stop == Stop::kData) break;
        if (stop == Stop::kBatchEnd) run.budget = 1 + random() % 60;
    }
    return steps;
}

// The line-read rule byte by byte from offset 2: where each line starts, and where the line
// after the last one would.
std::vector<std::ptrdiff_t> LineStarts(const std::string& bytes) {
    std::vector<std::ptrdiff_t> starts;
    std::size_t i = 2;
    while (i < bytes.size()) {
        starts.push_back(static_cast<std::ptrdiff_t>(i));
        std::size_t length = 0;
        while (i < bytes.size() && !IsTerminator(bytes[i]) && length < 255) {
            ++i;
            ++length;
        }
        if (i < bytes.size()) {
            const char end = bytes[i++];
            if (end == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
        }
    }
    starts.push_back(static_cast<std::ptrdiff_t>(i));
    return starts;
}

TEST(BlockScan, RunsSplitLinesByTheRuleAndNoteEveryStarLine) {
    const std::vector<Kernel> kernels = block_scan::AvailableKernels();
    std::mt19937 random(11);
    for (int round = 0; round < 12; ++round) {
        // No long lines, a few, or mostly long lines.
        const std::size_t long_runs = round % 3 == 0 ? 0 : (round % 3 == 1 ? 20 : 200);
        const std::string bytes = RandomBytes(random, 64 * 400, long_runs);
        const std::vector<std::ptrdiff_t> starts = LineStarts(bytes);
        const std::vector<Step> plain = Steps(kernels.front(), bytes, random);

        // After n lines counted, the next line starts where the rule starts line n + 1.
        std::size_t counted = 0;
        std::size_t batches = 0;
        std::vector<std::ptrdiff_t> found;
        for (const Step& step : plain) {
            counted += step.budget_in - step.budget;
            found.insert(found.end(), step.found.begin(), step.found.end());
            if (step.stop == Stop::kFull) continue;
            ASSERT_LT(counted, starts.size()) << "round " << round;
            EXPECT_EQ(step.last_end + 1, starts[counted])
                << "round " << round << " line " << counted;
            if (step.stop == Stop::kBatchEnd) {
                EXPECT_EQ(step.budget, 0u);
                ++batches;
            }
        }
        EXPECT_GT(batches, 5u) << "round " << round;

        // The lines noted are exactly those that begin with " *", in order (away from the
        // end, where a line may be noted before its block is scanned).
        const std::ptrdiff_t scanned = plain.back().block - 64;
        std::vector<std::ptrdiff_t> star_lines;
        for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
            if (starts[k] + 2 < scanned && bytes[static_cast<std::size_t>(starts[k])] == ' ' &&
                bytes[static_cast<std::size_t>(starts[k]) + 1] == '*') {
                star_lines.push_back(starts[k]);
            }
        }
        std::vector<std::ptrdiff_t> noted;
        for (std::ptrdiff_t at : found) {
            if (at + 2 < scanned) noted.push_back(at);
        }
        EXPECT_EQ(noted, star_lines) << "round " << round;

        for (const Kernel& kernel : kernels) {
            EXPECT_TRUE(Steps(kernel, bytes, random) == plain) << kernel.name << " round " << round;
        }
    }
}

}  // namespace
}  // namespace quarnel
