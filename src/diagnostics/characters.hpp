// The Unicode characters that people type, or editors put, where JSON wants
// its own punctuation or whitespace: look-alikes of the structural marks,
// typographic quotes and spaces other than the four JSON counts; and the
// markers that a merge stopped on a conflict leaves. Shared by the hints that
// name them and the repair that replaces them (or, for the markers, leaves
// them to a person).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "diagnostics/identifier_chars.hpp"

namespace kestrum::tool {

// Returns one past the closing quote of the well-formed string whose opening
// quote is at `open` (the end of `d` when it has none).
constexpr std::size_t stringEnd(std::string_view d, std::size_t open) noexcept
{
    std::size_t i = open + 1;
    while (i < d.size() && d[i] != '"') i += d[i] == '\\' ? 2 : 1;
    return i + 1 < d.size() ? i + 1 : d.size();
}

// One character and what JSON would have there.
struct LookAlike {
    char32_t codePoint;
    std::string_view utf8;
    std::string_view name;  // its Unicode name
    char ascii;             // the JSON mark it stands for
};

// Look-alikes of the structural marks, as East Asian input methods type them.
inline constexpr LookAlike kLookAlikes[] = {
    {0xFF0C, "\xEF\xBC\x8C", "FULLWIDTH COMMA", ','},
    {0x3001, "\xE3\x80\x81", "IDEOGRAPHIC COMMA", ','},
    {0xFF1A, "\xEF\xBC\x9A", "FULLWIDTH COLON", ':'},
    {0xFF5B, "\xEF\xBD\x9B", "FULLWIDTH LEFT CURLY BRACKET", '{'},
    {0xFF5D, "\xEF\xBD\x9D", "FULLWIDTH RIGHT CURLY BRACKET", '}'},
    {0xFF3B, "\xEF\xBC\xBB", "FULLWIDTH LEFT SQUARE BRACKET", '['},
    {0xFF3D, "\xEF\xBC\xBD", "FULLWIDTH RIGHT SQUARE BRACKET", ']'},
};

// Quotes that word processors and input methods put in place of '"' and
// '\''; `ascii` tells which of the two each resembles.
inline constexpr LookAlike kTypographicQuotes[] = {
    {0x201C, "\xE2\x80\x9C", "LEFT DOUBLE QUOTATION MARK", '"'},
    {0x201D, "\xE2\x80\x9D", "RIGHT DOUBLE QUOTATION MARK", '"'},
    {0x201E, "\xE2\x80\x9E", "DOUBLE LOW-9 QUOTATION MARK", '"'},
    {0x201F, "\xE2\x80\x9F", "DOUBLE HIGH-REVERSED-9 QUOTATION MARK", '"'},
    {0xFF02, "\xEF\xBC\x82", "FULLWIDTH QUOTATION MARK", '"'},
    {0x2018, "\xE2\x80\x98", "LEFT SINGLE QUOTATION MARK", '\''},
    {0x2019, "\xE2\x80\x99", "RIGHT SINGLE QUOTATION MARK", '\''},
    {0x201A, "\xE2\x80\x9A", "SINGLE LOW-9 QUOTATION MARK", '\''},
    {0x201B, "\xE2\x80\x9B", "SINGLE HIGH-REVERSED-9 QUOTATION MARK", '\''},
};

// Spaces that Unicode counts and JSON does not (the space separators other
// than U+0020), and the byte-order mark's character, which some tools leave
// inside a file when they join two.
inline constexpr LookAlike kUnicodeSpaces[] = {
    {0x00A0, "\xC2\xA0", "NO-BREAK SPACE", ' '},
    {0x1680, "\xE1\x9A\x80", "OGHAM SPACE MARK", ' '},
    {0x2000, "\xE2\x80\x80", "EN QUAD", ' '},
    {0x2001, "\xE2\x80\x81", "EM QUAD", ' '},
    {0x2002, "\xE2\x80\x82", "EN SPACE", ' '},
    {0x2003, "\xE2\x80\x83", "EM SPACE", ' '},
    {0x2004, "\xE2\x80\x84", "THREE-PER-EM SPACE", ' '},
    {0x2005, "\xE2\x80\x85", "FOUR-PER-EM SPACE", ' '},
    {0x2006, "\xE2\x80\x86", "SIX-PER-EM SPACE", ' '},
    {0x2007, "\xE2\x80\x87", "FIGURE SPACE", ' '},
    {0x2008, "\xE2\x80\x88", "PUNCTUATION SPACE", ' '},
    {0x2009, "\xE2\x80\x89", "THIN SPACE", ' '},
    {0x200A, "\xE2\x80\x8A", "HAIR SPACE", ' '},
    {0x202F, "\xE2\x80\xAF", "NARROW NO-BREAK SPACE", ' '},
    {0x205F, "\xE2\x81\x9F", "MEDIUM MATHEMATICAL SPACE", ' '},
    {0x3000, "\xE3\x80\x80", "IDEOGRAPHIC SPACE", ' '},
};

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The two line terminators of JSON5 beyond ASCII: LINE SEPARATOR (U+2028) and
// PARAGRAPH SEPARATOR (U+2029).
inline constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";
inline constexpr std::string_view kParagraphSeparator = "\xE2\x80\xA9";

// Returns the width of the JSON5 line terminator at `at` (LF, CR, CRLF,
// U+2028 or U+2029), or 0.
constexpr std::size_t lineTerminatorAt(std::string_view s, std::size_t at) noexcept
{
    if (at >= s.size()) return 0;
    if (s[at] == '\n') return 1;
    if (s[at] == '\r') return at + 1 < s.size() && s[at + 1] == '\n' ? 2 : 1;
    const std::string_view rest = s.substr(at, 3);
    return rest == kLineSeparator || rest == kParagraphSeparator ? 3 : 0;
}

// One code point decoded from UTF-8; `length` is 0 where the bytes are not
// well-formed UTF-8.
struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

// Decodes the UTF-8 sequence at `at` in `s`.
constexpr Decoded decodeUtf8(std::string_view s, std::size_t at) noexcept
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[at + k]); };
    const unsigned char b0 = byte(0);
    std::size_t n = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (b0 < 0x80) return {b0, 1};
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, c = b0 & 0x1F, least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, c = b0 & 0x0F, least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, c = b0 & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (at + n > s.size()) return {};
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return {};
        c = (c << 6) | (byte(k) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
    return {c, n};
}

constexpr bool isHexDigit(char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Returns the width of one character of a bare word at `at`: the ASCII
// letters, digits and `_ $ - + .` that people put in bare keys and values, a
// \uXXXX escape, or a character beyond ASCII that JSON5 takes in an
// unquoted key; 0 for anything else.
constexpr std::size_t wordCharAt(std::string_view s, std::size_t at) noexcept
{
    if (at >= s.size()) return 0;
    const char c = s[at];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
        c == '-' || c == '+' || c == '.') {
        return 1;
    }
    if (c == '\\') {
        const std::string_view rest = s.substr(at);
        return rest.size() >= 6 && rest[1] == 'u' && isHexDigit(rest[2]) && isHexDigit(rest[3]) &&
                       isHexDigit(rest[4]) && isHexDigit(rest[5])
                   ? 6
                   : 0;
    }
    if (static_cast<unsigned char>(c) < 0x80) return 0;
    const Decoded d = decodeUtf8(s, at);
    return d.length != 0 && isIdentifierCodePoint(d.codePoint) ? d.length : 0;
}

// Returns the entry of `table` whose character starts `bytes`, if any.
template <std::size_t N>
constexpr const LookAlike* findAt(const LookAlike (&table)[N], std::string_view bytes) noexcept
{
    for (const LookAlike& entry : table) {
        if (bytes.starts_with(entry.utf8)) return &entry;
    }
    return nullptr;
}

// Tells whether `line`, the bytes from the start of a line on, starts with a
// merge-conflict marker (<<<<<<<, ======= or >>>>>>>, then a space or the
// line's end).
constexpr bool isConflictMarker(std::string_view line) noexcept
{
    for (const std::string_view marker : {"<<<<<<<", "=======", ">>>>>>>"}) {
        if (line.starts_with(marker) && (line.size() == 7 || line[7] == ' ' || line[7] == '\n' || line[7] == '\r')) {
            return true;
        }
    }
    return false;
}

}  // namespace kestrum::tool
