// UTF-8 well-formedness, of one sequence and of a whole text, for the reader and the tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrum {

// Returns the length of the well-formed UTF-8 sequence that starts at `p`
// (shortest form, no surrogates, at most U+10FFFF), or 0 when none does.
// `p` must be before `end`.
inline std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) noexcept
{
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    std::size_t tail;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        tail = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        tail = 2;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        tail = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (std::size_t(end - p) <= tail || p[1] < lo || p[1] > hi) return 0;
    for (std::size_t i = 2; i <= tail; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    }
    return tail + 1;
}

// Appends the UTF-8 encoding of `c` (at most U+10FFFF) to `out`.
inline void appendCodePoint(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Tells whether `bytes` is well-formed UTF-8 throughout.
inline bool isUtf8(std::string_view bytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        // Plain ASCII, the common case, eight bytes at a time.
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080u) == 0) {
                p += 8;
                continue;
            }
        }
        const std::size_t n = utf8SequenceLength(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

}  // namespace kestrum
