// The table of wide and zero-width characters: the common ranges of Unicode's
// East Asian Width (W and F) and of the combining marks, sorted by start.
#include "check/display_width.hpp"

#include <algorithm>
#include <iterator>

namespace kestrum::tool {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F},  // combining diacritical marks
    {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1160, 0x11FF},  // Hangul vowels and finals, which join the initial before them
    {0x200B, 0x200F},  // zero-width space, joiners, marks
    {0x20D0, 0x20FF},  // combining marks for symbols
    {0x302A, 0x302D},  // ideographic tone marks
    {0x3099, 0x309A},  // combining kana voicing marks
    {0xFE00, 0xFE0F},  // variation selectors
    {0xFE20, 0xFE2F},  // combining half marks
    {0x16FE4, 0x16FE4},  // Khitan filler
};

constexpr Range kWide[] = {
    {0x1100, 0x115F},   // Hangul Jamo initials
    {0x231A, 0x231B},   {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3},
    {0x25FD, 0x25FE},   {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693},
    {0x26A1, 0x26A1},   {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA},
    {0x26FD, 0x26FD},   {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
    {0x274E, 0x274E},   {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0},
    {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   // CJK radicals, punctuation, ideographic space
    {0x3041, 0x33FF},   // kana, bopomofo, Hangul compatibility, CJK compatibility
    {0x3400, 0x4DBF},   // CJK extension A
    {0x4DC0, 0x4DFF},   // Yijing hexagram symbols
    {0x4E00, 0x9FFF},   // CJK unified ideographs
    {0xA000, 0xA4CF},   // Yi
    {0xA960, 0xA97F},   // Hangul Jamo extended A
    {0xAC00, 0xD7A3},   // Hangul syllables
    {0xF900, 0xFAFF},   // CJK compatibility ideographs
    {0xFE10, 0xFE19},   // vertical forms
    {0xFE30, 0xFE6F},   // CJK compatibility forms, small forms
    {0xFF00, 0xFF60},   // fullwidth forms
    {0xFFE0, 0xFFE6},   // fullwidth signs
    {0x16FE0, 0x16FE4}, {0x16FF0, 0x16FF1}, {0x17000, 0x18D08},  // Tangut
    {0x1AFF0, 0x1AFF3}, {0x1AFF5, 0x1AFFB}, {0x1AFFD, 0x1AFFE}, {0x1B000, 0x1B2FF},  // kana supplements
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
    {0x1F200, 0x1F251}, {0x1F260, 0x1F265},  // enclosed ideographic supplement
    {0x1F300, 0x1F64F},  // pictographs, emoticons
    {0x1F680, 0x1F6FF},  // transport and map symbols
    {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0},
    {0x1F90C, 0x1F9FF},  // supplemental symbols and pictographs
    {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD},  // CJK extensions B to F
    {0x30000, 0x3FFFD},  // CJK extension G and on
};

bool inTable(const Range* begin, const Range* end, char32_t c)
{
    const Range* found = std::upper_bound(begin, end, c, [](char32_t v, const Range& r) { return v < r.first; });
    return found != begin && c <= std::prev(found)->last;
}

}  // namespace

std::size_t columnsOf(char32_t c)
{
    if (c < 0x0300) return 1;
    if (inTable(std::begin(kZeroWidth), std::end(kZeroWidth), c)) return 0;
    return inTable(std::begin(kWide), std::end(kWide), c) ? 2 : 1;
}

char32_t codePointOf(std::string_view bytes, std::size_t length)
{
    if (length == 0 || length > 4 || bytes.size() < length) return 0xFFFD;
    const auto b = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(bytes[i])); };
    switch (length) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

}  // namespace kestrum::tool
