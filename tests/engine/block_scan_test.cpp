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
    BlockBits bits{0, 0, 0};
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (IsTerminator(p[i])) bits.terms |= bit;
        if (IsTerminator(p[i]) && !(p[i] == '\r' && p[i + 1] == '\n')) bits.ends |= bit;
        if (IsTerminator(p[i - 1]) && p[i] == ' ' && p[i + 1] == '*') bits.starts |= bit;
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
                ASSERT_EQ(got.terms, want.terms) << kernel.name << " at " << at;
                ASSERT_EQ(got.starts, want.starts) << kernel.name << " at " << at;
            }
        }
    }
}

// The widest kernel the processor runs is the one chosen; one it does not run is never
// offered. The tests here check every kernel offered, so a kernel this processor lacks is
// checked only on one that has it.
TEST(BlockScan, ChoosesTheWidestKernelThisProcessorRuns) {
    std::vector<std::string> expected{"plain"};
    std::string missing;  // a kernel of this architecture the processor does not run
#if defined(__x86_64__)
    __builtin_cpu_init();
    expected.push_back("sse2");
    if (__builtin_cpu_supports("avx2")) expected.push_back("avx2");
    if (__builtin_cpu_supports("avx512bw")) {
        expected.push_back("avx512bw");
    } else {
        missing = "avx512bw";
    }
#elif defined(__aarch64__)
    expected.push_back("neon");
#endif
    std::vector<std::string> offered;
    for (const Kernel& kernel : block_scan::AvailableKernels()) offered.emplace_back(kernel.name);
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(block_scan::SelectedKernel().name, expected.back());
    if (!missing.empty()) {
        EXPECT_FALSE(TestSeams::ForceScanKernel(missing));
        GTEST_SKIP() << "the choice is checked; this processor has no " << missing
                     << ", so that kernel's scan is checked only on one that has it";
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
// terminator), with random budgets up to max_budget, and records every stop.
std::vector<Step> Steps(const Kernel& kernel, const std::string& bytes, std::mt19937 random,
                        std::size_t max_budget) {
    std::vector<Step> steps;
    const char* base = bytes.data();
    const char* found[80];
    Run run{
        base + 2, base + bytes.size() - 160, base + 1, 1 + random() % max_budget, false, found, 0,
        80};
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
        if (stop == Stop::kBatchEnd) run.budget = 1 + random() % max_budget;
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

// Runs every kernel over bytes with random budgets (1: a stop after every line) and checks
// the plain kernel's stops against the line-read rule, and every other kernel's against the
// plain one's.
void CheckRuns(const std::vector<Kernel>& kernels, const std::string& bytes, std::mt19937& random,
               std::size_t max_budget, const std::string& where, std::size_t min_batches) {
    const std::vector<std::ptrdiff_t> starts = LineStarts(bytes);
    const std::vector<Step> plain = Steps(kernels.front(), bytes, random, max_budget);

    // After n lines counted, the next line starts where the rule starts line n + 1.
    std::size_t counted = 0;
    std::size_t batches = 0;
    std::vector<std::ptrdiff_t> found;
    for (const Step& step : plain) {
        counted += step.budget_in - step.budget;
        found.insert(found.end(), step.found.begin(), step.found.end());
        if (step.stop == Stop::kFull) continue;
        ASSERT_LT(counted, starts.size()) << where;
        EXPECT_EQ(step.last_end + 1, starts[counted]) << where << " line " << counted;
        if (step.stop == Stop::kBatchEnd) {
            EXPECT_EQ(step.budget, 0u);
            ++batches;
        }
    }
    EXPECT_GE(batches, min_batches) << where;

    // The lines noted are exactly those that begin with " *", in order (away from the end,
    // where a line may be noted before its block is scanned).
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
    EXPECT_EQ(noted, star_lines) << where;

    for (const Kernel& kernel : kernels) {
        EXPECT_TRUE(Steps(kernel, bytes, random, max_budget) == plain)
            << kernel.name << " " << where;
    }
}

TEST(BlockScan, RunsSplitLinesByTheRuleAndNoteEveryStarLine) {
    const std::vector<Kernel> kernels = block_scan::AvailableKernels();
    std::mt19937 random(11);
    for (int round = 0; round < 12; ++round) {
        // No long lines, a few, or mostly long lines.
        const std::size_t long_runs = round % 3 == 0 ? 0 : (round % 3 == 1 ? 20 : 200);
        CheckRuns(kernels, RandomBytes(random, 64 * 400, long_runs), random, 60,
                  "round " + std::to_string(round), 6);
    }
}

// Lines of 254, 255 and 256 bytes with every line end, so that the 255th byte, the
// terminator and a CR LF split between two blocks come at every place of a block; each is
// followed by a line that may be an origin line. Every line is a batch of its own, so every
// line end is checked.
TEST(BlockScan, LinesAroundTheLimitAtEveryPlaceOfABlock) {
    const std::vector<Kernel> kernels = block_scan::AvailableKernels();
    std::mt19937 random(5);
    const char* const kEnds[] = {"\r\n", "\r", "\n", "\x1a", "\n\r"};
    for (std::size_t shift = 0; shift < 64; ++shift) {
        std::string bytes = std::string(shift, '-') + "\r";
        for (std::size_t length : {254u, 255u, 256u}) {
            for (const char* end : kEnds) {
                bytes += std::string(length, 'x') + end + " * Origin: A (1)\r\n";
            }
        }
        bytes += std::string(200, '\n');
        CheckRuns(kernels, bytes, random, 1, "shift " + std::to_string(shift), 50);
    }
}

}  // namespace
}  // namespace quarnel
