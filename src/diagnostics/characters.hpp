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

namespace kestrum::tool {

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
