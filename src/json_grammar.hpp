// The reader's grammar: one pass that checks a whole document and notes the
// members of a top-level object whose keys select settings. It is written once
// over a byte-scanning kernel `Scan`, and each kernel's own source file
// instantiates it under that kernel's instruction set, so that every kernel
// reports the same faults at the same offsets with the same messages.
//
// A kernel gives `kWidth` (bytes a block; 0 for none) and, for a block of
// that many bytes at `p`, two bit masks (bit i for byte p[i]):
//   stringSpecials(p): a quote, a backslash or a control byte below 0x20;
//   nonSpace(p): anything but space, tab, line feed or carriage return.
//   numberClasses(p): the bytes that can make up a number, by kind, for a
//   block of `kNumberWidth` bytes (0 for none).
// A kernel with `kIndexed` also classifies 64-byte blocks for the token index
// below (classify, classifyEscapes) and gives prefixXor; its documents are
// all read with the index. Blocks are taken only
// where the document holds a block's bytes from `p` on, or as the document's
// last block; a document shorter than a block is read one byte at a time, and
// the index copies its last partial block into a padded buffer, so nothing
// past the end is ever read.
//
// Everything here except the CheckState layout and the functions it calls
// has internal linkage: each kernel's file compiles its own copy with its own
// instruction set, and no copy may stand in for another at link time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#if defined(__PCLMUL__)
#include <immintrin.h>
#endif

#include "check_state.hpp"
#include "key_match.hpp"

namespace kestrum::detail {
namespace {

// The fault messages; constants, so that no kernel's copy of the grammar
// builds a text at run time.
constexpr std::string_view kByteOrderMark = "byte-order mark is not allowed";
constexpr std::string_view kEmpty = "document is empty";
constexpr std::string_view kExpectedValue = "unexpected end of input, expected a value";
constexpr std::string_view kTooDeep = "nesting deeper than 10000 levels";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kUnexpectedCharacter = "unexpected character, expected a value";
constexpr std::string_view kTextAfterTop = "unexpected text after the top-level value";
constexpr std::string_view kUnexpectedEnd = "unexpected end of input";
constexpr std::string_view kExpectedCommaOrBrace = "expected ',' or '}'";
constexpr std::string_view kExpectedCommaOrBracket = "expected ',' or ']'";
constexpr std::string_view kExpectedKeyAtEnd = "unexpected end of input, expected a key";
constexpr std::string_view kExpectedKey = "expected a string as the key";
constexpr std::string_view kExpectedColon = "expected ':' after the key";
constexpr std::string_view kUnterminatedString = "unterminated string";
constexpr std::string_view kControlInString = "control character in string";
constexpr std::string_view kInvalidUnicodeEscape = "invalid \\u escape";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kExpectedDigit = "expected a digit";
constexpr std::string_view kLeadingZero = "leading zeros are not allowed";
constexpr std::string_view kExpectedFraction = "expected a digit after the decimal point";
constexpr std::string_view kExpectedExponent = "expected a digit in the exponent";
constexpr std::string_view kInvalidLiteral = "invalid literal";

using Byte = unsigned char;

constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool isHexDigit(char c) noexcept
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whitespace (space, tab, line feed, carriage return), looked up in one load.
constexpr std::array<bool, 256> kIsSpace = [] {
    std::array<bool, 256> space{};
    for (const char c : {' ', '\t', '\n', '\r'}) space[static_cast<Byte>(c)] = true;
    return space;
}();

constexpr bool isSpace(char c) noexcept { return kIsSpace[static_cast<Byte>(c)]; }

constexpr bool isStringSpecial(char c) noexcept
{
    return c == '"' || c == '\\' || static_cast<Byte>(c) < 0x20;
}

[[gnu::always_inline]] inline unsigned lowestBit(std::uint64_t mask) noexcept
{
    return unsigned(__builtin_ctzll(mask));
}

// Returns the first byte at or after `p` that is not an ASCII digit, eight
// bytes at a time while eight remain.
[[gnu::always_inline]] inline const char* skipDigits(const char* p, const char* end) noexcept
{
    while (end - p >= 8) {
        // A byte is a digit when it is 0x30..0x39: xor with 0x30 leaves 0..9,
        // and adding 0x76 carries into the high bit exactly for 10 and above.
        const std::uint64_t x = loadWord(p) ^ 0x3030303030303030ULL;
        const std::uint64_t flagged = (x | (x + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
        if (flagged != 0) return p + lowestBit(flagged) / 8;
        p += 8;
    }
    while (p != end && isDigit(*p)) ++p;
    return p;
}

// --- The token index -----------------------------------------------------------
//
// Wide kernels first classify the document sixty-four bytes at a time and
// list two kinds of position: where a run of two or more whitespace bytes
// outside strings ends, and where a string closes (quotes pair up once
// escaped ones are set aside). The grammar then takes whitespace and string
// contents from that list instead of walking them, so that reading one token
// does not wait on the bytes of the last. The list covers one chunk (4 KiB)
// of the document at a time, so its size is bounded.
//
// For a position in whitespace outside strings, or just inside a string, the
// next listed position is where walking the bytes would stop. That holds
// wherever strings are well formed; a chunk with a control byte or a bad
// escape inside a string (by the quotes' parity) can only be part of a
// document that is not well formed, and from there on the grammar walks bytes
// again, to find the fault exactly.

// The classes of one block's bytes; bit i for byte i.
struct BlockClasses {
    std::uint64_t quote;       // "
    std::uint64_t backslash;   // '\'
    std::uint64_t control;     // below 0x20
    std::uint64_t space;       // space, tab, line feed, carriage return
};

// The classes of the bytes that can make up a number; bit i for byte i.
struct NumberClasses {
    std::uint64_t digit;  // 0-9
    std::uint64_t sign;   // + -
    std::uint64_t point;  // .
    std::uint64_t exp;    // e E
};

// The classes that matter after a backslash.
struct EscapeClasses {
    std::uint64_t escapable;   // " \ / b f n r t u
    std::uint64_t u;           // u
    std::uint64_t hex;         // 0-9 a-f A-F
};

// Returns the xor of bits 0 to i of `x` in each bit i.
constexpr std::uint64_t prefixXor(std::uint64_t x) noexcept
{
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

#if defined(__PCLMUL__)
// Computes prefixXor by a carry-less multiplication by all ones, for the
// kernels built with it.
[[gnu::always_inline]] inline std::uint64_t clmulPrefixXor(std::uint64_t x) noexcept
{
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(std::int64_t(x)), _mm_set1_epi8(-1), 0);
    return std::uint64_t(_mm_cvtsi128_si64(product));
}
#endif

constexpr std::uint64_t kEvenBits = 0x5555555555555555ULL;

template <class Scan>
class TokenIndex {
public:
    static constexpr std::size_t kBlock = 64;
    static constexpr std::size_t kChunkBlocks = 64;

    // The list ends with a null entry after its last position, so that a
    // reader can tell that it has reached the end by the entry alone.
    TokenIndex(const char* begin, const char* end) noexcept : next_(begin), end_(end) { tokens_[0] = nullptr; }

    // Returns where reading starts: the end of the (empty) list.
    const char* const* start() const noexcept { return tokens_; }

    // Returns the place of the first listed position at or after `p`,
    // searching on from `cur` and listing further chunks as needed; the
    // place of the null entry when none is left (the end of the document, or
    // the index given up: see walking).
    [[gnu::noinline]] const char* const* seek(const char* const* cur, const char* p) noexcept
    {
        for (;;) {
            while (cur != last_) {
                if (std::greater_equal<const char*>()(*cur, p)) return cur;
                ++cur;
            }
            if (walking_ || next_ == end_) return last_;
            refill();
            cur = tokens_;
        }
    }

    // Tells whether the index has been given up, so that bytes must be walked.
    bool walking() const noexcept { return walking_; }
    const char* end() const noexcept { return end_; }

private:
    // What carries from one block to the next, kept in a local copy while a
    // chunk is listed so that it stays in registers (members would be stored
    // and loaded again at every block, on the path from each block to the
    // next).
    struct Carry {
        std::uint64_t escaped = 0;   // the first byte is escaped
        std::uint64_t inString = 0;  // all ones when the block starts in a string
        std::uint64_t space = 0;     // bits 0 and 1: the last two bytes were whitespace
        std::uint64_t hexNeeded = 0; // bits of the first bytes owed to a \u escape
    };

    // Lists the tokens of the next chunk.
    void refill() noexcept
    {
        Carry carry = carry_;
        const char** out = tokens_;
        const char* next = next_;
        std::uint64_t bad = 0;
        const char* const stop = std::size_t(end_ - next) > kChunkBlocks * kBlock ? next + kChunkBlocks * kBlock : end_;
        while (std::size_t(stop - next) >= kBlock) {
            bad |= classifyBlock(carry, out, next, next);
            next += kBlock;
        }
        if (next != stop) {
            // The last bytes, copied into a block padded with spaces.
            char padded[kBlock];
            std::memset(padded, ' ', kBlock);
            std::memcpy(padded, next, std::size_t(stop - next));
            bad |= classifyBlock(carry, out, padded, next);
            next = stop;
        }
        next_ = next;
        carry_ = carry;
        // A \u escape whose digits would run past the end.
        if (next == end_) bad |= carry.hexNeeded;
        count_ = std::size_t(out - tokens_);
        if (bad != 0) {
            walking_ = true;
            count_ = 0;
        }
        last_ = tokens_ + count_;
        tokens_[count_] = nullptr;
    }

    // Classifies the block at `bytes` (whose first byte stands at `at` in the
    // document) and lists its tokens at `out`; returns the bits of bytes that
    // make strings malformed.
    [[gnu::always_inline]] static std::uint64_t classifyBlock(Carry& carry, const char**& out, const char* bytes,
                                                             const char* at) noexcept
    {
        const BlockClasses c = Scan::classify(bytes);
        std::uint64_t escaped = 0;
        std::uint64_t bad = 0;
        if ((c.backslash | carry.escaped | carry.hexNeeded) != 0) {
            // A run of backslashes escapes the byte after it when its length
            // is odd. Adding a run's lowest bit to it carries past its end;
            // the run is odd when start and end differ in parity. A byte
            // escaped from the block before starts no run.
            const std::uint64_t b = c.backslash & ~carry.escaped;
            const std::uint64_t starts = b & ~(b << 1);
            const std::uint64_t evenEnds = (b + (starts & kEvenBits)) & ~b;
            std::uint64_t oddEnds;
            const bool over = __builtin_add_overflow(b, starts & ~kEvenBits, &oddEnds);
            oddEnds &= ~b;
            escaped = (evenEnds & ~kEvenBits) | (oddEnds & kEvenBits) | carry.escaped;
            carry.escaped = over ? 1 : 0;
        }
        const std::uint64_t quote = c.quote & ~escaped;
        const std::uint64_t inString = Scan::prefixXor(quote) ^ carry.inString;
        carry.inString = std::uint64_t(std::int64_t(inString) >> 63);
        bad |= c.control & inString;
        if ((escaped | carry.hexNeeded) != 0) {
            const EscapeClasses e = Scan::classifyEscapes(bytes);
            const std::uint64_t inside = escaped & inString;
            bad |= inside & ~e.escapable;
            // The four bytes after each u must be hex digits; those past
            // this block are owed by the next.
            const std::uint64_t u = inside & e.u;
            bad |= (u << 1 | u << 2 | u << 3 | u << 4 | carry.hexNeeded) & ~e.hex;
            carry.hexNeeded = u >> 63 | u >> 62 | u >> 61 | u >> 60;
        }
        // The grammar asks the index only where whitespace outside strings
        // ends and where strings close.
        // (Runs of one byte are left out: skipSpace sees past those itself.)
        const std::uint64_t space = c.space & ~inString;
        const std::uint64_t spaceBefore = space << 1 | carry.space >> 1;
        const std::uint64_t twoBefore = space << 2 | carry.space;
        const std::uint64_t afterSpace = ~c.space & spaceBefore & twoBefore;
        carry.space = space >> 62;
        std::uint64_t tokens = afterSpace | (quote & ~inString);
        // Four at a time, past the count if need be (the list has room).
        const std::size_t n = std::size_t(__builtin_popcountll(tokens));
        // (std::countr_zero gives 64 once none is left.)
        for (std::size_t i = 0; i < n; i += 4) {
            out[i] = at + std::countr_zero(tokens);
            tokens &= tokens - 1;
            out[i + 1] = at + std::countr_zero(tokens);
            tokens &= tokens - 1;
            out[i + 2] = at + std::countr_zero(tokens);
            tokens &= tokens - 1;
            out[i + 3] = at + std::countr_zero(tokens);
            tokens &= tokens - 1;
        }
        out += n;
        return bad;
    }

    const char* next_;
    const char* const end_;
    const char* const* last_ = tokens_;
    std::size_t count_ = 0;
    bool walking_ = false;
    Carry carry_;
    const char* tokens_[kChunkBlocks * kBlock + 4];
};

// Reads the token index for the grammar. Its place in the list is kept
// apart from the list, in a small object of the grammar's own that never
// escapes, so that the place stays in registers from token to token instead
// of going through memory (which puts a store and a load on the path from
// each token to the next).
template <class Scan>
class TokenCursor {
public:
    using List = TokenIndex<Scan>;
    static constexpr bool kListed = true;

    explicit TokenCursor(List& list) noexcept : list_(list), cur_(list.start()) {}

    // Returns the first listed position at or after `p` (the end when none
    // is left), or null once the index has been given up and bytes must be
    // walked. Each listed position is asked for once, in order, so the first
    // one left is nearly always the answer; the null entry that ends the
    // list is below every position, so one test finds both it and a
    // position passed over.
    [[gnu::always_inline]] const char* next(const char* p) noexcept
    {
        if (std::greater_equal<const char*>()(*cur_, p)) return *cur_++;
        cur_ = list_.seek(cur_, p);
        if (*cur_ != nullptr) return *cur_++;
        return list_.walking() ? nullptr : list_.end();
    }

private:
    List& list_;
    const char* const* cur_;
};

// Stands in for the index under kernels that keep none.
struct NoIndex {
    static constexpr bool kListed = false;
    struct List {
        List(const char*, const char*) noexcept {}
    };
    explicit NoIndex(List&) noexcept {}
};

// Notes a fault. Out of line and cold, so that the grammar's hot paths are
// laid out together and not spread between the many places that fail.
[[gnu::noinline, gnu::cold]] inline std::nullptr_t fail(CheckState& s, const char* at,
                                                        std::string_view message) noexcept
{
    s.failure = {ReadCode::syntax, std::size_t(at - s.begin), message, 0};
    return nullptr;
}

// Returns the first byte at or after `p` that is not whitespace, walking the
// bytes; `begin` is the document's first byte.
template <class Scan>
[[gnu::always_inline]] inline const char* walkSpace(const char* begin, const char* p, const char* end) noexcept
{
    if constexpr (Scan::kWidth != 0) {
        while (std::size_t(end - p) >= Scan::kWidth) {
            const std::uint64_t other = Scan::nonSpace(p);
            if (other != 0) return p + lowestBit(other);
            p += Scan::kWidth;
        }
        // The last block of the document covers what is left.
        if (p != end && std::size_t(end - begin) >= Scan::kWidth) {
            const char* const block = end - Scan::kWidth;
            const std::uint64_t other = Scan::nonSpace(block) & ~std::uint64_t(0) << (p - block);
            return other != 0 ? block + lowestBit(other) : end;
        }
    }
    while (p != end && isSpace(*p)) ++p;
    return p;
}

// The same, out of line: under the token index bytes are walked only in a
// document that is not well formed, and keeping the walk out of the
// grammar's many call sites leaves it fewer values to hold.
template <class Scan>
[[gnu::noinline, gnu::cold]] const char* walkSpaceCold(const char* begin, const char* p, const char* end) noexcept
{
    return walkSpace<Scan>(begin, p, end);
}

// Returns the first byte at or after `p` that is not whitespace; `begin` is
// the document's first byte.
template <class Scan, class Index>
[[gnu::always_inline]] inline const char* skipSpace(Index& index, const char* begin, const char* p,
                                                    const char* end) noexcept
{
    // Most runs are empty or one byte long (": "), so look at those first.
    if (p == end || !isSpace(*p)) return p;
    ++p;
    if (p == end || !isSpace(*p)) return p;
    if constexpr (Index::kListed) {
        if (const char* token = index.next(p)) return token;
        return walkSpaceCold<Scan>(begin, p, end);
    } else {
        return walkSpace<Scan>(begin, p, end);
    }
}

// Checks the escape whose backslash is at `p`; returns what follows it.
[[gnu::always_inline]] inline const char* scanEscape(CheckState& s, const char* p) noexcept
{
    const char* const end = s.end;
    if (end - p < 2) return fail(s, end, kUnterminatedString);
    switch (p[1]) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        return p + 2;
    case 'u':
        for (int i = 2; i < 6; ++i) {
            if (p + i == end) return fail(s, p + i, kUnterminatedString);
            if (!isHexDigit(p[i])) return fail(s, p + i, kInvalidUnicodeEscape);
        }
        return p + 6;
    default:
        return fail(s, p + 1, kInvalidEscape);
    }
}

// Scans the rest of a string whose opening quote is just before `p`, walking
// the bytes; returns what follows the closing quote.
template <class Scan>
[[gnu::always_inline]] inline const char* walkString(CheckState& s, const char* p) noexcept
{
    const char* const end = s.end;
    if constexpr (Scan::kWidth != 0) {
        // One mask a block serves every escape in it. Where fewer than a
        // block's bytes are left, the document's last block covers them, its
        // bits before `p` cleared.
        while (p != end) {
            const char* block;
            std::uint64_t special;
            if (std::size_t(end - p) >= Scan::kWidth) {
                block = p;
                special = Scan::stringSpecials(block);
            } else if (std::size_t(end - s.begin) >= Scan::kWidth) {
                block = end - Scan::kWidth;
                special = Scan::stringSpecials(block) & ~std::uint64_t(0) << (p - block);
            } else {
                break;
            }
            p = block + Scan::kWidth;
            while (special != 0) {
                const char* q = block + lowestBit(special);
                if (*q == '"') return q + 1;
                if (*q != '\\') return fail(s, q, kControlInString);
                q = scanEscape(s, q);
                if (q == nullptr) return nullptr;
                const std::size_t done = std::size_t(q - block);
                if (done >= Scan::kWidth) {
                    p = q;
                    break;
                }
                special &= ~std::uint64_t(0) << done;
            }
        }
    }
    for (;;) {
        while (p != end && !isStringSpecial(*p)) ++p;
        if (p == end) return fail(s, p, kUnterminatedString);
        if (*p == '"') return p + 1;
        if (*p != '\\') return fail(s, p, kControlInString);
        p = scanEscape(s, p);
        if (p == nullptr) return nullptr;
    }
}

// The same, out of line, for the token index (see walkSpaceCold).
template <class Scan>
[[gnu::noinline, gnu::cold]] const char* walkStringCold(CheckState& s, const char* p) noexcept
{
    return walkString<Scan>(s, p);
}

// Scans the rest of a string whose opening quote is just before `p`; returns
// what follows the closing quote.
template <class Scan, class Index>
[[gnu::always_inline]] inline const char* scanString(Index& index, CheckState& s, const char* p) noexcept
{
    if constexpr (Index::kListed) {
        // The next listed position is the closing quote, if there is one.
        if (const char* token = index.next(p); token != nullptr && token != s.end) return token + 1;
        return walkStringCold<Scan>(s, p);
    } else {
        return walkString<Scan>(s, p);
    }
}

// Returns the end of the number that starts at `p` (a digit or '-') when the
// kernel's number block at `p` holds all of it and it is well formed; null
// when it is not, or may run on past the block, and scanNumber must walk it. A number
// is the run of bytes that can make one up; it is well formed when a sign is
// first (a minus, as `p` starts with a digit or one) or just after the
// exponent's letter, it has at most one point and one letter, the point
// between two digits and before the letter, the letter after a digit and
// before a digit or a sign and a digit, and no digit follows a leading zero.
// All of this is tested at once on the run's bit masks, so the number's form
// costs no branch, and walking it again would stop at the same byte.
template <class Scan>
[[gnu::always_inline]] inline const char* quickNumber(const char* p, const char* end) noexcept
{
    if (std::size_t(end - p) < Scan::kNumberWidth) return nullptr;
    const NumberClasses c = Scan::numberClasses(p);
    // Set in every bit past the block when the block is narrower than 64.
    const std::uint64_t other = ~(c.digit | c.sign | c.point | c.exp);
    if constexpr (Scan::kNumberWidth == 64) {
        if (other == 0) return nullptr;
    }
    const unsigned n = lowestBit(other);
    if (n >= Scan::kNumberWidth) return nullptr;
    const std::uint64_t run = (std::uint64_t(1) << n) - 1;
    const std::uint64_t digit = c.digit & run;
    const std::uint64_t sign = c.sign & run;
    const std::uint64_t point = c.point & run;
    const std::uint64_t exp = c.exp & run;
    const std::uint64_t afterExp = exp << 1;
    const std::uint64_t expDigit = (sign & afterExp) != 0 ? afterExp << 1 : afterExp;
    const unsigned lead = *p == '-' ? 1 : 0;
    const std::uint64_t firstDigit = std::uint64_t(1) << lead;
    const std::uint64_t leadingZero = p[lead] == '0' ? firstDigit << 1 : 0;
    const std::uint64_t misplaced = (sign & ~(afterExp | 1)) | (point & (point - 1)) | (exp & (exp - 1)) |
                                    ((point >> 1 | point << 1 | exp >> 1 | expDigit | firstDigit) & ~digit) |
                                    (leadingZero & digit);
    if (misplaced != 0 || (point > exp && exp != 0)) return nullptr;
    return p + n;
}

// Scans a number that starts at `p`; returns what follows it.
[[gnu::always_inline]] inline const char* scanNumber(CheckState& s, const char* p) noexcept
{
    const char* const end = s.end;
    if (*p == '-') ++p;
    if (p == end || !isDigit(*p)) return fail(s, p, kExpectedDigit);
    if (*p == '0') {
        ++p;
        if (p != end && isDigit(*p)) return fail(s, p, kLeadingZero);
    } else {
        p = skipDigits(p + 1, end);
    }
    if (p != end && *p == '.') {
        ++p;
        if (p == end || !isDigit(*p)) return fail(s, p, kExpectedFraction);
        p = skipDigits(p + 1, end);
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-')) ++p;
        if (p == end || !isDigit(*p)) return fail(s, p, kExpectedExponent);
        p = skipDigits(p + 1, end);
    }
    return p;
}

// Scans the literal `word` (true, false or null) at `p`; returns what
// follows it.
[[gnu::always_inline]] inline const char* scanLiteral(CheckState& s, const char* p, std::string_view word) noexcept
{
    // The literals are four or five bytes long: their first four bytes and
    // their last four cover them, compared as two words rather than through
    // a call.
    if (std::size_t(s.end - p) >= word.size()) {
        std::uint32_t first, last, wordFirst, wordLast;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + word.size() - 4, 4);
        std::memcpy(&wordFirst, word.data(), 4);
        std::memcpy(&wordLast, word.data() + word.size() - 4, 4);
        if (first == wordFirst && last == wordLast) return p + word.size();
    }
    std::size_t i = 0;
    while (p + i != s.end && p[i] == word[i]) ++i;
    return fail(s, p + i, kInvalidLiteral);
}

// Tells whether the last byte before `p` that is not whitespace is a comma;
// names the fault when a closer follows one.
inline bool followsComma(const char* begin, const char* p) noexcept
{
    while (p != begin) {
        const char c = *--p;
        if (!isSpace(c)) return c == ',';
    }
    return false;
}

[[gnu::noinline, gnu::cold]] inline bool reject(CheckState& s, const char* at, std::string_view message) noexcept
{
    fail(s, at, message);
    return false;
}

[[gnu::always_inline]] inline ValueKind kindOf(char first) noexcept
{
    switch (first) {
    case '"': return ValueKind::string;
    case '{': return ValueKind::object;
    case '[': return ValueKind::array;
    case 't': return ValueKind::trueValue;
    case 'f': return ValueKind::falseValue;
    case 'n': return ValueKind::null;
    default: return ValueKind::number;
    }
}

// Tells whether the key just read, a member of the top-level object, selects
// a setting, and notes which.
[[gnu::always_inline]] inline bool selectKey(CheckState& s) noexcept
{
    switch (quickMatch(s.keyBegin, s.keyEnd, s.setting)) {
    case KeyMatch::none: return false;
    case KeyMatch::setting: return true;
    case KeyMatch::unsure: return matchUnsureKey(s.keyBegin, s.keyEnd, s.setting);
    }
    return false;
}

// Records the member whose key selects `s.setting` and whose value ends at
// `valueEnd`: the last value of the right type is the one applied, and the
// first of a wrong type (null aside) is the one reported.
[[gnu::always_inline]] inline void noteMember(CheckState& s, const char* valueEnd)
{
    const ValueKind kind = kindOf(*s.valueBegin);
    const bool wanted = isBoolean(s.setting) ? kind == ValueKind::trueValue || kind == ValueKind::falseValue
                                             : kind == ValueKind::string;
    if (wanted) {
        s.noted[std::size_t(s.setting)] = kind == ValueKind::string ? Noted{s.valueBegin + 1, valueEnd - 1, kind}
                                                                    : Noted{s.valueBegin, valueEnd, kind};
    } else if (kind != ValueKind::null && s.firstWrongType == nullptr) {
        s.firstWrongType = s.valueBegin;
        s.wrongTypeText = wrongTypeMessage(s.setting, kind);
    }
    if (s.events != nullptr) recordMember(s, kind, wanted, valueEnd);
}

// Checks the whole document in `s` with `Index` (TokenCursor<Scan> or
// NoIndex) beneath; returns false with `s.failure` set when it is not well
// formed.
template <class Scan, class Index>
bool checkWith(CheckState& s)
{
    const char* const begin = s.begin;
    const char* const end = s.end;
    const char* p = begin;
    // Whether the innermost open container is an object; the same for each
    // enclosing one is kept a bit a level, set for an object.
    bool inObject = false;
    std::uint64_t containers[kMaxDepth / 64 + 1];
    std::size_t depth = 0;
    // The depth at which values are members of the top-level object; never
    // reached when the top value is not an object.
    std::size_t memberDepth = SIZE_MAX;
    // The depth at which the value just begun is to be noted: memberDepth
    // while the key read last selects a setting.
    std::size_t noteDepth = SIZE_MAX;
    const auto push = [&](bool object) {
        const std::uint64_t bit = std::uint64_t(1) << (depth & 63);
        containers[depth >> 6] = (containers[depth >> 6] & ~bit) | (inObject ? bit : 0);
        inObject = object;
        ++depth;
    };
    const auto pop = [&] {
        --depth;
        inObject = (containers[depth >> 6] >> (depth & 63) & 1) != 0;
    };
    typename Index::List list(begin, end);
    Index index(list);

    if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) return reject(s, p, kByteOrderMark);
    p = skipSpace<Scan, Index>(index, begin, p, end);
    if (p == end) return reject(s, p, kEmpty);
    s.top = p;
    if (*p == '{') memberDepth = 1;

value:
    if (p == end) return reject(s, p, kExpectedValue);
    // Strings are the commonest values; test for them before the switch.
    if (*p == '"') {
        p = scanString<Scan, Index>(index, s, p + 1);
        if (p == nullptr) return false;
        goto after;
    }
    switch (*p) {
    case '{':
        if (depth == kMaxDepth) return reject(s, p, kTooDeep);
        push(true);
        p = skipSpace<Scan, Index>(index, begin, p + 1, end);
        if (p != end && *p == '}') {
            pop();
            ++p;
            goto after;
        }
        goto key;
    case '[':
        if (depth == kMaxDepth) return reject(s, p, kTooDeep);
        push(false);
        p = skipSpace<Scan, Index>(index, begin, p + 1, end);
        if (p != end && *p == ']') {
            pop();
            ++p;
            goto after;
        }
        goto value;
    case 't': p = scanLiteral(s, p, "true"); break;
    case 'f': p = scanLiteral(s, p, "false"); break;
    case 'n': p = scanLiteral(s, p, "null"); break;
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
        if constexpr (Scan::kNumberWidth != 0) {
            if (const char* numberEnd = quickNumber<Scan>(p, end)) {
                p = numberEnd;
                goto after;
            }
        }
        p = scanNumber(s, p);
        break;
    case ']':
        if (followsComma(begin, p)) return reject(s, p, kTrailingComma);
        [[fallthrough]];
    default:
        return reject(s, p, kUnexpectedCharacter);
    }
    if (p == nullptr) return false;

after:
    if (depth == noteDepth) noteMember(s, p);
    // A comma straight after a value is the common case.
    if (p != end && *p == ',' && depth != 0) {
        p = skipSpace<Scan, Index>(index, begin, p + 1, end);
        if (inObject) goto key;
        goto value;
    }
    p = skipSpace<Scan, Index>(index, begin, p, end);
    if (depth == 0) {
        if (p != end) return reject(s, p, kTextAfterTop);
        return true;
    }
    if (p == end) return reject(s, p, kUnexpectedEnd);
    if (inObject) {
        if (*p == ',') {
            p = skipSpace<Scan, Index>(index, begin, p + 1, end);
            goto key;
        }
        if (*p == '}') {
            pop();
            ++p;
            goto after;
        }
        return reject(s, p, kExpectedCommaOrBrace);
    }
    if (*p == ',') {
        p = skipSpace<Scan, Index>(index, begin, p + 1, end);
        goto value;
    }
    if (*p == ']') {
        pop();
        ++p;
        goto after;
    }
    return reject(s, p, kExpectedCommaOrBracket);

key:
    if (p == end) return reject(s, p, kExpectedKeyAtEnd);
    if (*p != '"') {
        if (*p == '}' && followsComma(begin, p)) return reject(s, p, kTrailingComma);
        return reject(s, p, kExpectedKey);
    }
    {
        const char* keyBegin = p + 1;
        p = scanString<Scan, Index>(index, s, keyBegin);
        if (p == nullptr) return false;
        if (depth == memberDepth) {
            s.keyBegin = keyBegin;
            s.keyEnd = p - 1;
            noteDepth = selectKey(s) ? memberDepth : SIZE_MAX;
            if (noteDepth == SIZE_MAX && s.otherKeys != nullptr) s.otherKeys->push_back(std::size_t(keyBegin - 1 - begin));
        }
    }
    if (p == end || *p != ':') {
        p = skipSpace<Scan, Index>(index, begin, p, end);
        if (p == end || *p != ':') return reject(s, p, kExpectedColon);
    }
    p = skipSpace<Scan, Index>(index, begin, p + 1, end);
    if (depth == noteDepth) s.valueBegin = p;
    goto value;
}

// Checks the whole document in `s`; returns false with `s.failure` set when
// it is not well formed.
template <class Scan>
bool check(CheckState& s)
{
    // Even a configuration of a few hundred bytes reads faster with the
    // index than by walking its tokens (measured: about 1.1x on the real
    // configuration files and 1.2x on the 1 KB one under AVX2).
    if constexpr (Scan::kIndexed) {
        return checkWith<Scan, TokenCursor<Scan>>(s);
    } else {
        return checkWith<Scan, NoIndex>(s);
    }
}

}  // namespace
}  // namespace kestrum::detail
