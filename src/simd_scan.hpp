// Byte scanners for decoding the strings that set settings: sixteen bytes at
// a time with SSE2 (always there on x86-64), byte by byte near the end of the
// input so that nothing past it is ever read.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrum {

// Returns the first byte at or after `p` that is a backslash or not ASCII;
// `end` when none is.
inline const char* skipPlainText(const char* p, const char* end) noexcept
{
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, backslash)));
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p != end && *p != '\\' && static_cast<unsigned char>(*p) < 0x80) ++p;
    return p;
}

// Loads eight bytes from `p` as one little-endian word.
inline std::uint64_t loadWord(const char* p) noexcept
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

}  // namespace kestrum
