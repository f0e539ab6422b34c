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
#if defined(__aarch64__) && defined(__ARM_NEON)
#define QUARNEL_NEON_KERNEL 1
#include <arm_neon.h>
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace quarnel::block_scan {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1a';
constexpr std::ptrdiff_t kMaxLine = 255;

bool IsTerminator(char c) { return c == kCr || c == kLf || c == kCtrlZ; }

// The last byte a line end at p consumes: a CR LF goes whole.
const char* EndOfLineEnd(const char* p) {
    return p + static_cast<int>((p[0] == kCr) & (p[1] == kLf));
}

// A block's masks from those of its bytes (bit i for p[i]): CR, LF, Ctrl-Z and blanks; of the
// bytes after them (bit i for p[i + 1]): LF and '*'; term_before tells whether p[-1] is a
// terminator.
BlockBits Combine(std::uint64_t cr, std::uint64_t lf, std::uint64_t ctrl_z, std::uint64_t blank,
                  std::uint64_t lf_next, std::uint64_t star_next, bool term_before) {
    const std::uint64_t terms = cr | lf | ctrl_z;
    return {terms & ~(cr & lf_next), terms,
            ((terms << 1) | static_cast<std::uint64_t>(term_before)) & blank & star_next};
}

// Bits 0 .. n of a block's mask (n may lie past the block).
std::uint64_t UpTo(std::ptrdiff_t n) {
    return n >= 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << n) - 1;
}

// A block holds at most this many line starts that may begin with the prefix (a terminator,
// a blank and a star each), and one line after a cut at 255 bytes.
constexpr std::size_t kMaxFoundPerBlock = 64 / 3 + 1 + 1;

// The loop shared by every kernel. Isa::Bits gives the masks of one block; the loop is
// compiled into each kernel's own function (flatten), so it runs on the kernel's
// instructions. The usual block costs a few mask operations and no branch that depends on
// the bytes; a block where a batch ends or a line reaches 255 bytes goes line by line.
template <class Isa>
Stop RunBlocks(Run& run) {
    const char* block = run.block;
    const char* last = run.last_end;
    std::size_t budget = run.budget;
    const char** const found = run.found;
    std::size_t count_found = run.found_count;

    const auto note = [&](std::uint64_t starts) {
        for (; starts != 0; starts &= starts - 1) {
            found[count_found++] = block + std::countr_zero(starts);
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

    const char* const end = run.end;
    const std::size_t room = run.found_capacity - kMaxFoundPerBlock;
    // Whether the byte before the block is a terminator: the last bit of the block before,
    // once there is one.
    bool term_before = block < end && IsTerminator(block[-1]);
    Stop stop = Stop::kData;
    for (; block < end; block += 64) {
        // The bytes up to last belong to counted lines. Only in the block a run resumes in
        // (or right after a CR LF that ends a block) can last lie in the block.
        const std::ptrdiff_t counted = last - block;
        if (counted >= 63) {
            term_before = IsTerminator(block[63]);
            continue;
        }
        if (count_found > room) {
            stop = Stop::kFull;
            break;
        }
        const BlockBits bits = Isa::Bits(block, term_before);
        term_before = (bits.terms >> 63) != 0;
        std::uint64_t ends = bits.ends;
        std::uint64_t terms = bits.terms;
        std::uint64_t starts = bits.starts;
        if (counted >= 0) [[unlikely]] {
            const std::uint64_t rest = ~UpTo(counted);
            ends &= rest;
            terms &= rest;
            starts &= rest;
        }

        // The usual block: the line being read ends in it at most 255 bytes long (or goes on
        // past it shorter than that), and the batch goes on.
        const int first = std::countr_zero(terms);  // 64 without one
        const auto count = static_cast<std::size_t>(std::popcount(ends));
        if ((block + first) - last <= kMaxLine + 1 && count < budget) {
            budget -= count;
            last = ends != 0 ? block + (63 - std::countl_zero(ends)) : last;
            // Most blocks hold no such line and a few one: the first is written whether
            // or not there is one (the room is there), so that neither costs a branch that
            // the bytes decide.
            found[count_found] = block + std::countr_zero(starts);
            count_found += starts != 0 ? 1 : 0;
            starts &= starts - 1;
            if (starts != 0) [[unlikely]]
                note(starts);
            continue;
        }

        // Line by line: a line reaches 255 bytes, or the batch ends, in this block.
        bool batch_end = false;
        while (true) {
            const char* line = last + 1;
            const char* cut = line + kMaxLine;  // the byte after 255 of the line
            // The line's first terminator, when it lies before the end of the block: a CR
            // right before the block whose LF opens it was left to this block.
            const char* term = nullptr;
            if (line < block && block[-1] == kCr) {
                term = block - 1;
            } else if (terms != 0) {
                term = block + std::countr_zero(terms);
            }
            const bool forced = term == nullptr || term > cut;
            if (!forced) {
                last = EndOfLineEnd(term);
            } else if (cut < block + 64) {
                last = cut;  // consumed as though it were a terminator
            } else {
                break;
            }
            const std::uint64_t upto = UpTo(last - block);
            ends &= ~upto;
            terms &= ~upto;
            note(starts & upto);
            starts &= ~upto;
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
        note(starts);
    }
    run.block = block;
    run.last_end = last;
    run.budget = budget;
    run.found_count = count_found;
    return stop;
}

// Byte by byte.
struct Plain {
    static BlockBits Bits(const char* p, bool term_before) {
        std::uint64_t cr = 0;
        std::uint64_t lf = 0;
        std::uint64_t ctrl_z = 0;
        std::uint64_t blank = 0;
        std::uint64_t star = 0;
        for (int i = 0; i < 64; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (p[i] == kCr) cr |= bit;
            if (p[i] == kLf) lf |= bit;
            if (p[i] == kCtrlZ) ctrl_z |= bit;
            if (p[i] == ' ') blank |= bit;
            if (p[i] == '*') star |= bit;
        }
        const std::uint64_t top = std::uint64_t{1} << 63;
        return Combine(cr, lf, ctrl_z, blank, (lf >> 1) | (p[64] == kLf ? top : 0),
                       (star >> 1) | (p[64] == '*' ? top : 0), term_before);
    }
};

[[gnu::flatten]] Stop RunPlain(Run& run) { return RunBlocks<Plain>(run); }
BlockBits BitsPlain(const char* p) { return Plain::Bits(p, IsTerminator(p[-1])); }

#if defined(QUARNEL_X86_KERNELS)

std::uint64_t Mask16(__m128i hits) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits)) & 0xFFFFu;
}

// Each kernel spells out its parts of a block: a loop over them kept the compiler from
// unrolling and made it shift by a variable count. A part compares the bytes at p, at p + 1
// and at p - 1, so that its three masks come out whole, each with one movemask.
struct Sse2 {
    static __m128i Terminators(__m128i v) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCr)),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8(kLf))),
                            _mm_cmpeq_epi8(v, _mm_set1_epi8(kCtrlZ)));
    }
    // The masks of the 16 bytes at p, as the low 16 bits.
    static BlockBits Part(const char* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
        const __m128i terms = Terminators(v);
        const __m128i cr_lf = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCr)),
                                            _mm_cmpeq_epi8(next, _mm_set1_epi8(kLf)));
        const __m128i starts =
            _mm_and_si128(_mm_and_si128(Terminators(before), _mm_cmpeq_epi8(v, _mm_set1_epi8(' '))),
                          _mm_cmpeq_epi8(next, _mm_set1_epi8('*')));
        return {Mask16(_mm_andnot_si128(cr_lf, terms)), Mask16(terms), Mask16(starts)};
    }
    // The terminator before the block is among the bytes it compares.
    static BlockBits Bits(const char* p, bool /*term_before*/) {
        const BlockBits a = Part(p);
        const BlockBits b = Part(p + 16);
        const BlockBits c = Part(p + 32);
        const BlockBits d = Part(p + 48);
        return {a.ends | (b.ends << 16) | (c.ends << 32) | (d.ends << 48),
                a.terms | (b.terms << 16) | (c.terms << 32) | (d.terms << 48),
                a.starts | (b.starts << 16) | (c.starts << 32) | (d.starts << 48)};
    }
};

[[gnu::flatten]] Stop RunSse2(Run& run) { return RunBlocks<Sse2>(run); }
BlockBits BitsSse2(const char* p) { return Sse2::Bits(p, false); }

struct Avx2 {
    [[gnu::target("avx2")]] static __m256i Terminators(__m256i v) {
        return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(kCr)),
                                               _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kLf))),
                               _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kCtrlZ)));
    }
    [[gnu::target("avx2")]] static std::uint64_t Mask32(__m256i hits) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
    }
    // The masks of the 32 bytes at p, as the low 32 bits.
    [[gnu::target("avx2")]] static BlockBits Half(const char* p) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
        const __m256i terms = Terminators(v);
        const __m256i cr_lf = _mm256_and_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(kCr)),
                                               _mm256_cmpeq_epi8(next, _mm256_set1_epi8(kLf)));
        const __m256i starts = _mm256_and_si256(
            _mm256_and_si256(Terminators(before), _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' '))),
            _mm256_cmpeq_epi8(next, _mm256_set1_epi8('*')));
        return {Mask32(_mm256_andnot_si256(cr_lf, terms)), Mask32(terms), Mask32(starts)};
    }
    [[gnu::target("avx2")]] static BlockBits Bits(const char* p, bool /*term_before*/) {
        const BlockBits low = Half(p);
        const BlockBits high = Half(p + 32);
        return {low.ends | (high.ends << 32), low.terms | (high.terms << 32),
                low.starts | (high.starts << 32)};
    }
};

[[gnu::target("avx2,popcnt,bmi,lzcnt"), gnu::flatten]] Stop RunAvx2(Run& run) {
    return RunBlocks<Avx2>(run);
}
[[gnu::target("avx2"), gnu::flatten]] BlockBits BitsAvx2(const char* p) {
    return Avx2::Bits(p, false);
}

// One 64-byte compare per byte value gives its mask directly.
struct Avx512 {
    [[gnu::target("avx512f,avx512bw")]] static BlockBits Bits(const char* p, bool term_before) {
        const __m512i v = _mm512_loadu_si512(p);
        const __m512i next = _mm512_loadu_si512(p + 1);
        return Combine(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kCr)),
                       _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kLf)),
                       _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kCtrlZ)),
                       _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' ')),
                       _mm512_cmpeq_epi8_mask(next, _mm512_set1_epi8(kLf)),
                       _mm512_cmpeq_epi8_mask(next, _mm512_set1_epi8('*')), term_before);
    }
};

[[gnu::target("avx512f,avx512bw,popcnt,bmi,lzcnt"), gnu::flatten]] Stop RunAvx512(Run& run) {
    return RunBlocks<Avx512>(run);
}
[[gnu::target("avx512f,avx512bw"), gnu::flatten]] BlockBits BitsAvx512(const char* p) {
    return Avx512::Bits(p, IsTerminator(p[-1]));
}

#endif

#if defined(QUARNEL_NEON_KERNEL)

// NEON has no movemask: the bits of 64 compare results (0xFF or 0) are gathered by weighing
// each byte with its bit within eight and adding neighbours pairwise three times.
std::uint64_t Mask64(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
    static const std::uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                              1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t weights = vld1q_u8(kWeights);
    const uint8x16_t ab = vpaddq_u8(vandq_u8(a, weights), vandq_u8(b, weights));
    const uint8x16_t cd = vpaddq_u8(vandq_u8(c, weights), vandq_u8(d, weights));
    const uint8x16_t abcd = vpaddq_u8(ab, cd);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(abcd, abcd)), 0);
}

struct Neon {
    struct Part {
        uint8x16_t ends;
        uint8x16_t terms;
        uint8x16_t starts;
    };
    static uint8x16_t Terminators(uint8x16_t v) {
        return vorrq_u8(vorrq_u8(vceqq_u8(v, vdupq_n_u8(kCr)), vceqq_u8(v, vdupq_n_u8(kLf))),
                        vceqq_u8(v, vdupq_n_u8(kCtrlZ)));
    }
    // The compare results of the 16 bytes at p.
    static Part Compare(const char* p) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
        const uint8x16_t v = vld1q_u8(bytes);
        const uint8x16_t next = vld1q_u8(bytes + 1);
        const uint8x16_t before = vld1q_u8(bytes - 1);
        const uint8x16_t terms = Terminators(v);
        const uint8x16_t cr_lf =
            vandq_u8(vceqq_u8(v, vdupq_n_u8(kCr)), vceqq_u8(next, vdupq_n_u8(kLf)));
        const uint8x16_t starts =
            vandq_u8(vandq_u8(Terminators(before), vceqq_u8(v, vdupq_n_u8(' '))),
                     vceqq_u8(next, vdupq_n_u8('*')));
        return {vbicq_u8(terms, cr_lf), terms, starts};
    }
    // The terminator before the block is among the bytes it compares.
    static BlockBits Bits(const char* p, bool /*term_before*/) {
        const Part a = Compare(p);
        const Part b = Compare(p + 16);
        const Part c = Compare(p + 32);
        const Part d = Compare(p + 48);
        return {Mask64(a.ends, b.ends, c.ends, d.ends), Mask64(a.terms, b.terms, c.terms, d.terms),
                Mask64(a.starts, b.starts, c.starts, d.starts)};
    }
};

[[gnu::flatten]] Stop RunNeon(Run& run) { return RunBlocks<Neon>(run); }
BlockBits BitsNeon(const char* p) { return Neon::Bits(p, false); }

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
    const bool bit_ops =
        __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") && HasLzcnt();
    if (bit_ops && __builtin_cpu_supports("avx2")) {
        kernels.push_back({"avx2", RunAvx2, BitsAvx2});
    }
    if (bit_ops && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
        kernels.push_back({"avx512bw", RunAvx512, BitsAvx512});
    }
#endif
#if defined(QUARNEL_NEON_KERNEL)
    // Every arm64 processor has Advanced SIMD; asked all the same, as the others are.
    if ((getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0) kernels.push_back({"neon", RunNeon, BitsNeon});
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
