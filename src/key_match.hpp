// Matching the raw key of a top-level member (the bytes between its quotes)
// against the settings' keys without decoding it, for the keys people write:
// ASCII with no escape. The grammar runs this on every top-level key, so it
// is compiled into each kernel's copy; keys it cannot settle go to the
// decoding match in json_reader.cpp.
//
// Everything here has internal linkage, like the grammar: each kernel's file
// compiles its own copy with its own instruction set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "kestrum/config.hpp"

namespace kestrum::detail {
namespace {

// The nine keys in lower case, for matching folded keys.
constexpr std::array<std::string_view, kSettingCount> kLowerKeys = {
    "loglevel",        "logfilepath",     "latexengine",
    "latexsourcepath", "latexoutputpath", "webserverdomain",
    "webserversecure", "certificatepath", "certificatekeypath",
};

constexpr std::size_t kShortestKey = 8;
constexpr std::size_t kLongestKey = 18;
// The longest raw key that can still select a setting: each character of the
// longest key written as a six-byte \u escape.
constexpr std::size_t kLongestMatchingRawKey = 6 * kLongestKey;

// Loads eight bytes from `p` as one little-endian word.
[[gnu::always_inline]] inline std::uint64_t loadWord(const char* p) noexcept
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Returns a word with a high bit set where `word` holds a backslash or a byte
// above 0x7F; zero when it holds neither. (A byte of `x` is zero exactly where
// `word` holds a backslash, and subtracting one from each byte then borrows
// into the high bit of the lowest such byte.)
constexpr std::uint64_t escapeOrNonAscii(std::uint64_t word) noexcept
{
    const std::uint64_t x = word ^ 0x5C5C5C5C5C5C5C5CULL;
    return (((x - 0x0101010101010101ULL) & ~x) | word) & 0x8080808080808080ULL;
}

// Tells whether [begin, end) holds neither a backslash nor a byte above 0x7F.
// Keys and texts are short, so the first and last eight bytes (or four) cover
// most of them in two overlapping loads.
inline bool plainAscii(const char* begin, const char* end) noexcept
{
    const std::size_t n = std::size_t(end - begin);
    if (n < 8) {
        if (n < 4) {
            for (const char* p = begin; p != end; ++p) {
                if (*p == '\\' || static_cast<unsigned char>(*p) >= 0x80) return false;
            }
            return true;
        }
        std::uint32_t first, last;
        std::memcpy(&first, begin, sizeof first);
        std::memcpy(&last, end - 4, sizeof last);
        return escapeOrNonAscii(std::uint64_t(last) << 32 | first) == 0;
    }
    std::uint64_t found = escapeOrNonAscii(loadWord(begin)) | escapeOrNonAscii(loadWord(end - 8));
    for (const char* p = begin + 8; end - p > 8; p += 8) {
        // Stopping at the first find keeps this a plain loop, which short
        // texts pass through faster than a vectorised one.
        if (found != 0) return false;
        found |= escapeOrNonAscii(loadWord(p));
    }
    return found == 0;
}

// Returns the little-endian word of the eight bytes of `text` at `at`.
constexpr std::uint64_t wordAt(std::string_view text, std::size_t at) noexcept
{
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) word |= std::uint64_t(static_cast<unsigned char>(text[at + i])) << (8 * i);
    return word;
}

// Each lower-case key as three words: its first eight bytes, its last eight
// and, for keys longer than sixteen, bytes 8 to 15 (else the first again).
// Together they cover every byte of a key of 8 to 24 bytes.
struct KeyWords {
    std::size_t size;
    std::uint64_t first, last, middle;
};

constexpr std::array<KeyWords, kSettingCount> kKeyWords = [] {
    std::array<KeyWords, kSettingCount> words{};
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const std::string_view key = kLowerKeys[i];
        words[i] = {key.size(), wordAt(key, 0), wordAt(key, key.size() - 8), wordAt(key, key.size() > 16 ? 8 : 0)};
    }
    return words;
}();

// Returns the one setting whose key a raw key of `n` bytes (8 to 18) at
// `key` can be, told apart by its length and a letter or two.
[[gnu::always_inline]] inline std::size_t candidateFor(const char* key, std::size_t n) noexcept
{
    switch (n) {
    case 11: return (key[3] | 0x20) == 'f' ? 1 : 2;  // logFilePath, latexEngine
    case 15:
        switch (key[5] | 0x20) {
        case 's': return 3;                              // latexSourcePath
        case 'o': return 4;                              // latexOutputPath
        case 'r': return (key[9] | 0x20) == 'd' ? 5 : 6; // webserverDomain, webserverSecure
        default: return 7;                               // certificatePath
        }
    case 18: return 8;                                   // certificateKeyPath
    default: return 0;                                   // logLevel
    }
}

// What a quick look at a raw key settles.
enum class KeyMatch : std::uint8_t {
    none,     // it selects no setting
    setting,  // it selects the setting given
    unsure,   // it has an escape or a non-ASCII byte: decode it to know
};

// Matches a vetted raw key against the settings' keys. Keys hold only
// letters, and a byte ORed with 0x20 is a given lower-case letter only when it
// is that letter in either case, so raw keys are compared a word at a time
// after ORing every byte with 0x20. Without escapes or non-ASCII bytes the raw
// bytes fold the same way as the decoded ones, so only such keys are unsure.
[[gnu::always_inline]] inline KeyMatch quickMatch(const char* begin, const char* end, Setting& setting) noexcept
{
    const std::size_t n = std::size_t(end - begin);
    if (n < kShortestKey || n > kLongestMatchingRawKey) return KeyMatch::none;
    if (n <= kLongestKey) {
        constexpr std::uint64_t kFold = 0x2020202020202020ULL;
        const std::uint64_t first = loadWord(begin) | kFold;
        const std::uint64_t last = loadWord(end - 8) | kFold;
        const std::uint64_t middle = loadWord(begin + (n > 16 ? 8 : 0)) | kFold;
        const std::size_t i = candidateFor(begin, n);
        const KeyWords& key = kKeyWords[i];
        if (key.size == n && key.first == first && key.last == last && key.middle == middle) {
            setting = Setting(i);
            return KeyMatch::setting;
        }
    }
    return plainAscii(begin, end) ? KeyMatch::none : KeyMatch::unsure;
}

}  // namespace
}  // namespace kestrum::detail
