#include "engine/block_scan.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUARNEL_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace quarnel::block_scan {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1a';

// Byte classes of one block, one bit per byte.
struct RawMasks {
    std::uint64_t cr;
    std::uint64_t lf;
    std::uint64_t ctrl_z;
    std::uint64_t star;
    std::uint64_t blank;
};

// The bits of the bytes before a block that its masks depend on.
struct Carry {
    std::uint64_t cr;           // bit 0: p[-1] is a CR
    std::uint64_t terminators;  // bit 0: p[-2], bit 1: p[-1] is a terminator
    std::uint64_t blank;        // bit 0: p[-1] is a blank
};

bool IsTerminator(char c) { return c == kCr || c == kLf || c == kCtrlZ; }

Carry StartCarry(const char* p) {
    return {p[-1] == kCr ? 1u : 0u,
            (IsTerminator(p[-2]) ? 1u : 0u) | (IsTerminator(p[-1]) ? 2u : 0u),
            p[-1] == ' ' ? 1u : 0u};
}

// Plain scalar code, inlined into every kernel, so it takes on the kernel's instructions.
[[gnu::always_inline]] inline BlockMasks Combine(const RawMasks& m, Carry& carry, const char* p) {
    const std::uint64_t terminators = m.cr | m.lf | m.ctrl_z;
    BlockMasks out;
    // An LF right after a CR belongs to the CR's line end.
    out.ends = terminators & ~(m.lf & ((m.cr << 1) | carry.cr));
    out.paired = m.cr & ((m.lf >> 1) | (std::uint64_t{p[64] == kLf} << 63));
    out.candidates =
        m.star & ((m.blank << 1) | carry.blank) & ((terminators << 2) | carry.terminators);
    out.count = static_cast<std::uint32_t>(__builtin_popcountll(out.ends));
    carry = {m.cr >> 63, terminators >> 62, m.blank >> 63};
    return out;
}

void ScanPlain(const char* p, std::size_t count, BlockMasks* out) {
    Carry carry = StartCarry(p);
    for (std::size_t block = 0; block < count; ++block, p += 64) {
        RawMasks m{0, 0, 0, 0, 0};
        for (unsigned i = 0; i < 64; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            switch (p[i]) {
                case kCr:
                    m.cr |= bit;
                    break;
                case kLf:
                    m.lf |= bit;
                    break;
                case kCtrlZ:
                    m.ctrl_z |= bit;
                    break;
                case '*':
                    m.star |= bit;
                    break;
                case ' ':
                    m.blank |= bit;
                    break;
                default:
                    break;
            }
        }
        out[block] = Combine(m, carry, p);
    }
}

#if defined(QUARNEL_X86_KERNELS)

std::uint64_t Bits16(__m128i hits, unsigned shift) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(hits))} << shift;
}

void ScanSse2(const char* p, std::size_t count, BlockMasks* out) {
    const __m128i cr = _mm_set1_epi8(kCr);
    const __m128i lf = _mm_set1_epi8(kLf);
    const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
    const __m128i star = _mm_set1_epi8('*');
    const __m128i blank = _mm_set1_epi8(' ');
    Carry carry = StartCarry(p);
    for (std::size_t block = 0; block < count; ++block, p += 64) {
        RawMasks m{0, 0, 0, 0, 0};
        for (unsigned i = 0; i < 64; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            m.cr |= Bits16(_mm_cmpeq_epi8(v, cr), i);
            m.lf |= Bits16(_mm_cmpeq_epi8(v, lf), i);
            m.ctrl_z |= Bits16(_mm_cmpeq_epi8(v, ctrl_z), i);
            m.star |= Bits16(_mm_cmpeq_epi8(v, star), i);
            m.blank |= Bits16(_mm_cmpeq_epi8(v, blank), i);
        }
        out[block] = Combine(m, carry, p);
    }
}

[[gnu::target("avx2,popcnt")]] std::uint64_t Bits32(__m256i hits, unsigned shift) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hits))} << shift;
}

[[gnu::target("avx2,popcnt")]] void ScanAvx2(const char* p, std::size_t count, BlockMasks* out) {
    const __m256i cr = _mm256_set1_epi8(kCr);
    const __m256i lf = _mm256_set1_epi8(kLf);
    const __m256i ctrl_z = _mm256_set1_epi8(kCtrlZ);
    const __m256i star = _mm256_set1_epi8('*');
    const __m256i blank = _mm256_set1_epi8(' ');
    Carry carry = StartCarry(p);
    for (std::size_t block = 0; block < count; ++block, p += 64) {
        RawMasks m{0, 0, 0, 0, 0};
        for (unsigned i = 0; i < 64; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            m.cr |= Bits32(_mm256_cmpeq_epi8(v, cr), i);
            m.lf |= Bits32(_mm256_cmpeq_epi8(v, lf), i);
            m.ctrl_z |= Bits32(_mm256_cmpeq_epi8(v, ctrl_z), i);
            m.star |= Bits32(_mm256_cmpeq_epi8(v, star), i);
            m.blank |= Bits32(_mm256_cmpeq_epi8(v, blank), i);
        }
        out[block] = Combine(m, carry, p);
    }
}

[[gnu::target("avx512f,avx512bw,popcnt")]] void ScanAvx512(const char* p, std::size_t count,
                                                           BlockMasks* out) {
    const __m512i cr = _mm512_set1_epi8(kCr);
    const __m512i lf = _mm512_set1_epi8(kLf);
    const __m512i ctrl_z = _mm512_set1_epi8(kCtrlZ);
    const __m512i star = _mm512_set1_epi8('*');
    const __m512i blank = _mm512_set1_epi8(' ');
    Carry carry = StartCarry(p);
    for (std::size_t block = 0; block < count; ++block, p += 64) {
        const __m512i v = _mm512_loadu_si512(p);
        const RawMasks m{_mm512_cmpeq_epi8_mask(v, cr), _mm512_cmpeq_epi8_mask(v, lf),
                         _mm512_cmpeq_epi8_mask(v, ctrl_z), _mm512_cmpeq_epi8_mask(v, star),
                         _mm512_cmpeq_epi8_mask(v, blank)};
        out[block] = Combine(m, carry, p);
    }
}

#endif

}  // namespace

std::vector<Kernel> AvailableKernels() {
    std::vector<Kernel> kernels{{"plain", ScanPlain}};
#if defined(QUARNEL_X86_KERNELS)
    __builtin_cpu_init();
    kernels.push_back({"sse2", ScanSse2});
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
        kernels.push_back({"avx2", ScanAvx2});
    }
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("popcnt")) {
        kernels.push_back({"avx512", ScanAvx512});
    }
#endif
    return kernels;
}

Kernel BestKernel() {
    static const Kernel best = AvailableKernels().back();
    return best;
}

}  // namespace quarnel::block_scan
