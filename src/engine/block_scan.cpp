#include "engine/block_scan.h"

#include <bit>
#include <cassert>

#include "engine/run_values.h"
#include "engine/test_seams.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUARNEL_X86_KERNELS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace quarnel::block_scan {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1a';
constexpr std::ptrdiff_t kMaxLine = 255;

bool IsTerminator(char c) { return c == kCr || c == kLf || c == kCtrlZ; }

// The last byte a line end at p consumes: a CR LF goes whole.
const char* EndOfLineEnd(const char* p) { return p + (p[0] == kCr && p[1] == kLf ? 1 : 0); }

// Bits 0 .. n of a block's mask (n may lie past the block).
std::uint64_t UpTo(std::ptrdiff_t n) {
    return n >= 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << n) - 1;
}

// The loop shared by every kernel. Isa::Bits gives the masks of one block; the loop is
// compiled into each kernel's own function (flatten), so it runs on the kernel's
// instructions.
template <class Isa>
Stop RunBlocks(Run& run) {
    const char* block = run.block;
    const char* last = run.last_end;
    std::size_t budget = run.budget;
    const char** const found = run.found;
    std::size_t count_found = run.found_count;

    // A '*' at bit i after a blank and a terminator: the line that starts at the blank.
    const auto note_stars = [&](std::uint64_t stars) {
        for (; stars != 0; stars &= stars - 1) {
            const char* line = block + std::countr_zero(stars) - 1;
            if (line[0] == ' ' && IsTerminator(line[-1])) found[count_found++] = line;
        }
    };
    // A line that began after a line cut at 255 bytes: no terminator before it.
    const auto note_cut_line = [&](const char* line) {
        if (line[0] == ' ' && line[1] == '*') found[count_found++] = line;
    };
    if (run.unnoted_line) {
        note_cut_line(last + 1);
        run.unnoted_line = false;
    }

    Stop stop = Stop::kData;
    for (; block < run.end; block += 64) {
        // The bytes up to last belong to counted lines.
        const std::ptrdiff_t counted = last - block;
        if (counted >= 63) continue;
        const std::uint64_t done = counted < 0 ? 0 : UpTo(counted);
        const BlockBits bits = Isa::Bits(block);
        std::uint64_t ends = bits.ends & ~done;
        std::uint64_t stars = bits.stars & ~done;
        if (count_found + static_cast<std::size_t>(std::popcount(stars)) + 1 > run.found_capacity) {
            stop = Stop::kFull;
            break;
        }

        // The usual block: the line being read ends in it at most 255 bytes long (or goes on
        // past it shorter than that), and the batch goes on.
        const int first = ends != 0 ? std::countr_zero(ends) : 64;
        const auto count = static_cast<std::size_t>(std::popcount(ends));
        if ((block + first) - (last + 1) <= kMaxLine && count < budget) {
            budget -= count;
            if (ends != 0) last = EndOfLineEnd(block + (63 - std::countl_zero(ends)));
            note_stars(stars);
            continue;
        }

        // Line by line: a line reaches 255 bytes, or the batch ends, in this block.
        bool batch_end = false;
        while (true) {
            const char* cut = last + 1 + kMaxLine;  // the byte after 255 of the line
            const char* next_end = ends != 0 ? block + std::countr_zero(ends) : nullptr;
            const bool forced = next_end == nullptr || next_end > cut;
            if (!forced) {
                last = EndOfLineEnd(next_end);
            } else if (cut < block + 64) {
                last = cut;  // consumed as though it were a terminator
            } else {
                break;
            }
            const std::uint64_t upto = UpTo(last - block);
            ends &= ~upto;
            note_stars(stars & upto);
            stars &= ~upto;
            if (--budget == 0) {
                run.unnoted_line = forced;
                batch_end = true;
                break;
            }
            if (forced) note_cut_line(last + 1);
        }
        if (batch_end) {
            stop = Stop::kBatchEnd;
            break;
        }
        note_stars(stars);
    }
    run.block = block;
    run.last_end = last;
    run.budget = budget;
    run.found_count = count_found;
    return stop;
}

struct Plain {
    static BlockBits Bits(const char* p) {
        BlockBits bits{0, 0};
        for (int i = 0; i < 64; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (IsTerminator(p[i]) && !(p[i] == kLf && p[i - 1] == kCr)) bits.ends |= bit;
            if (p[i] == '*') bits.stars |= bit;
        }
        return bits;
    }
};

[[gnu::flatten]] Stop RunPlain(Run& run) { return RunBlocks<Plain>(run); }
BlockBits BitsPlain(const char* p) { return Plain::Bits(p); }

#if defined(QUARNEL_X86_KERNELS)

std::uint64_t Mask16(__m128i hits) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits)) & 0xFFFFu;
}

struct Sse2 {
    static BlockBits Bits(const char* p) {
        BlockBits bits{0, 0};
        for (int i = 0; i < 64; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
            const __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8(kLf));
            const __m128i terminators =
                _mm_or_si128(_mm_or_si128(lf, _mm_cmpeq_epi8(v, _mm_set1_epi8(kCr))),
                             _mm_cmpeq_epi8(v, _mm_set1_epi8(kCtrlZ)));
            const __m128i paired = _mm_and_si128(lf, _mm_cmpeq_epi8(before, _mm_set1_epi8(kCr)));
            const auto shift = static_cast<unsigned>(i);
            bits.ends |= Mask16(_mm_andnot_si128(paired, terminators)) << shift;
            bits.stars |= Mask16(_mm_cmpeq_epi8(v, _mm_set1_epi8('*'))) << shift;
        }
        return bits;
    }
};

[[gnu::flatten]] Stop RunSse2(Run& run) { return RunBlocks<Sse2>(run); }
BlockBits BitsSse2(const char* p) { return Sse2::Bits(p); }

struct Avx2 {
    [[gnu::target("avx2")]] static std::uint64_t Mask32(__m256i hits) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
    }
    [[gnu::target("avx2")]] static BlockBits Bits(const char* p) {
        BlockBits bits{0, 0};
        for (int i = 0; i < 64; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i - 1));
            const __m256i lf = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kLf));
            const __m256i terminators =
                _mm256_or_si256(_mm256_or_si256(lf, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kCr))),
                                _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kCtrlZ)));
            const __m256i paired =
                _mm256_and_si256(lf, _mm256_cmpeq_epi8(before, _mm256_set1_epi8(kCr)));
            const auto shift = static_cast<unsigned>(i);
            bits.ends |= Mask32(_mm256_andnot_si256(paired, terminators)) << shift;
            bits.stars |= Mask32(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('*'))) << shift;
        }
        return bits;
    }
};

[[gnu::target("avx2,popcnt,bmi,lzcnt"), gnu::flatten]] Stop RunAvx2(Run& run) {
    return RunBlocks<Avx2>(run);
}
[[gnu::target("avx2"), gnu::flatten]] BlockBits BitsAvx2(const char* p) { return Avx2::Bits(p); }

#endif

}  // namespace

#if defined(QUARNEL_X86_KERNELS)
namespace {
// Not every compiler knows "lzcnt" as a name for __builtin_cpu_supports (clang 14 does
// not), so the processor is asked itself: CPUID 0x80000001, ECX bit 5.
bool HasLzcnt() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
}
}  // namespace
#endif

std::vector<Kernel> AvailableKernels() {
    std::vector<Kernel> kernels{{"plain", RunPlain, BitsPlain}};
#if defined(QUARNEL_X86_KERNELS)
    __builtin_cpu_init();
    kernels.push_back({"sse2", RunSse2, BitsSse2});
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
        __builtin_cpu_supports("bmi") && HasLzcnt()) {
        kernels.push_back({"avx2", RunAvx2, BitsAvx2});
    }
#endif
    return kernels;
}

namespace {

Kernel& Selected() {
    static Kernel selected = AvailableKernels().back();
    return selected;
}

}  // namespace

Kernel SelectedKernel() { return Selected(); }

}  // namespace quarnel::block_scan

namespace quarnel {

bool TestSeams::ForceScanKernel(std::string_view name) {
    assert(!Quarn.RunExists.load());
    for (const block_scan::Kernel& kernel : block_scan::AvailableKernels()) {
        if (kernel.name == name) {
            block_scan::Selected() = kernel;
            return true;
        }
    }
    return false;
}

}  // namespace quarnel
