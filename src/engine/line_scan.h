#pragma once

// The byte searches of the line readers: where the next line end lies, and how long the
// line is by the line-read rule.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarnel::line_scan {

inline constexpr char kCr = '\r';
inline constexpr char kLf = '\n';
inline constexpr char kCtrlZ = '\x1a';

inline bool IsTerminator(char c) { return c == kCr || c == kLf || c == kCtrlZ; }

// The first CR, LF or Ctrl-Z in [p, end), or end.
inline const char* FindTerminator(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(kCr);
    const __m128i lf = _mm_set1_epi8(kLf);
    const __m128i sub = _mm_set1_epi8(kCtrlZ);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                         _mm_cmpeq_epi8(v, sub));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p != end && !IsTerminator(*p)) ++p;
    return p;
}

inline constexpr std::size_t kMaxLine = 255;

// Measures the line at line[0, available): *length is its length; the result is the count of
// bytes it consumes, its terminator included (CR LF whole). After 255 bytes without a
// terminator the next byte is consumed as though it were one (a CR LF there whole).
// available must reach 257 bytes past the line start unless the data ends sooner; when it
// ends without a terminator in the first 255 bytes, *unterminated is set and the line is
// the rest of the data.
inline std::size_t SplitLine(const char* line, std::size_t available, std::size_t* length,
                             bool* unterminated) {
    const std::size_t span = available < kMaxLine ? available : kMaxLine;
    const char* terminator = FindTerminator(line, line + span);
    *unterminated = false;
    if (terminator != line + span) {
        *length = static_cast<std::size_t>(terminator - line);
    } else if (available > kMaxLine) {
        *length = kMaxLine;
    } else {
        *length = available;
        *unterminated = true;
        return available;
    }
    std::size_t consumed = *length + 1;
    if (line[*length] == kCr && consumed < available && line[consumed] == kLf) ++consumed;
    return consumed;
}

}  // namespace quarnel::line_scan
