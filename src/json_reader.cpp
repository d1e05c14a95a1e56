// Strict JSON reading for configuration documents. One pass (the grammar in
// json_grammar.hpp, over the kernel chosen in kernel_select.cpp) checks the
// whole document and notes, for each setting, the last top-level member that
// would set it; only once the document is known to be well formed are the
// noted values decoded into the record, here. Nothing is built for skipped
// values and no number is converted.
#include "kestrum/json_reader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "check_state.hpp"
#include "key_report.hpp"
#include "key_match.hpp"
#include "simd_scan.hpp"
#include "utf8.hpp"

namespace kestrum {
namespace {

using Byte = unsigned char;
using detail::kLongestKey;
using detail::kLowerKeys;

constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr unsigned hexValue(char c) noexcept
{
    return isDigit(c) ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
}

// Reads the four hex digits at `p`, which the check has already vetted.
unsigned hex4(const char* p) noexcept
{
    return hexValue(p[0]) << 12 | hexValue(p[1]) << 8 | hexValue(p[2]) << 4 | hexValue(p[3]);
}

// --- Decoding string contents -----------------------------------------------

// Collects decoded bytes into a std::string.
struct StringOut {
    std::string& text;
    void append(const char* p, std::size_t n) { text.append(p, n); }
    void push(char c) { text.push_back(c); }
};

// Collects decoded bytes into a fixed buffer, dropping what does not fit.
template <std::size_t Capacity>
struct BufferOut {
    static constexpr std::size_t kCapacity = Capacity;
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

// For keys, which can only match a setting when short.
using KeyOut = BufferOut<64>;
// For short texts, decoded before they are assigned to the record.
using TextOut = BufferOut<768>;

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

// Finds the setting that a vetted raw key with an escape or a non-ASCII byte
// selects: keys without escapes fold as they stand, the others are decoded
// first.
bool matchDecoded(const char* begin, const char* end, Setting& setting) noexcept
{
    const std::size_t n = std::size_t(end - begin);
    if (std::memchr(begin, '\\', n) == nullptr) return matchFolded({begin, n}, setting);
    KeyOut key;
    decodeString(begin, end, key);
    return !key.overflow && matchFolded({key.data, key.size}, setting);
}

// --- Noting members and applying them ----------------------------------------

using detail::CheckState;
using detail::Noted;

// The record's field for each setting, in setting order; none for the boolean.
constexpr std::array<std::string Config::*, kSettingCount> kTextFields = {
    &Config::LogLevel,        &Config::LogFilePath,     &Config::LatexEngine,
    &Config::LatexSourcePath, &Config::LatexOutputPath, &Config::WebserverDomain,
    nullptr,                  &Config::CertificatePath, &Config::CertificateKeyPath,
};

ReadResult apply(const CheckState& s, Config& config, Observer* observer)
{
    const char* const top = s.top;
    if (*top == 'n') return {};
    if (*top != '{') {
        return {ReadCode::topLevel, std::size_t(top - s.begin), "the top-level value must be an object or null", 0};
    }
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const Noted& noted = s.noted[i];
        if (noted.begin == nullptr) continue;
        const auto setting = Setting(i);
        if (isBoolean(setting)) {
            config.WebserverSecure = noted.kind == ValueKind::trueValue;
            continue;
        }
        std::string& field = config.*kTextFields[i];
        const std::size_t raw = std::size_t(noted.end - noted.begin);
        if (detail::plainAscii(noted.begin, noted.end)) {
            // Nothing to decode: most texts are plain paths and names, copied
            // straight into the record (assign leaves it as it was if it throws).
            field.assign(noted.begin, noted.end);
            continue;
        }
        // A short text is decoded on the stack and then assigned, so that the
        // field keeps its capacity; a long one is built apart. Either way
        // running out of memory leaves the field as it was. (A byte that is
        // not part of well-formed UTF-8 decodes to three, so three bytes a
        // raw byte always suffice.)
        if (raw <= TextOut::kCapacity / 3) {
            TextOut out;
            decodeString(noted.begin, noted.end, out);
            field.assign(out.data, out.size);
            continue;
        }
        std::string text;
        text.reserve(raw);
        StringOut out{text};
        decodeString(noted.begin, noted.end, out);
        field = std::move(text);
    }
    if (observer != nullptr && s.events != nullptr) {
        for (const MemberEvent& event : *s.events) observer->member(event);
    }
    if (s.firstWrongType != nullptr) {
        return {ReadCode::wrongType, std::size_t(s.firstWrongType - s.begin), s.wrongTypeText, 0};
    }
    return {};
}

ReadResult decode(detail::CheckFunction check, std::string_view document, Config& config, Observer* observer,
                  std::vector<std::size_t>* otherKeys = nullptr)
{
    // Out of memory while decoding is reported like a read that ran out of
    // memory: the bytes could not be taken in.
    try {
        std::vector<MemberEvent> events;
        CheckState state;
        state.begin = document.data();
        state.end = document.data() + document.size();
        state.events = observer != nullptr ? &events : nullptr;
        state.otherKeys = otherKeys;
        if (!check(state)) return state.failure;
        return apply(state, config, observer);
    } catch (const std::bad_alloc&) {
        return {ReadCode::io, 0, "out of memory", ENOMEM};
    }
}

}  // namespace

namespace detail {

bool matchUnsureKey(const char* begin, const char* end, Setting& setting) noexcept
{
    return matchDecoded(begin, end, setting);
}

void recordMember(CheckState& s, ValueKind kind, bool wanted, const char* valueEnd)
{
    s.events->push_back({s.setting, {s.keyBegin, std::size_t(s.keyEnd - s.keyBegin)},
                         std::size_t(s.keyBegin - 1 - s.begin), std::size_t(s.valueBegin - s.begin),
                         std::size_t(valueEnd - s.begin), kind, wanted});
}

}  // namespace detail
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
    return decode(detail::checkFor(activeKernel()), document, config, observer);
}

ReadResult decodeConfigWith(ScanKernel kernel, std::string_view document, Config& config, Observer* observer)
{
    return decode(detail::checkFor(kernel), document, config, observer);
}

namespace detail {

ReadResult decodeReportingKeys(ScanKernel kernel, std::string_view document, Config& config, Observer* observer,
                               std::vector<std::size_t>& otherKeys)
{
    otherKeys.clear();
    const ReadResult result = decode(checkFor(kernel), document, config, observer, &otherKeys);
    if (result.code == ReadCode::syntax || result.code == ReadCode::io) otherKeys.clear();
    return result;
}

ReadResult decodeReportingKeys(std::string_view document, Config& config, Observer* observer,
                               std::vector<std::size_t>& otherKeys)
{
    return decodeReportingKeys(activeKernel(), document, config, observer, otherKeys);
}

}  // namespace detail

}  // namespace kestrum
