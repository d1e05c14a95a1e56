// Strict JSON reading for configuration documents. One pass checks the whole
// document and notes, for each setting, the last top-level member that would
// set it; only once the document is known to be well formed are the noted
// values decoded into the record. Nothing is built for skipped values and no
// number is converted.
#include "kestrum/json_reader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "kestrum/utf8.hpp"
#include "simd_scan.hpp"

namespace kestrum {
namespace {

using Byte = unsigned char;

constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool isHexDigit(char c) noexcept
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr unsigned hexValue(char c) noexcept
{
    return isDigit(c) ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
}

// Reads the four hex digits at `p`, which the check has already vetted.
unsigned hex4(const char* p) noexcept
{
    return hexValue(p[0]) << 12 | hexValue(p[1]) << 8 | hexValue(p[2]) << 4 | hexValue(p[3]);
}

ValueKind kindOf(char first) noexcept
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

// --- Decoding string contents -----------------------------------------------

// Collects decoded bytes into a std::string.
struct StringOut {
    std::string& text;
    void append(const char* p, std::size_t n) { text.append(p, n); }
    void push(char c) { text.push_back(c); }
};

// Collects decoded bytes into a fixed buffer, dropping what does not fit; for
// keys, which can only match a setting when short.
struct KeyOut {
    static constexpr std::size_t kCapacity = 64;
    char data[kCapacity];
    std::size_t size = 0;
    bool overflow = false;

    void append(const char* p, std::size_t n)
    {
        if (n > kCapacity - size) {
            overflow = true;
            return;
        }
        std::memcpy(data + size, p, n);
        size += n;
    }
    void push(char c) { append(&c, 1); }
};

template <class Out>
void appendUtf8(Out& out, unsigned cp)
{
    char b[4];
    std::size_t n;
    if (cp < 0x80) {
        b[0] = char(cp);
        n = 1;
    } else if (cp < 0x800) {
        b[0] = char(0xC0 | cp >> 6);
        b[1] = char(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        b[0] = char(0xE0 | cp >> 12);
        b[1] = char(0x80 | (cp >> 6 & 0x3F));
        b[2] = char(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        b[0] = char(0xF0 | cp >> 18);
        b[1] = char(0x80 | (cp >> 12 & 0x3F));
        b[2] = char(0x80 | (cp >> 6 & 0x3F));
        b[3] = char(0x80 | (cp & 0x3F));
        n = 4;
    }
    out.append(b, n);
}

constexpr unsigned kReplacement = 0xFFFD;

// Decodes the escape at `p` (already vetted) and returns what follows it. A
// high surrogate joins a low one escaped right after it; any other surrogate
// becomes U+FFFD.
template <class Out>
const char* decodeEscape(const char* p, const char* end, Out& out)
{
    switch (p[1]) {
    case 'b': out.push('\b'); return p + 2;
    case 'f': out.push('\f'); return p + 2;
    case 'n': out.push('\n'); return p + 2;
    case 'r': out.push('\r'); return p + 2;
    case 't': out.push('\t'); return p + 2;
    case 'u': break;
    default: out.push(p[1]); return p + 2;  // '"', '\\' or '/'
    }
    unsigned cp = hex4(p + 2);
    p += 6;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
            const unsigned low = hex4(p + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                return p + 6;
            }
        }
        cp = kReplacement;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        cp = kReplacement;
    }
    appendUtf8(out, cp);
    return p;
}

// Decodes the contents of a vetted string (the bytes between its quotes) to
// UTF-8, turning each byte that is not part of a well-formed sequence into
// U+FFFD.
template <class Out>
void decodeString(const char* p, const char* end, Out& out)
{
    while (p < end) {
        const char* run = p;
        p = skipPlainText(p, end);
        out.append(run, std::size_t(p - run));
        if (p == end) return;
        if (*p == '\\') {
            p = decodeEscape(p, end, out);
            continue;
        }
        const std::size_t n = utf8SequenceLength(reinterpret_cast<const Byte*>(p),
                                                 reinterpret_cast<const Byte*>(end));
        if (n == 0) {
            appendUtf8(out, kReplacement);
            ++p;
        } else {
            out.append(p, n);
            p += n;
        }
    }
}

// --- Key matching --------------------------------------------------------------

// The nine keys in lower case, for matching folded keys.
constexpr std::array<std::string_view, kSettingCount> kLowerKeys = {
    "loglevel",        "logfilepath",     "latexengine",
    "latexsourcepath", "latexoutputpath", "webserverdomain",
    "webserversecure", "certificatepath", "certificatekeypath",
};

constexpr std::size_t kLongestKey = 18;
// The longest raw key that can still select a setting: each character of the
// longest key written as a six-byte \u escape.
constexpr std::size_t kLongestMatchingRawKey = 6 * kLongestKey;

// Finds the setting that the decoded key `key` selects, comparing after case
// folding: ASCII letters fold together, and so do U+017F with s and U+212A
// with k, the only non-ASCII characters that fold with an ASCII letter.
bool matchFolded(std::string_view key, Setting& setting) noexcept
{
    char folded[kLongestKey];
    std::size_t n = 0;
    const auto* p = reinterpret_cast<const Byte*>(key.data());
    const auto* end = p + key.size();
    while (p < end) {
        char f;
        if (*p < 0x80) {
            f = (*p >= 'A' && *p <= 'Z') ? char(*p + 0x20) : char(*p);
            ++p;
        } else if (end - p >= 2 && p[0] == 0xC5 && p[1] == 0xBF) {
            f = 's';
            p += 2;
        } else if (end - p >= 3 && p[0] == 0xE2 && p[1] == 0x84 && p[2] == 0xAA) {
            f = 'k';
            p += 3;
        } else {
            return false;
        }
        if (n == kLongestKey) return false;
        folded[n++] = f;
    }
    const std::string_view candidate(folded, n);
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        if (kLowerKeys[i] == candidate) {
            setting = Setting(i);
            return true;
        }
    }
    return false;
}

// Tells whether `raw` equals the lower-case `key` with ASCII case ignored.
// Keys hold only letters, and a byte ORed with 0x20 is a given lower-case
// letter only when it is that letter in either case.
bool equalsIgnoringAsciiCase(const char* raw, std::string_view key) noexcept
{
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        if ((loadWord(raw + i) | 0x2020202020202020ULL) != loadWord(key.data() + i)) return false;
    }
    for (; i < key.size(); ++i) {
        if ((raw[i] | 0x20) != key[i]) return false;
    }
    return true;
}

// Finds the setting that a vetted raw key (the bytes between its quotes)
// selects. Only keys with escapes need decoding first: without them the raw
// bytes fold the same way as the decoded ones.
bool selectSetting(const char* begin, const char* end, Setting& setting) noexcept
{
    const std::size_t n = std::size_t(end - begin);
    if (n < kLowerKeys[0].size() || n > kLongestMatchingRawKey) return false;
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        if (kLowerKeys[i].size() == n && equalsIgnoringAsciiCase(begin, kLowerKeys[i])) {
            setting = Setting(i);
            return true;
        }
    }
    // What is left to match has an escape or a folding non-ASCII letter.
    if (std::memchr(begin, '\\', n) == nullptr) {
        const bool ascii = std::all_of(begin, end, [](char c) { return static_cast<Byte>(c) < 0x80; });
        return !ascii && matchFolded({begin, n}, setting);
    }
    KeyOut key;
    decodeString(begin, end, key);
    return !key.overflow && matchFolded({key.data, key.size}, setting);
}

// --- The check -------------------------------------------------------------------

// The last value noted for a setting; for a string, its contents between the quotes.
struct Noted {
    const char* begin = nullptr;
    const char* end = nullptr;
    ValueKind kind = ValueKind::null;
};

class Reader {
public:
    Reader(std::string_view document, std::vector<MemberEvent>* events) noexcept
        : begin_(document.data()), end_(document.data() + document.size()), events_(events)
    {
    }

    // Checks the whole document; returns false with `failure_` set when it is
    // not well formed.
    bool check();

    // Applies the noted values to `config` and returns the outcome.
    ReadResult apply(Config& config, Observer* observer);

    ReadResult failure_;

private:
    const char* fail(const char* at, std::string_view message) noexcept
    {
        failure_ = {ReadCode::syntax, std::size_t(at - begin_), message, 0};
        return nullptr;
    }
    bool reject(const char* at, std::string_view message) noexcept
    {
        fail(at, message);
        return false;
    }
    const char* skipSpace(const char* p) const noexcept { return skipWhitespace(p, end_); }
    const char* scanString(const char* p) noexcept;
    const char* scanNumber(const char* p) noexcept;
    const char* scanLiteral(const char* p, std::string_view word) noexcept;
    void noteMember(const char* valueEnd);

    const char* const begin_;
    const char* const end_;
    std::vector<MemberEvent>* const events_;

    const char* top_ = nullptr;
    // The member of the top-level object whose value is being read.
    const char* keyBegin_ = nullptr;
    const char* keyEnd_ = nullptr;
    const char* valueBegin_ = nullptr;
    bool selects_ = false;
    Setting setting_ = Setting::LogLevel;

    std::array<Noted, kSettingCount> noted_{};
    const char* firstWrongType_ = nullptr;
    std::string_view wrongTypeText_;
};

// Scans the rest of a string whose opening quote is just before `p`; returns
// what follows the closing quote.
[[gnu::always_inline]] inline const char* Reader::scanString(const char* p) noexcept
{
    for (;;) {
        p = findStringSpecial(p, end_);
        if (p == end_) return fail(p, "unterminated string");
        if (*p == '"') return p + 1;
        if (*p != '\\') return fail(p, "control character in string");
        if (end_ - p < 2) return fail(end_, "unterminated string");
        switch (p[1]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            p += 2;
            continue;
        case 'u':
            for (int i = 2; i < 6; ++i) {
                if (p + i == end_) return fail(p + i, "unterminated string");
                if (!isHexDigit(p[i])) return fail(p + i, "invalid \\u escape");
            }
            p += 6;
            continue;
        default:
            return fail(p + 1, "invalid escape");
        }
    }
}

// Scans a number that starts at `p`; returns what follows it.
const char* Reader::scanNumber(const char* p) noexcept
{
    if (*p == '-') ++p;
    if (p == end_ || !isDigit(*p)) return fail(p, "expected a digit");
    if (*p == '0') {
        ++p;
        if (p != end_ && isDigit(*p)) return fail(p, "leading zeros are not allowed");
    } else {
        p = skipDigits(p + 1, end_);
    }
    if (p != end_ && *p == '.') {
        ++p;
        if (p == end_ || !isDigit(*p)) return fail(p, "expected a digit after the decimal point");
        p = skipDigits(p + 1, end_);
    }
    if (p != end_ && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end_ && (*p == '+' || *p == '-')) ++p;
        if (p == end_ || !isDigit(*p)) return fail(p, "expected a digit in the exponent");
        p = skipDigits(p + 1, end_);
    }
    return p;
}

// Scans the literal `word` at `p`; returns what follows it.
const char* Reader::scanLiteral(const char* p, std::string_view word) noexcept
{
    if (std::size_t(end_ - p) >= word.size() && std::memcmp(p, word.data(), word.size()) == 0) {
        return p + word.size();
    }
    std::size_t i = 0;
    while (p + i != end_ && p[i] == word[i]) ++i;
    return fail(p + i, "invalid literal");
}

// Records the top-level member whose value ends at `valueEnd`.
void Reader::noteMember(const char* valueEnd)
{
    if (!selects_) return;
    const ValueKind kind = kindOf(*valueBegin_);
    const bool wanted = isBoolean(setting_)
                            ? kind == ValueKind::trueValue || kind == ValueKind::falseValue
                            : kind == ValueKind::string;
    if (wanted) {
        noted_[std::size_t(setting_)] = kind == ValueKind::string
                                            ? Noted{valueBegin_ + 1, valueEnd - 1, kind}
                                            : Noted{valueBegin_, valueEnd, kind};
    } else if (kind != ValueKind::null && firstWrongType_ == nullptr) {
        firstWrongType_ = valueBegin_;
        wrongTypeText_ = wrongTypeMessage(setting_, kind);
    }
    if (events_ != nullptr) {
        events_->push_back({setting_, {keyBegin_, std::size_t(keyEnd_ - keyBegin_)},
                            std::size_t(keyBegin_ - 1 - begin_), std::size_t(valueBegin_ - begin_),
                            kind, wanted});
    }
}

// Tells whether the last byte before `p` that is not whitespace is a comma;
// names the fault when a closer follows one.
bool followsComma(const char* begin, const char* p) noexcept
{
    while (p != begin) {
        const char c = *--p;
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return c == ',';
    }
    return false;
}

bool Reader::check()
{
    const char* p = begin_;
    // One bit a level: set for an object, clear for an array.
    std::uint64_t containers[kMaxDepth / 64 + 1];
    std::size_t depth = 0;
    // The depth at which values are members of the top-level object; never
    // reached when the top value is not an object.
    std::size_t memberDepth = SIZE_MAX;

    const auto isObject = [&](std::size_t level) {
        return (containers[level >> 6] >> (level & 63) & 1) != 0;
    };

    if (end_ - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
        return reject(p, "byte-order mark is not allowed");
    }
    p = skipSpace(p);
    if (p == end_) return reject(p, "document is empty");
    top_ = p;
    if (*p == '{') memberDepth = 1;

value:
    if (p == end_) return reject(p, "unexpected end of input, expected a value");
    switch (*p) {
    case '{':
        if (depth == kMaxDepth) return reject(p, "nesting deeper than 10000 levels");
        containers[depth >> 6] |= std::uint64_t(1) << (depth & 63);
        ++depth;
        p = skipSpace(p + 1);
        if (p != end_ && *p == '}') {
            --depth;
            ++p;
            goto after;
        }
        goto key;
    case '[':
        if (depth == kMaxDepth) return reject(p, "nesting deeper than 10000 levels");
        containers[depth >> 6] &= ~(std::uint64_t(1) << (depth & 63));
        ++depth;
        p = skipSpace(p + 1);
        if (p != end_ && *p == ']') {
            --depth;
            ++p;
            goto after;
        }
        goto value;
    case '"': p = scanString(p + 1); break;
    case 't': p = scanLiteral(p, "true"); break;
    case 'f': p = scanLiteral(p, "false"); break;
    case 'n': p = scanLiteral(p, "null"); break;
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
        p = scanNumber(p);
        break;
    case ']':
        if (followsComma(begin_, p)) return reject(p, "trailing comma");
        [[fallthrough]];
    default:
        return reject(p, "unexpected character, expected a value");
    }
    if (p == nullptr) return false;

after:
    if (depth == memberDepth) noteMember(p);
    p = skipSpace(p);
    if (depth == 0) {
        if (p != end_) return reject(p, "unexpected text after the top-level value");
        return true;
    }
    if (p == end_) return reject(p, "unexpected end of input");
    if (isObject(depth - 1)) {
        if (*p == ',') {
            p = skipSpace(p + 1);
            goto key;
        }
        if (*p == '}') {
            --depth;
            ++p;
            goto after;
        }
        return reject(p, "expected ',' or '}'");
    }
    if (*p == ',') {
        p = skipSpace(p + 1);
        goto value;
    }
    if (*p == ']') {
        --depth;
        ++p;
        goto after;
    }
    return reject(p, "expected ',' or ']'");

key:
    if (p == end_) return reject(p, "unexpected end of input, expected a key");
    if (*p != '"') {
        if (*p == '}' && followsComma(begin_, p)) return reject(p, "trailing comma");
        return reject(p, "expected a string as the key");
    }
    {
        const char* keyBegin = p + 1;
        p = scanString(keyBegin);
        if (p == nullptr) return false;
        if (depth == memberDepth) {
            keyBegin_ = keyBegin;
            keyEnd_ = p - 1;
            selects_ = selectSetting(keyBegin_, keyEnd_, setting_);
        }
    }
    p = skipSpace(p);
    if (p == end_ || *p != ':') return reject(p, "expected ':' after the key");
    p = skipSpace(p + 1);
    if (depth == memberDepth) valueBegin_ = p;
    goto value;
}

ReadResult Reader::apply(Config& config, Observer* observer)
{
    if (*top_ == 'n') return {};
    if (*top_ != '{') {
        return {ReadCode::topLevel, std::size_t(top_ - begin_),
                "the top-level value must be an object or null", 0};
    }
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const Noted& noted = noted_[i];
        if (noted.begin == nullptr) continue;
        const auto setting = Setting(i);
        if (isBoolean(setting)) {
            config.WebserverSecure = noted.kind == ValueKind::trueValue;
            continue;
        }
        std::string text;
        text.reserve(std::size_t(noted.end - noted.begin));
        StringOut out{text};
        decodeString(noted.begin, noted.end, out);
        textSetting(config, setting) = std::move(text);
    }
    if (observer != nullptr && events_ != nullptr) {
        for (const MemberEvent& event : *events_) observer->member(event);
    }
    if (firstWrongType_ != nullptr) {
        return {ReadCode::wrongType, std::size_t(firstWrongType_ - begin_), wrongTypeText_, 0};
    }
    return {};
}

}  // namespace

std::string_view wrongTypeMessage(Setting setting, ValueKind found) noexcept
{
    if (isBoolean(setting)) {
        switch (found) {
        case ValueKind::string: return "expected true or false, found a string";
        case ValueKind::number: return "expected true or false, found a number";
        case ValueKind::object: return "expected true or false, found an object";
        case ValueKind::array: return "expected true or false, found an array";
        default: return "expected true or false";
        }
    }
    switch (found) {
    case ValueKind::number: return "expected a string, found a number";
    case ValueKind::object: return "expected a string, found an object";
    case ValueKind::array: return "expected a string, found an array";
    case ValueKind::trueValue: return "expected a string, found true";
    case ValueKind::falseValue: return "expected a string, found false";
    default: return "expected a string";
    }
}

ReadResult decodeConfig(std::string_view document, Config& config, Observer* observer)
{
    // Out of memory while decoding is reported like a read that ran out of
    // memory: the bytes could not be taken in.
    try {
        std::vector<MemberEvent> events;
        Reader reader(document, observer != nullptr ? &events : nullptr);
        if (!reader.check()) return reader.failure_;
        return reader.apply(config, observer);
    } catch (const std::bad_alloc&) {
        return {ReadCode::io, 0, "out of memory", ENOMEM};
    }
}

}  // namespace kestrum
