// The mends inside one token: a text's escapes, control characters and
// quotes, and bare words that JSON writes otherwise.
#include "diagnostics/text_fixes.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include "diagnostics/characters.hpp"
#include "diagnostics/safe_fixes.hpp"
#include "diagnostics/suggest.hpp"
#include "kestrum/config.hpp"

namespace kestrum::tool {
namespace {

constexpr std::size_t npos = std::string_view::npos;

constexpr bool isHex(char c) noexcept
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Tells whether `e` after a backslash makes one of JSON's escapes other than \u.
constexpr bool isShortEscape(char e) noexcept
{
    return e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't';
}

constexpr bool isLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Tells whether a text whose raw bytes start with `head` is written like a
// Windows path: a drive (C:\), a share (\\server) or a variable (%APPDATA%\).
constexpr bool looksLikePath(std::string_view head) noexcept
{
    const bool drive = head.size() >= 3 && isLetter(head[0]) && head[1] == ':' && head[2] == '\\';
    const bool share = head.size() >= 3 && head.starts_with("\\\\") && (isLetter(head[2]) || isDigit(head[2]));
    bool variable = false;
    if (head.size() >= 4 && head[0] == '%') {
        const std::size_t close = head.find('%', 1);
        variable = close != npos && close > 1 && close + 1 < head.size() && head[close + 1] == '\\';
    }
    return drive || share || variable;
}

// Tells whether `key`, as written, selects a path setting (keys match in any case).
bool isPathKey(std::string_view key)
{
    for (std::size_t s = 0; s < kSettingCount; ++s) {
        const std::string_view setting = kSettingKeys[s];
        if (setting.size() == key.size() &&
            std::equal(key.begin(), key.end(), setting.begin(), [](char a, char b) { return lower(a) == lower(b); })) {
            return isPathSetting(Setting(s));
        }
    }
    return false;
}

// Returns the \u escape of the control character `c`.
std::string controlEscape(char c)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const auto b = static_cast<unsigned char>(c);
    return std::string("\\u00") + kHex[b >> 4] + kHex[b & 0xF];
}

// Returns the digits of `hex` (at most 16 of them) as a decimal number.
std::string hexToDecimal(std::string_view hex)
{
    std::uint64_t value = 0;
    for (const char c : hex) {
        value = value * 16 + std::uint64_t(isDigit(c) ? c - '0' : lower(c) - 'a' + 10);
    }
    return std::to_string(value);
}

// Returns `w` written as a JSON number when it is a number of JSON5 (a
// hexadecimal one, one with a leading '+', or with a decimal point at either
// end), with the value JSON5 gives it; nothing when it is no such number, or
// one whose value JSON has no form for.
std::optional<std::string> jsonNumber(std::string_view w)
{
    std::string out;
    if (!w.empty() && (w[0] == '+' || w[0] == '-')) {
        if (w[0] == '-') out.push_back('-');
        w.remove_prefix(1);
    }
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
        const std::string_view digits = w.substr(2);
        if (digits.size() > 16 || !std::all_of(digits.begin(), digits.end(), isHex)) return std::nullopt;
        return out + hexToDecimal(digits);
    }
    std::size_t k = 0;
    const auto digitsFrom = [&](std::size_t at) {
        while (at < w.size() && isDigit(w[at])) ++at;
        return at;
    };
    const std::size_t intEnd = digitsFrom(0);
    // A leading zero makes an octal number in JavaScript, which JSON5 does not take.
    if (intEnd > 1 && w[0] == '0') return std::nullopt;
    out.append(intEnd == 0 ? "0" : w.substr(0, intEnd));
    k = intEnd;
    bool fraction = false;
    if (k < w.size() && w[k] == '.') {
        const std::size_t fracEnd = digitsFrom(k + 1);
        fraction = fracEnd > k + 1;
        if (intEnd == 0 && !fraction) return std::nullopt;
        out += '.';
        out.append(fraction ? w.substr(k + 1, fracEnd - k - 1) : "0");
        k = fracEnd;
    } else if (intEnd == 0) {
        return std::nullopt;
    }
    if (k < w.size() && (w[k] == 'e' || w[k] == 'E')) {
        std::size_t e = k + 1;
        if (e < w.size() && (w[e] == '+' || w[e] == '-')) ++e;
        const std::size_t expEnd = digitsFrom(e);
        if (expEnd == e) return std::nullopt;
        out.append(w.substr(k, expEnd - k));
        k = expEnd;
    }
    if (k != w.size()) return std::nullopt;
    return out;
}

// Mends one text as mendText tells, holding what it has written so far.
class TextMender {
public:
    TextMender(std::string_view d, std::size_t open, std::size_t width, char style, const TextReading& reading)
        : d_(d), open_(open), width_(width), style_(style), plain_(style == '"' && width == 1), reading_(reading)
    {
    }

    TextMends run(std::size_t closeAt)
    {
        std::string& out = mends_.rewritten;
        out = "\"";
        std::size_t j = open_ + width_;
        while (j < closeAt) {
            const char c = d_[j];
            if (plain_ && static_cast<unsigned char>(c) >= 0x20 && c != '\\') {
                ++j;
                continue;
            }
            if (c == '\\') {
                j = escape(j);
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                // In a path, \t would read as the path's backslash and a 't' once its other backslashes are
                // doubled; and a text that the mends make start with two backslashes reads as a share's path.
                const bool mendedShare = d_[open_ + width_] == '\\' && out.compare(1, 2, "\\\\") == 0;
                const bool shortTab = c == '\t' && !reading_.path && !mendedShare;
                std::string escaped = shortTab ? std::string("\\t") : controlEscape(c);
                add(c == '\t' ? "tab-in-string" : "control-in-string",
                    c != '\t'  ? "write the control character as an escape"
                    : shortTab ? "write the tab as \\t"
                               : "write the tab as \\u0009",
                    j, 1, escaped);
                out += escaped;
            } else if (c == '"') {
                out += "\\\"";
            } else {
                out.push_back(c);
            }
            ++j;
        }
        return std::move(mends_);
    }

private:
    // Adds a fix to a plain text; any other is rewritten whole.
    void add(std::string_view kind, std::string_view message, std::size_t offset, std::size_t length,
             std::string after)
    {
        if (plain_) mends_.fixes.push_back(fixOf(kind, message, offset, length, std::move(after)));
    }

    // Handles the backslash at `j`: writes what the writer meant to the
    // rewritten text in JSON's escapes and returns where the text goes on.
    // JavaScript's escapes keep their meaning, except in a text whose
    // backslashes are a Windows path's: each one is then the path's, and is
    // doubled. A closed text has a byte after each backslash.
    std::size_t escape(std::size_t j)
    {
        std::string& out = mends_.rewritten;
        const bool plain = plain_;
        const bool path = reading_.pathBackslashes;
        const char style = style_;
        const char e = d_[j + 1];
        if (const std::size_t terminator = lineTerminatorAt(d_, j + 1)) {
            // A line continuation: the backslash and the line break stand for nothing.
            add("line-continuation", "join the string's lines: JSON has no line continuation", j, 1 + terminator, "");
            const std::size_t next = j + 1 + terminator;
            if (d_[j + 1] == '\n' || d_[j + 1] == '\r') mends_.lineStart = next;
            return next;
        }
        if (path && e != style) {
            // Two backslashes in a row are both the path's, and neither escapes what follows.
            const std::size_t length = e == '\\' ? 2 : 1;
            const std::string doubled(2 * length, '\\');
            add("invalid-escape", length == 2 ? "write each backslash as \\\\" : "write the backslash as \\\\", j,
                length, doubled);
            out += doubled;
            return j + length;
        }
        if (isShortEscape(e)) {
            out.append(d_.substr(j, 2));
            return j + 2;
        }
        if (e == 'u' && j + 6 <= d_.size() && isHex(d_[j + 2]) && isHex(d_[j + 3]) && isHex(d_[j + 4]) &&
            isHex(d_[j + 5])) {
            out.append(d_.substr(j, 6));
            return j + 6;
        }
        std::size_t length = 1;
        std::string meant;
        if (e == '\'' && (!path || !plain)) {
            // In single quotes it cannot be the path's: the quote would end the text.
            meant = "'";
        } else if (!path) {
            if (e == 'v') {
                meant = "\\u000b";
            } else if (e == '0' && !(j + 2 < d_.size() && isDigit(d_[j + 2]))) {
                meant = "\\u0000";
            } else if (e == 'x' && j + 4 <= d_.size() && isHex(d_[j + 2]) && isHex(d_[j + 3])) {
                meant = "\\u00" + std::string(d_.substr(j + 2, 2));
                length = 3;
            }
        }
        if (!meant.empty()) {
            add("invalid-escape", "write the escape as JSON writes it", j, length + 1, meant);
            out += meant;
            return j + length + 1;
        }
        add("invalid-escape", "write the backslash as \\\\", j, 1, "\\\\");
        out += "\\\\";
        return j + 1;
    }

    std::string_view d_;
    std::size_t open_;
    std::size_t width_;
    char style_;
    bool plain_;
    TextReading reading_;
    TextMends mends_;
};

}  // namespace

TextReading readingOf(std::string_view d, std::size_t from, std::size_t to, char style, bool typographic,
                      std::optional<std::string_view> memberKey)
{
    bool foreign = false;
    std::size_t j = from;
    for (; j < to && d[j] != '\n' && d[j] != '\r'; ++j) {
        const char c = d[j];
        if (c == style || (typographic && findAt(kTypographicQuotes, d.substr(j, 3)) != nullptr)) break;
        if (c != '\\' || j + 1 == d.size()) continue;
        const char e = d[j + 1];
        const bool unicode = e == 'u' && j + 6 <= d.size() && isHex(d[j + 2]) && isHex(d[j + 3]) &&
                             isHex(d[j + 4]) && isHex(d[j + 5]);
        const bool quote = e == '\'' && style == '\'';
        if (!isShortEscape(e) && !unicode && !quote && lineTerminatorAt(d, j + 1) == 0) foreign = true;
        ++j;
    }
    const bool written = looksLikePath(d.substr(from, std::min<std::size_t>(j - from, 64)));
    const bool named = memberKey && isPathKey(*memberKey);
    // A key one slip away from a path setting's may be renamed to it.
    const std::optional<Setting> near = memberKey && !named ? likelySetting(*memberKey) : std::nullopt;
    TextReading reading;
    // Two backslashes at the start are enough for the unsafe fixes to take a text for a path.
    const bool share = d.substr(from).starts_with("\\\\");
    reading.path = written || share || named || (near && isPathSetting(*near));
    reading.pathBackslashes = foreign && (written || named);
    return reading;
}

bool closesFirst(std::string_view d, std::size_t open, std::size_t width, char style, std::size_t closeAt) noexcept
{
    if (closeAt - open >= 256) return false;
    for (std::size_t j = open + width; j < closeAt; ++j) {
        if (d[j] == '\\') {
            ++j;
            continue;
        }
        if (d[j] == style) return false;
        if (const LookAlike* q = findAt(kTypographicQuotes, d.substr(j, 3)); q && width > 1 && q->ascii == style) {
            return false;
        }
    }
    return true;
}

TextMends mendText(std::string_view d, std::size_t open, std::size_t width, char style, std::size_t closeAt,
                   const TextReading& reading)
{
    return TextMender(d, open, width, style, reading).run(closeAt);
}

WordMend mendWord(std::string_view w, std::size_t offset)
{
    WordMend mend;
    std::string folded;
    for (const char c : w) folded.push_back(lower(c));
    if ((folded == "true" || folded == "false" || folded == "null") && folded != w) {
        mend.fix = fixOf("literal-case", "write the literal in lower case", offset, w.size(), folded);
    } else if (w == "None") {
        mend.fix = fixOf("literal-case", "write null", offset, w.size(), "null");
    } else if (const std::optional<std::string> number = jsonNumber(w)) {
        if (*number != w) mend.fix = fixOf("number-form", "write the number as JSON does", offset, w.size(), *number);
    } else if (w == "Infinity" || w == "+Infinity" || w == "-Infinity" || w == "NaN" || w == "+NaN" || w == "-NaN") {
        mend.refusal = "JSON cannot hold Infinity or NaN: write a text (\"Infinity\"), a large number (1e308) "
                       "or null instead";
    }
    return mend;
}

std::size_t InnerQuotes::end(std::size_t end, std::optional<Fix>& fix)
{
    std::size_t k = end;
    while (k < d_.size() && isBlank(d_[k])) ++k;
    if (k == d_.size() || wordCharAt(d_, k) == 0) return end;
    // A text later on the stretch that an earlier one looked along has
    // its quotes among those seen then: the stretch is read once.
    if (end - 1 < from_ || end - 1 >= stop_) scan(end - 1, k);
    const auto first = std::lower_bound(quotes_.begin(), quotes_.end(), end - 1);
    if (first == quotes_.end() || *first != end - 1) return end;
    const std::span<const std::size_t> quotes(first, quotes_.end());
    // The quotes inside pair up: an odd one out is some other mistake.
    if (last_ == npos || quotes.size() % 2 != 0) return end;
    // One fix for the stretch from the first inner quote to the last.
    std::string escaped;
    for (std::size_t at = quotes.front(); at <= quotes.back(); ++at) {
        if (d_[at] == '"') escaped += '\\';
        escaped += d_[at];
    }
    fix = fixOf("inner-quote", "escape the quotes inside the text", quotes.front(), quotes.back() + 1 - quotes.front(),
                std::move(escaped));
    fix->safety = FixSafety::unsafe;
    return last_ + 1;
}

void InnerQuotes::scan(std::size_t quote, std::size_t k)
{
    from_ = quote;
    quotes_.assign(1, quote);
    last_ = npos;
    for (; k < d_.size() && d_[k] != '\n' && d_[k] != '\r'; ++k) {
        const char c = d_[k];
        if (c == ':' || c == ',' || c == '\\' || c == '{' || c == '[' || c == '}' || c == ']') break;
        if (c != '"') continue;
        std::size_t after = k + 1;
        while (after < d_.size() && isBlank(d_[after])) ++after;
        if (after == d_.size() || lineTerminatorAt(d_, after) != 0 || d_[after] == ',' || d_[after] == '}' ||
            d_[after] == ']') {
            last_ = k;
            break;
        }
        quotes_.push_back(k);
    }
    stop_ = k;
}

}  // namespace kestrum::tool
