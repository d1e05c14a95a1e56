// Byte scanners for the JSON reader's hot loops: sixteen bytes at a time with
// SSE2 (always there on x86-64), byte by byte near the end of the input so
// that nothing past it is ever read.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrum {

// Returns the first byte at or after `p` that ends a run of string contents:
// a quote, a backslash or a control byte below 0x20; `end` when none does.
inline const char* findStringSpecial(const char* p, const char* end) noexcept
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
            _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p != end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++p;
    }
    return p;
}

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

// Returns the first byte at or after `p` that is not JSON whitespace (space,
// tab, line feed, carriage return).
inline const char* skipWhitespace(const char* p, const char* end) noexcept
{
    // Every whitespace byte is at most ' ', so most calls stop at one test.
    while (p != end && static_cast<unsigned char>(*p) <= ' ' &&
           (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) {
        ++p;
    }
    return p;
}

// Loads eight bytes from `p` as one little-endian word.
inline std::uint64_t loadWord(const char* p) noexcept
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Returns the index of the lowest byte of `word` that is not an ASCII digit,
// or 8 when all are.
inline unsigned firstNonDigit(std::uint64_t word) noexcept
{
    const std::uint64_t x = word ^ 0x3030303030303030ULL;
    const std::uint64_t flagged = (x | (x + 0x7676767676767676ULL)) & kHighBits;
    return flagged == 0 ? 8 : unsigned(__builtin_ctzll(flagged)) / 8;
}

// Returns the first byte at or after `p` that is not an ASCII digit.
inline const char* skipDigits(const char* p, const char* end) noexcept
{
    while (end - p >= 8) {
        const unsigned n = firstNonDigit(loadWord(p));
        p += n;
        if (n != 8) return p;
    }
    while (p != end && static_cast<unsigned>(*p - '0') < 10) ++p;
    return p;
}

}  // namespace kestrum
