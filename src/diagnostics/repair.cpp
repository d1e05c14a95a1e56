// Mends the hand-editing mistakes of a configuration document. A forgiving
// scanner walks the bytes once, keeping what a strict reader keeps (the open
// containers, and whether a key, a ':', a value or a ',' comes next), and
// notes the smallest edit wherever the bytes stray from JSON in a way it
// knows; bytes it does not know it leaves alone. The edits are applied in one
// more pass, so the cost stays linear however many there are. The unsafe
// fixes are found after that, by the program's own reader on the mended
// bytes: what loads is what they change.
#include "diagnostics/repair.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "diagnostics/characters.hpp"
#include "diagnostics/position.hpp"
#include "kestrum/json_reader.hpp"
#include "key_report.hpp"
#include "diagnostics/suggest.hpp"
#include "diagnostics/wide_text.hpp"
#include "utf8.hpp"

namespace kestrum::tool {
namespace {

constexpr std::size_t npos = std::string_view::npos;

constexpr bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }
constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool isHex(char c) noexcept
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool isWordByte(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '$' ||
           c == '-' || c == '+' || c == '.';
}
constexpr char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? char(c + 0x20) : c; }
constexpr char closerOf(char opener) noexcept { return opener == '{' ? '}' : ']'; }

// Tells whether `e` after a backslash makes one of JSON's escapes other than \u.
constexpr bool isShortEscape(char e) noexcept
{
    return e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't';
}

// Returns where the line comment that starts at `i` ends: at the line
// terminator (LF, CR, U+2028 or U+2029) or the end of the document.
std::size_t lineCommentEnd(std::string_view d, std::size_t i)
{
    for (; i < d.size(); ++i) {
        const char c = d[i];
        if (c == '\n' || c == '\r') return i;
        if (c == '\xE2' && lineTerminatorAt(d, i) != 0) return i;
    }
    return i;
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

// The settings whose texts name files or programs.
constexpr bool isPathSetting(Setting setting) noexcept
{
    return setting == Setting::LogFilePath || setting == Setting::LatexEngine ||
           setting == Setting::LatexSourcePath || setting == Setting::LatexOutputPath ||
           setting == Setting::CertificatePath || setting == Setting::CertificateKeyPath;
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

// Returns the end of the bare word that starts at `i`.
std::size_t wordEnd(std::string_view d, std::size_t i)
{
    while (const std::size_t width = wordCharAt(d, i)) i += width;
    return i;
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

bool inDocumentOrder(const Fix& a, const Fix& b)
{
    // An insertion goes before a replacement at the same offset.
    return a.offset < b.offset || (a.offset == b.offset && a.length == 0 && b.length != 0);
}

// What the scanner expects next.
enum class Expect : std::uint8_t { value, key, colon, next, done };

// Finds the safe fixes of a document in one pass.
class SafeScanner {
public:
    // `closeAfterComma`: an item that the indentation shows to stand outside
    // the container before it closes that container even after a comma.
    SafeScanner(std::string_view d, bool closeAfterComma) : d_(d), closeAfterComma_(closeAfterComma) {}

    // Tells whether an item standing at an outer indentation, after a
    // comma, shows a container to end before it, while the scan went on
    // inside it and then met a token that cannot stand there, a closer of
    // the other kind, or the end with containers open. The scan is then made
    // again to close the container there: when that makes sense of every
    // byte after, it is the reading taken.
    bool dedentAfterCommaMatters() const
    {
        return dedentSeen_ && (closedAtEnd_ || strayed_ || mismatched_ || inferred_);
    }

    // Tells whether the scan met a token where nothing could start, or a
    // closer of the other kind than its container's.
    bool strayed() const { return strayed_ || mismatched_; }

    // Returns the fixes, in document order.
    std::vector<Fix> run()
    {
        std::size_t i = 0;
        if (d_.starts_with(kByteOrderMark)) {
            add("byte-order-mark", "remove the byte-order mark", 0, kByteOrderMark.size(), "");
            i = lineStart_ = kByteOrderMark.size();
        }
        while (i < d_.size()) {
            const char c = d_[i];
            if (isBlank(c)) {
                if (blankStart_ == npos) blankStart_ = i;
                ++i;
            } else if (c == '\n') {
                lineStart_ = ++i;
                lineHasContent_ = false;
                blankStart_ = npos;
                emptySince_ = npos;
            } else if (c == '\r') {
                // A CR alone ends a line as LF and CRLF do.
                ++i;
                if (i < d_.size() && d_[i] == '\n') {
                    blankStart_ = npos;
                } else {
                    lineStart_ = i;
                    lineHasContent_ = false;
                    blankStart_ = npos;
                    emptySince_ = npos;
                }
            } else if (c == '\v' || c == '\f') {
                if (blankStart_ == npos) blankStart_ = i;
                add("unicode-space", "replace the whitespace that JSON does not count with a plain space", i, 1, " ");
                ++i;
            } else if ((c == '/' && i + 1 < d_.size() && (d_[i + 1] == '/' || d_[i + 1] == '*')) || c == '#') {
                i = comment(i);
            } else if (i == lineStart_ && isConflictMarker(d_.substr(i, 8))) {
                // Only a person can choose a side, and what the file holds
                // until then is no one document: it is left as it is.
                return {};
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                i = nonAscii(i);
            } else {
                i = token(i, c, 1);
            }
        }
        // A string or comment that never ends leaves the file to a person.
        if (unterminated_) return {};
        finish();
        std::stable_sort(fixes_.begin(), fixes_.end(), inDocumentOrder);
        return mergeRemovals(std::move(fixes_));
    }

    // Why what remains has no fix, when the scanner knows (empty otherwise).
    std::string_view refusal() const { return refusal_; }

private:
    void add(std::string_view kind, std::string_view message, std::size_t offset, std::size_t length,
             std::string after)
    {
        Fix fix;
        fix.kind = kind;
        fix.offset = offset;
        fix.length = length;
        fix.after = std::move(after);
        fix.message = message;
        if (inferring_) fix.safety = FixSafety::unsafe;
        fixes_.push_back(std::move(fix));
    }

    // Returns `fixes`, in document order, with edits that overlap made one
    // (two comments that share the blanks between them). Edits that only
    // touch stay apart, so that each mistake keeps its own.
    static std::vector<Fix> mergeRemovals(std::vector<Fix> fixes)
    {
        std::vector<Fix> merged;
        merged.reserve(fixes.size());
        for (Fix& fix : fixes) {
            if (!merged.empty()) {
                Fix& last = merged.back();
                const std::size_t lastEnd = last.offset + last.length;
                if (fix.offset < lastEnd) {
                    const std::size_t end = std::max(lastEnd, fix.offset + fix.length);
                    // What the later edit writes is kept only when it reaches past the earlier one.
                    if (!fix.after.empty() && (fix.offset + fix.length > lastEnd || fix.length == 0)) {
                        last.after += fix.after;
                    }
                    last.length = end - last.offset;
                    if (fix.safety == FixSafety::unsafe) last.safety = FixSafety::unsafe;
                    continue;
                }
            }
            merged.push_back(std::move(fix));
        }
        return merged;
    }

    bool inObject() const { return !open_.empty() && open_.back() == '{'; }

    // Keeps the comma that waits for what follows it, once something does.
    void keepPendingComma()
    {
        if (pendingComma_ != npos && pendingSemicolon_) {
            add("look-alike-punctuation", "write ',' for the ';' between items", pendingComma_, 1, ",");
        } else if (pendingComma_ != npos && pendingCommaWidth_ > 1) {
            add("look-alike-punctuation", "replace the look-alike with ','", pendingComma_, pendingCommaWidth_, ",");
        }
        pendingComma_ = npos;
    }

    // Removes the comma that waits, which stands before a closer.
    void dropPendingComma()
    {
        removeComma(pendingComma_, pendingCommaWidth_, pendingCommaBlanks_, "trailing-comma",
                    "remove the comma before the closer");
        pendingComma_ = npos;
    }

    // Removes the comma at `at`, `width` bytes long, after blanks from
    // `blanks`: at the end of its line with those blanks, alone on its line
    // with the line.
    void removeComma(std::size_t at, std::size_t width, std::size_t blanks, std::string_view kind,
                     std::string_view message)
    {
        std::size_t from = at;
        std::size_t to = at + width;
        std::size_t after = to;
        while (after < d_.size() && isBlank(d_[after])) ++after;
        std::size_t lineBreak = npos;
        if (after == d_.size()) {
            lineBreak = 0;
        } else if (d_[after] == '\n' || d_[after] == '\r') {
            lineBreak = lineTerminatorAt(d_, after);
        }
        if (lineBreak != npos) {
            // Only the plain blanks just before it go too: a Unicode space
            // has a fix of its own, and so has a comment removed before.
            while (from > blanks && isBlank(d_[from - 1])) --from;
            if (from == 0 || d_[from - 1] == '\n' || d_[from - 1] == '\r') to = after + lineBreak;
        }
        add(kind, message, from, to - from, "");
    }

    // Notes a look-alike, `width` bytes at `i`, that was taken for `ascii`.
    void keepLookAlike(std::size_t i, std::size_t width, char ascii)
    {
        if (width > 1) {
            add("look-alike-punctuation", "replace the look-alike with its ASCII mark", i, width,
                std::string(1, ascii));
        }
    }

    // Prepares for a value (or, when `canBeKey`, a key) at `i`: adds the comma
    // missing after the previous one. Tells whether one may start here.
    bool startItem(bool canBeKey, bool keyNext = false)
    {
        closeByIndentation(keyNext);
        if (expect_ == Expect::next) {
            if (inObject() && !canBeKey) return false;
            add("missing-comma", "add the missing comma", valueEnd_, 0, ",");
            expect_ = inObject() ? Expect::key : Expect::value;
        }
        inferring_ = false;
        keepPendingComma();
        const bool starts = expect_ == Expect::value || (expect_ == Expect::key && canBeKey);
        if (!starts) strayed_ = true;
        return starts;
    }

    // Tells whether the innermost container's members stand further in than
    // the line that opened it, and the item that starts this line does not:
    // the container most likely ended before it.
    // A key in an array needs no more: it cannot stand there at all.
    bool dedented(bool keyInArray) const
    {
        if (open_.empty() || !firstOnLine_) return false;
        const Opened& o = opened_.back();
        const bool membersIndented = o.memberIndent != npos && o.memberIndent > o.indent;
        return o.lineStart != lineStart_ && (membersIndented || keyInArray) && indent_ <= o.indent;
    }

    // Closes, by unsafe fixes, the containers that the indentation of the
    // item starting here shows to have ended, where the bytes leave no other
    // reading: a comma is missing before it, or a key follows in an array.
    void closeByIndentation(bool keyNext)
    {
        if (firstOnLine_ && !open_.empty() && opened_.back().memberIndent == npos) {
            opened_.back().memberIndent = indent_;
        }
        const auto keyInArray = [&] {
            return !inObject() && keyNext && open_.size() > 1 && open_[open_.size() - 2] == '{';
        };
        while (dedented(keyInArray())) {
            const bool missingComma = expect_ == Expect::next;
            if (!missingComma && !keyInArray() && !closeAfterComma_) {
                // Only what follows can tell: see dedentAfterCommaMatters().
                // Should it stay open to the end, its closer there is unsafe.
                dedentSeen_ = true;
                opened_.back().dedent = true;
                return;
            }
            inferring_ = inferred_ = true;
            add("unclosed-container", "close the container where the indentation shows it ends", valueEnd_, 0,
                std::string(1, closerOf(open_.back())));
            fixes_.back().opener = opened_.back().offset;
            open_.pop_back();
            opened_.pop_back();
            if (missingComma) {
                valueDone(valueEnd_);
            } else {
                // The comma after the last item now stands between the items around it.
                expect_ = inObject() ? Expect::key : Expect::value;
            }
        }
    }

    void valueDone(std::size_t end)
    {
        seenValue_ = true;
        valueEnd_ = end;
        expect_ = open_.empty() ? Expect::done : Expect::next;
    }

    void keyDone(std::size_t end)
    {
        valueEnd_ = end;
        expect_ = Expect::colon;
    }

    // Notes that a token starts at `i`: whether it is the first of its line,
    // and that line's indentation.
    void tokenStarts(std::size_t i)
    {
        firstOnLine_ = !lineHasContent_;
        if (firstOnLine_) indent_ = lineIndent_ = i - lineStart_;
        emptySince_ = npos;
        lineHasContent_ = true;
        blankStart_ = npos;
    }

    // Handles one ASCII token byte, or a look-alike of one `width` bytes long.
    std::size_t token(std::size_t i, char c, std::size_t width)
    {
        const std::size_t end = i + width;
        if ((c == '}' || c == ']') && open_.empty() && expect_ == Expect::done) {
            return removeSpan(i, end, "unmatched-closer", "remove the closer that has nothing to close");
        }
        const std::size_t blanks = blankStart_;
        tokenStarts(i);
        switch (c) {
        case '{':
        case '[':
            if (!startItem(false)) return end;
            keepLookAlike(i, width, c);
            open_.push_back(c);
            opened_.push_back({lineIndent_, lineStart_, npos, i, false});
            expect_ = c == '{' ? Expect::key : Expect::value;
            valueEnd_ = end;
            return end;
        case '}':
        case ']': return closer(i, c, width);
        case ',': return comma(i, width, blanks, false);
        case ';': return expect_ == Expect::next ? comma(i, width, blanks, true) : end;
        case ':':
            if (expect_ == Expect::colon) {
                keepLookAlike(i, width, c);
                expect_ = Expect::value;
                valueEnd_ = end;
            }
            return end;
        case '=':
            if (expect_ == Expect::colon) {
                add("equals-for-colon", "write ':' between the key and its value", i, 1, ":");
                expect_ = Expect::value;
                valueEnd_ = end;
            }
            return end;
        case '"': return quoted(i, 1, '"');
        case '\'': return quoted(i, 1, '\'');
        default: return wordCharAt(d_, i) != 0 ? word(i) : end;
        }
    }

    std::size_t closer(std::size_t i, char c, std::size_t width)
    {
        const std::size_t end = i + width;
        if (open_.empty()) return end;
        const bool closable = expect_ == Expect::next || expect_ == Expect::key ||
                              (expect_ == Expect::value && !inObject());
        if (closable && closerOf(open_.back()) == c) {
            if (pendingComma_ != npos) dropPendingComma();
            keepLookAlike(i, width, c);
        }
        if (closerOf(open_.back()) != c) mismatched_ = true;
        open_.pop_back();
        opened_.pop_back();
        valueDone(end);
        return end;
    }

    // Handles a comma at `i`, `width` bytes long, after blanks from `blanks` (or none).
    // A `semicolon` stands where the comma goes.
    std::size_t comma(std::size_t i, std::size_t width, std::size_t blanks, bool semicolon)
    {
        const std::size_t end = i + width;
        if (expect_ == Expect::next) {
            expect_ = inObject() ? Expect::key : Expect::value;
            pendingComma_ = i;
            pendingCommaWidth_ = width;
            pendingSemicolon_ = semicolon;
            pendingCommaBlanks_ = blanks == npos ? i : blanks;
            return end;
        }
        const bool afterOpenerOrComma = expect_ == Expect::key || (expect_ == Expect::value && !inObject());
        if (afterOpenerOrComma && !open_.empty()) {
            removeComma(i, width, blanks == npos ? i : blanks, "doubled-comma", "remove the extra comma");
        }
        return end;
    }

    // Handles a string that opens at `i` with a quote `width` bytes long: a
    // plain JSON string ('"'), or one in single or typographic quotes, which
    // is rewritten whole.
    std::size_t quoted(std::size_t i, std::size_t width, char style)
    {
        const bool plain = style == '"' && width == 1;
        const bool typographic = width > 1;
        const bool keyNext = keyFollowsAt(i);
        if (keyNext) openImplied(i);
        const bool expected = startItem(true, keyNext);
        const bool isKey = expect_ == Expect::key;
        const TextReading reading = readingOf(i + width, style, typographic, !isKey && open_.size() == 1);
        std::string out = "\"";
        std::size_t j = i + width;
        std::size_t end = npos;
        while (j < d_.size()) {
            const char c = d_[j];
            if (plain && static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\') {
                ++j;
                continue;
            }
            if (plain && c == '"') {
                end = j + 1;
                break;
            }
            if (!plain) {
                if (const std::size_t closeWidth = closingQuote(j, style, typographic)) {
                    end = j + closeWidth;
                    break;
                }
            }
            if (c == '\n' || c == '\r') break;
            if (c == '\\') {
                j = escape(j, plain, reading.pathBackslashes, style, out);
                if (j == npos) break;
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                // In a path, \t would read as the path's backslash and a 't' once its other backslashes are
                // doubled; and a text that the mends make start with two backslashes reads as a share's path.
                const bool mendedShare = d_[i + width] == '\\' && out.compare(1, 2, "\\\\") == 0;
                const bool shortTab = c == '\t' && !reading.path && !mendedShare;
                std::string escaped = shortTab ? std::string("\\t") : controlEscape(c);
                if (plain) {
                    add(c == '\t' ? "tab-in-string" : "control-in-string",
                        c != '\t'  ? "write the control character as an escape"
                        : shortTab ? "write the tab as \\t"
                                   : "write the tab as \\u0009",
                        j, 1, escaped);
                }
                out += escaped;
            } else if (c == '"') {
                out += "\\\"";
            } else {
                out.push_back(c);
            }
            ++j;
        }
        if (end == npos) {
            // A string that does not end on its line: where it was meant to
            // end, and so what follows, only a person can tell.
            unterminated_ = true;
            return d_.size();
        }
        if (plain && !isKey) end = innerQuotes(end);
        if (!plain && expected) {
            add(typographic ? "typographic-quotes" : "single-quotes",
                typographic ? "write the string in plain double quotes" : "write the string in double quotes", i,
                end - i, out + '"');
        }
        if (isKey) {
            // A plain key's bytes stand as they are; a rewritten one is in `out`.
            if (open_.size() == 1) key_ = plain ? std::string(d_.substr(i + 1, end - i - 2)) : out.substr(1);
            keyDone(end);
        } else {
            valueDone(end);
        }
        return end;
    }

    // How a text reads its backslashes.
    struct TextReading {
        bool path = false;            // it is written like a Windows path or names one by its key
        bool pathBackslashes = false; // and one of its backslashes starts no JSON escape: each is the path's
    };

    // Returns how the text whose bytes start at `from` (after a quote like
    // `style`) reads; `member`: it is the value of a member of the settings
    // object, whose key is `key_`.
    TextReading readingOf(std::size_t from, char style, bool typographic, bool member) const
    {
        bool foreign = false;
        std::size_t j = from;
        for (; j < d_.size() && d_[j] != '\n' && d_[j] != '\r'; ++j) {
            const char c = d_[j];
            if (c == style || (typographic && findAt(kTypographicQuotes, d_.substr(j, 3)) != nullptr)) break;
            if (c != '\\' || j + 1 == d_.size()) continue;
            const char e = d_[j + 1];
            const bool unicode = e == 'u' && j + 6 <= d_.size() && isHex(d_[j + 2]) && isHex(d_[j + 3]) &&
                                 isHex(d_[j + 4]) && isHex(d_[j + 5]);
            const bool quote = e == '\'' && style == '\'';
            if (!isShortEscape(e) && !unicode && !quote && lineTerminatorAt(d_, j + 1) == 0) foreign = true;
            ++j;
        }
        const bool written = looksLikePath(d_.substr(from, std::min<std::size_t>(j - from, 64)));
        const bool named = member && isPathKey(key_);
        // A key one slip away from a path setting's may be renamed to it.
        const std::optional<Setting> near = member && !named ? likelySetting(key_) : std::nullopt;
        TextReading reading;
        // Two backslashes at the start are enough for the unsafe fixes to take a text for a path.
        const bool share = d_.substr(from).starts_with("\\\\");
        reading.path = written || share || named || (near && isPathSetting(*near));
        reading.pathBackslashes = foreign && (written || named);
        return reading;
    }

    // Returns where a text value that seems to close at `end` truly ends,
    // when the quote before `end` is one of a pair inside the text, as in
    // "say "hi" now": a word follows it on its line, and a later quote on the
    // line ends the member, with no ':' or ',' between that would make
    // another reading. An unsafe fix escapes the inner quotes; otherwise
    // `end` stands.
    std::size_t innerQuotes(std::size_t end)
    {
        std::size_t k = end;
        while (k < d_.size() && isBlank(d_[k])) ++k;
        if (k == d_.size() || wordCharAt(d_, k) == 0) return end;
        std::vector<std::size_t> quotes{end - 1};
        std::size_t last = npos;
        for (; k < d_.size() && d_[k] != '\n' && d_[k] != '\r'; ++k) {
            const char c = d_[k];
            if (c == ':' || c == ',' || c == '\\' || c == '{' || c == '[' || c == '}' || c == ']') break;
            if (c != '"') continue;
            std::size_t after = k + 1;
            while (after < d_.size() && isBlank(d_[after])) ++after;
            if (after == d_.size() || lineTerminatorAt(d_, after) != 0 || d_[after] == ',' || d_[after] == '}' ||
                d_[after] == ']') {
                last = k;
                break;
            }
            quotes.push_back(k);
        }
        // The quotes inside pair up: an odd one out is some other mistake.
        if (last == npos || quotes.size() % 2 != 0) return end;
        // One fix for the stretch from the first inner quote to the last.
        std::string escaped;
        for (std::size_t at = quotes.front(); at <= quotes.back(); ++at) {
            if (d_[at] == '"') escaped += '\\';
            escaped += d_[at];
        }
        add("inner-quote", "escape the quotes inside the text", quotes.front(), quotes.back() + 1 - quotes.front(),
            std::move(escaped));
        fixes_.back().safety = FixSafety::unsafe;
        return last + 1;
    }

    // Handles the backslash at `j` in a string (plain: in double quotes, and
    // mended by fixes of its own) that opens with a quote like `style`:
    // writes what the writer meant to `out` in JSON's escapes and returns
    // where the string goes on, or npos where the backslash ends the
    // document. JavaScript's escapes keep their meaning, except in a text
    // whose backslashes are a Windows path's (`path`): each one is then the
    // path's, and is doubled.
    std::size_t escape(std::size_t j, bool plain, bool path, char style, std::string& out)
    {
        if (j + 1 >= d_.size()) return npos;
        const char e = d_[j + 1];
        if (const std::size_t terminator = lineTerminatorAt(d_, j + 1)) {
            // A line continuation: the backslash and the line break stand for nothing.
            if (plain) add("line-continuation", "join the string's lines: JSON has no line continuation", j,
                           1 + terminator, "");
            const std::size_t next = j + 1 + terminator;
            if (d_[j + 1] == '\n' || d_[j + 1] == '\r') {
                lineStart_ = next;
            }
            return next;
        }
        if (path && e != style) {
            // Two backslashes in a row are both the path's, and neither escapes what follows.
            const std::size_t length = e == '\\' ? 2 : 1;
            const std::string doubled(2 * length, '\\');
            if (plain) add("invalid-escape", length == 2 ? "write each backslash as \\\\" : "write the backslash as \\\\",
                           j, length, doubled);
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
            if (plain) add("invalid-escape", "write the escape as JSON writes it", j, length + 1, meant);
            out += meant;
            return j + length + 1;
        }
        if (plain) add("invalid-escape", "write the backslash as \\\\", j, 1, "\\\\");
        out += "\\\\";
        return j + 1;
    }

    // Tells whether what follows `i` (a quote that opens a text) is a key:
    // a quoted text on the line and then a ':'.
    bool keyFollowsAt(std::size_t i) const
    {
        std::size_t width = 1;
        char style = d_[i];
        if (style != '"' && style != '\'') {
            const LookAlike* q = findAt(kTypographicQuotes, d_.substr(i, 3));
            if (q == nullptr) return false;
            width = q->utf8.size();
            style = q->ascii;
        }
        for (std::size_t j = i + width; j < d_.size() && j - i < 256; ++j) {
            const char c = d_[j];
            if (c == '\n' || c == '\r') return false;
            if (c == '\\') {
                ++j;
                continue;
            }
            std::size_t close = c == style ? 1 : 0;
            if (close == 0 && width > 1) {
                if (const LookAlike* q = findAt(kTypographicQuotes, d_.substr(j, 3)); q && q->ascii == style) {
                    close = q->utf8.size();
                }
            }
            if (close != 0) return colonFollows(j + close);
        }
        return false;
    }

    // Returns the width of the quote at `j` that closes a string opened with
    // a quote like `style` (typographic when `typographic`), or 0. A
    // typographic closer counts only where a token may end, so that an
    // apostrophe inside stays.
    std::size_t closingQuote(std::size_t j, char style, bool typographic) const
    {
        std::size_t width = 0;
        if (d_[j] == style) {
            width = 1;
        } else if (typographic) {
            if (const LookAlike* q = findAt(kTypographicQuotes, d_.substr(j, 3)); q && q->ascii == style) {
                width = q->utf8.size();
            }
        }
        if (width == 0 || !typographic) return width;
        std::size_t k = j + width;
        while (k < d_.size() && isBlank(d_[k])) ++k;
        // The end of a line, or a comment, ends a token too.
        if (k == d_.size() || std::string_view("\r\n/#").find(d_[k]) != npos) return width;
        k = nextToken(k);
        if (k == d_.size() || std::string_view(",;:}]=").find(d_[k]) != npos) return width;
        // The next member, after a comma left out, ends the text too.
        if (d_[k] == '"' || d_[k] == '\'' || findAt(kTypographicQuotes, d_.substr(k, 3)) != nullptr) {
            if (keyFollowsAt(k)) return width;
        } else if (wordCharAt(d_, k) != 0 && colonFollows(wordEnd(d_, k))) {
            return width;
        }
        return findAt(kLookAlikes, d_.substr(k, 3)) != nullptr ? width : 0;
    }

    // Handles a run of word bytes: a bare key, a literal, a number, or a word
    // that is none of them.
    std::size_t word(std::size_t i)
    {
        const std::size_t end = wordEnd(d_, i);
        const std::string_view w = d_.substr(i, end - i);
        if (end == i) return i + 1;
        const bool keyWanted = expect_ == Expect::key || (expect_ == Expect::next && inObject());
        if ((keyWanted || impliedOpener(i)) && colonFollows(end)) {
            openImplied(i);
            startItem(true, true);
            // A \uXXXX escape means in a key what it means in a string, so the key is quoted whole.
            add("unquoted-key", "put the key in double quotes", i, w.size(), "\"" + std::string(w) + "\"");
            if (open_.size() == 1) key_ = std::string(w);
            keyDone(end);
            return end;
        }
        if (!startItem(false)) return end;
        std::string folded;
        for (const char c : w) folded.push_back(lower(c));
        if ((folded == "true" || folded == "false" || folded == "null") && folded != w) {
            add("literal-case", "write the literal in lower case", i, w.size(), folded);
        } else if (w == "None") {
            add("literal-case", "write null", i, w.size(), "null");
        } else if (const std::optional<std::string> number = jsonNumber(w)) {
            if (*number != w) add("number-form", "write the number as JSON does", i, w.size(), *number);
        } else if (w == "Infinity" || w == "+Infinity" || w == "-Infinity" || w == "NaN" || w == "+NaN" ||
                   w == "-NaN") {
            refusal_ = "JSON cannot hold Infinity or NaN: write a text (\"Infinity\"), a large number (1e308) "
                       "or null instead";
        }
        valueDone(end);
        return end;
    }

    // Tells whether a key at `i` would stand first in a file that lacks its opening '{'.
    bool impliedOpener(std::size_t) const { return open_.empty() && expect_ == Expect::value && !seenValue_; }

    // Opens the object that a file lacking its '{' meant, before the key at `i`.
    void openImplied(std::size_t i)
    {
        if (!impliedOpener(i)) return;
        add("missing-opener", "add the '{' that opens the settings", i, 0, "{");
        open_.push_back('{');
        opened_.push_back({lineIndent_, lineStart_, npos, i, false});
        expect_ = Expect::key;
    }

    // Returns where the next token after `i` starts, past whitespace, Unicode
    // spaces and comments (or the end).
    std::size_t nextToken(std::size_t i) const
    {
        while (i < d_.size()) {
            const char c = d_[i];
            if (isBlank(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++i;
            } else if (c == '#' || (c == '/' && i + 1 < d_.size() && d_[i + 1] == '/')) {
                i = lineCommentEnd(d_, i);
            } else if (c == '/' && i + 1 < d_.size() && d_[i + 1] == '*') {
                const std::size_t close = d_.find("*/", i + 2);
                i = close == npos ? d_.size() : close + 2;
            } else if (const LookAlike* space = findAt(kUnicodeSpaces, d_.substr(i, 3))) {
                i += space->utf8.size();
            } else if (d_.substr(i).starts_with(kByteOrderMark)) {
                i += kByteOrderMark.size();
            } else if (const std::size_t width = lineTerminatorAt(d_, i)) {
                i += width;
            } else {
                break;
            }
        }
        return i;
    }

    // Tells whether a ':' (or what is taken for one) follows `end`, past
    // whitespace and comments.
    bool colonFollows(std::size_t end) const
    {
        end = nextToken(end);
        if (end == d_.size()) return false;
        if (d_[end] == ':' || d_[end] == '=') return true;
        const LookAlike* mark = findAt(kLookAlikes, d_.substr(end, 3));
        return mark != nullptr && mark->ascii == ':';
    }

    std::size_t nonAscii(std::size_t i)
    {
        const std::string_view rest = d_.substr(i, 4);
        if (rest.starts_with(kByteOrderMark)) {
            add("byte-order-mark", "remove the byte-order mark", i, kByteOrderMark.size(), "");
            return i + kByteOrderMark.size();
        }
        if (const LookAlike* space = findAt(kUnicodeSpaces, rest)) {
            if (blankStart_ == npos) blankStart_ = i;
            add("unicode-space", "replace the Unicode space with a plain one", i, space->utf8.size(), " ");
            return i + space->utf8.size();
        }
        if (rest.starts_with(kLineSeparator) || rest.starts_with(kParagraphSeparator)) {
            // JSON5 ends a line here; JSON counts it as no whitespace at all.
            if (blankStart_ == npos) blankStart_ = i;
            add("unicode-space", "replace the whitespace that JSON does not count with a plain space", i, 3, " ");
            return i + 3;
        }
        if (const LookAlike* mark = findAt(kLookAlikes, rest)) return token(i, mark->ascii, mark->utf8.size());
        tokenStarts(i);
        if (const LookAlike* quote = findAt(kTypographicQuotes, rest)) {
            return quoted(i, quote->utf8.size(), quote->ascii);
        }
        if (wordCharAt(d_, i) != 0) return word(i);
        return i + 1;
    }

    std::size_t comment(std::size_t i)
    {
        std::size_t end;
        if (d_[i] == '/' && d_[i + 1] == '*') {
            const std::size_t close = d_.find("*/", i + 2);
            if (close == npos) {
                // An unclosed comment runs to the end: left for a person.
                unterminated_ = true;
                return d_.size();
            }
            end = close + 2;
        } else {
            end = lineCommentEnd(d_, i);
        }
        return removeSpan(i, end, "comment", "remove the comment");
    }

    // Removes the bytes [begin, end) that stand between tokens: with their
    // line when nothing else is on it, else with the blanks that would be
    // left at the end of the line. Returns where scanning resumes.
    std::size_t removeSpan(std::size_t begin, std::size_t end, std::string_view kind, std::string_view message)
    {
        std::size_t after = end;
        while (after < d_.size() && isBlank(d_[after])) ++after;
        std::size_t lineBreak = 0;
        bool lineEnds = after == d_.size();
        if (!lineEnds && (d_[after] == '\n' || d_[after] == '\r')) {
            lineEnds = true;
            lineBreak = lineTerminatorAt(d_, after);
        }
        std::size_t from = begin;
        std::size_t to = after;
        std::string replacement;
        if (lineEnds && !lineHasContent_) {
            // Lines that hold nothing but what goes, go whole.
            from = emptySince_ != npos ? emptySince_ : lineStart_;
            to = after + lineBreak;
        } else if (lineEnds) {
            if (blankStart_ != npos) from = blankStart_;
        } else if (after == end && blankStart_ == npos && begin > 0 && isWordByte(d_[begin - 1]) &&
                   isWordByte(d_[after])) {
            // Tokens on both sides would run together.
            replacement = " ";
        }
        // What was mended in the bytes removed goes with them: Unicode spaces
        // among the blanks, or the comments and closers before on a line that
        // now goes.
        while (!fixes_.empty() && fixes_.back().offset >= from) fixes_.pop_back();
        add(kind, message, from, to - from, std::move(replacement));
        // A block comment may span lines: what follows is on its last one.
        const std::size_t newline = d_.substr(begin, end - begin).find_last_of("\r\n");
        if (newline != npos) {
            if (!lineHasContent_ && emptySince_ == npos) emptySince_ = lineStart_;
            lineStart_ = begin + newline + 1;
        }
        if (to > after) {
            lineStart_ = to;
            lineHasContent_ = false;
            emptySince_ = npos;
        }
        blankStart_ = npos;
        return to;
    }

    // Closes what is still open at the end, when only closers are missing.
    void finish()
    {
        if (open_.empty()) {
            keepPendingComma();
            return;
        }
        const bool closable = expect_ == Expect::next || expect_ == Expect::key ||
                              (expect_ == Expect::value && !inObject());
        if (!closable) {
            keepPendingComma();
            return;
        }
        if (pendingComma_ != npos) dropPendingComma();
        std::string closers;
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) closers.push_back(closerOf(*it));
        // The closers go at the very end, after the comments and blank lines
        // that follow the last value, and end with the file's own line break.
        std::size_t end = d_.size();
        std::size_t lastBreak = end;
        while (lastBreak > 0 && (isBlank(d_[lastBreak - 1]) || d_[lastBreak - 1] == '\n' || d_[lastBreak - 1] == '\r')) {
            --lastBreak;
        }
        std::string lineEnd;
        const std::string_view tail = d_.substr(lastBreak);
        if (tail.ends_with("\r\n")) {
            lineEnd = "\r\n";
        } else if (tail.ends_with("\n") || tail.ends_with("\r")) {
            lineEnd = std::string(1, tail.back());
        }
        // When the last bytes are a value (no comment or line follows), the
        // closers go right after it.
        if (lineEnd.empty()) end = std::max(valueEnd_, lastBreak);
        // Where the indentation shows that a container ended before the end,
        // closing it at the end would move keys into it: only on request.
        bool doubt = inferred_;
        for (const Opened& o : opened_) doubt = doubt || o.dedent;
        inferring_ = doubt;
        add("unclosed-container", doubt ? "close what is left open (the indentation shows a container ending earlier)"
                                        : "close what is left open",
            end, 0, closers + lineEnd);
        fixes_.back().opener = opened_.back().offset;
        closedAtEnd_ = true;
        inferring_ = false;
    }

    std::string_view d_;
    std::vector<Fix> fixes_;
    std::vector<char> open_;                 // the '{' and '[' not yet closed, outermost first
    // Where each container of `open_` was opened, for what its indentation tells.
    struct Opened {
        std::size_t indent;        // of the line that opens it
        std::size_t lineStart;     // of that line
        std::size_t memberIndent;  // of the first line that starts an item inside it (npos until then)
        std::size_t offset;        // of its opener
        bool dedent;               // an item inside it starts a line no further in than `indent`
    };
    std::vector<Opened> opened_;
    bool firstOnLine_ = false;               // the token just begun is the first of its line
    std::size_t indent_ = 0;                 // bytes before it on its line, when first
    std::size_t lineIndent_ = 0;             // of the line's first token
    bool inferring_ = false;                 // the fixes being added rest on the indentation: unsafe
    bool inferred_ = false;                  // some fix rests on the indentation
    bool closeAfterComma_ = false;           // a dedent after a comma closes the container too
    bool dedentSeen_ = false;                // an item after a comma stood no further in than its container
    bool strayed_ = false;                   // a token came where nothing could start
    bool closedAtEnd_ = false;               // closers were added at the end
    bool mismatched_ = false;                // a closer met a container of the other kind
    std::string key_;                        // the last key of a member of the settings object, as written
    bool seenValue_ = false;                 // a value has ended
    std::size_t emptySince_ = npos;          // start of the lines that hold only comments, when a block
                                             // comment took the scan past a line break
    bool pendingSemicolon_ = false;          // the pending comma is a ';'
    std::string_view refusal_;
    Expect expect_ = Expect::value;
    std::size_t pendingComma_ = npos;        // a comma that nothing has followed yet
    std::size_t pendingCommaWidth_ = 1;
    std::size_t pendingCommaBlanks_ = 0;     // where the blanks before it start (no further back than a fix)
    std::size_t valueEnd_ = 0;               // just after the last token other than a comma
    std::size_t lineStart_ = 0;
    bool lineHasContent_ = false;            // something other than blanks stands on this line so far
    std::size_t blankStart_ = npos;          // start of the blanks just before the current byte
    bool unterminated_ = false;              // a string or a comment never ends
};

// Fills each fix's bytes before and its line and column; `fixes` are in
// document order.
void describe(std::string_view d, std::vector<Fix>& fixes)
{
    std::size_t line = 1, lineStart = 0, position = 0;
    for (Fix& fix : fixes) {
        // LF, CRLF and a CR alone each end one line.
        for (; position < fix.offset; ++position) {
            const char c = d[position];
            if (c == '\n' || (c == '\r' && (position + 1 == d.size() || d[position + 1] != '\n'))) {
                lineStart = position + 1;
                ++line;
            }
        }
        fix.line = line;
        fix.column = fix.offset - lineStart + 1;
        fix.before = std::string(d.substr(fix.offset, fix.length));
    }
    // The containers left open stand before their fixes, in another order:
    // one more walk, in the order of their openers, places them all.
    std::vector<Fix*> closing;
    for (Fix& fix : fixes) {
        if (fix.opener < d.size()) closing.push_back(&fix);
    }
    std::stable_sort(closing.begin(), closing.end(), [](const Fix* a, const Fix* b) { return a->opener < b->opener; });
    LineCursor cursor(d);
    for (Fix* fix : closing) fix->openerLine = cursor.at(fix->opener).line;
}

}  // namespace

std::string applyFixes(std::string_view d, const std::vector<Fix>& fixes)
{
    std::string out;
    out.reserve(d.size() + d.size() / 16);
    std::size_t position = 0;
    for (const Fix& fix : fixes) {
        out.append(d.substr(position, fix.offset - position));
        out += fix.after;
        position = fix.offset + fix.length;
    }
    out.append(d.substr(position));
    return out;
}

namespace {

// A change that an unsafe fix makes to the safely repaired document.
struct Change {
    std::size_t begin;
    std::size_t end;
    std::string after;
    std::string_view kind;
    std::string_view message;
};

// Collects the members that select a setting, as the reader reports them.
class MemberLog final : public Observer {
public:
    void member(const MemberEvent& event) override { members.push_back(event); }

    std::vector<MemberEvent> members;
};

// The characters of Windows-1252 at 0x80 to 0x9F (0 where it defines none);
// from 0xA0 on it matches Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Returns the character that the Windows-1252 byte `b` (0x80 or above) stands for, or 0.
constexpr char32_t fromWindows1252(unsigned char b) noexcept
{
    return b < 0xA0 ? kWindows1252High[b - 0x80] : char32_t(b);
}

// Adds the re-encoding of each run of bytes that are not UTF-8, when every
// one of them is a character of Windows-1252 (a file saved in that legacy
// encoding, most likely); none otherwise. Bytes within `changes` (in
// document order), which replace them anyway, do not count.
void addLegacyChanges(std::string_view d, std::vector<Change>& changes)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(d.data());
    const auto* end = begin + d.size();
    std::vector<Change> found;
    auto other = changes.begin();
    for (const unsigned char* p = begin; p < end;) {
        const auto at = std::size_t(p - begin);
        while (other != changes.end() && other->end <= at) ++other;
        if (other != changes.end() && other->begin <= at) {
            p = begin + other->end;
            continue;
        }
        if (*p < 0x80) {
            // Plain ASCII, the common case, eight bytes at a time up to the next change.
            const unsigned char* stop = other != changes.end() ? begin + other->begin : end;
            std::uint64_t word = 0;
            while (stop - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0)) p += 8;
            if (p < stop && *p < 0x80) ++p;
            continue;
        }
        if (const std::size_t n = utf8SequenceLength(p, end); n != 0) {
            p += n;
            continue;
        }
        Change change{std::size_t(p - begin), 0, {}, "legacy-encoding",
                      "re-encode the text from Windows-1252 to UTF-8"};
        for (; p < end && *p >= 0x80 && utf8SequenceLength(p, end) == 0; ++p) {
            const char32_t c = fromWindows1252(*p);
            if (c == 0) return;
            appendCodePoint(change.after, c);
        }
        change.end = std::size_t(p - begin);
        found.push_back(std::move(change));
    }
    changes.insert(changes.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

// Adds the change that makes the well-formed value at `at` suit `setting`,
// when it is plain: a quoted true or false for the boolean, a number for a text.
void addValueChange(std::string_view d, std::size_t at, Setting setting, std::vector<Change>& changes)
{
    if (at >= d.size()) return;
    if (isBoolean(setting) && d[at] == '"') {
        const std::size_t end = stringEnd(d, at);
        std::string word;
        for (const char c : d.substr(at + 1, end - at - 2)) word.push_back(lower(c));
        if (word == "true" || word == "false") {
            changes.push_back({at, end, word, "quoted-boolean", "write the boolean without quotes"});
        }
    } else if (!isBoolean(setting) && (isDigit(d[at]) || d[at] == '-')) {
        std::size_t end = at;
        while (end < d.size() && isWordByte(d[end])) ++end;
        changes.push_back({at, end, "\"" + std::string(d.substr(at, end - at)) + "\"", "unquoted-number",
                           "put the number in quotes: the setting takes a text"});
    }
}

// Tells whether the raw text `raw` is written like a Windows path.
constexpr bool looksLikeWindowsPath(std::string_view raw) noexcept
{
    const bool drive = raw.size() >= 3 && ((raw[0] >= 'a' && raw[0] <= 'z') || (raw[0] >= 'A' && raw[0] <= 'Z')) &&
                       raw[1] == ':' && raw[2] == '\\';
    return drive || raw.starts_with("\\\\");
}

// Tells which bytes of the safely repaired document the safe fixes `safe`
// (of the original, in document order) put there. Asked in increasing
// order, it walks the fixes once for all the asks.
class WrittenBytes {
public:
    explicit WrittenBytes(const std::vector<Fix>& safe) : safe_(safe) {}

    // Tells whether a safe fix wrote the escape at `repaired`: only a fix
    // that turns a raw control character into an escape writes one, and a
    // text rewritten whole (from single quotes) keeps the author's escapes.
    bool at(std::size_t repaired)
    {
        while (next_ < safe_.size() && start() + safe_[next_].after.size() <= repaired) {
            delta_ += std::ptrdiff_t(safe_[next_].after.size()) - std::ptrdiff_t(safe_[next_].length);
            ++next_;
        }
        if (next_ == safe_.size() || start() > repaired) return false;
        const std::string_view kind = safe_[next_].kind;
        return kind == "tab-in-string" || kind == "control-in-string";
    }

private:
    std::size_t start() const { return std::size_t(std::ptrdiff_t(safe_[next_].offset) + delta_); }

    const std::vector<Fix>& safe_;
    std::size_t next_ = 0;       // the first fix that may still hold an ask
    std::ptrdiff_t delta_ = 0;   // how far the repaired document runs ahead of the original before it
};

// Adds, for the well-formed text at `open` that `setting` takes, when it
// names a path, the doubling of each backslash whose escape (\b, \f, \n,
// \r or \t) puts a control character into it, as a Windows path written
// with single backslashes does. An escape that a safe fix wrote (for a raw
// tab) is not the author's and keeps its backslash.
void addControlChanges(std::string_view d, std::size_t open, Setting setting, WrittenBytes& written,
                       std::vector<Change>& changes)
{
    const std::size_t close = stringEnd(d, open);
    const std::string_view raw = d.substr(open + 1, close - open - 2);
    if (!isPathSetting(setting) && !looksLikeWindowsPath(raw)) return;
    const std::size_t base = open + 1;
    for (std::size_t i = 0; i + 1 < raw.size(); ++i) {
        if (raw[i] != '\\') continue;
        if (std::string_view("bfnrt").find(raw[i + 1]) != npos && !written.at(base + i)) {
            changes.push_back({base + i, base + i, "\\", "control-character", "double the backslash"});
        }
        ++i;
    }
}

// Returns the changes of the unsafe fixes to `d`, a document that loads,
// whose members that select a setting are `members` and which the safe
// fixes `safe` made (none when it is the original), in document order and
// not overlapping.
std::vector<Change> unsafeChanges(std::string_view d, const std::vector<MemberEvent>& members,
                                  const std::vector<std::size_t>& otherKeys, const std::vector<Fix>& safe)
{
    std::vector<Change> changes;
    WrittenBytes written(safe);
    for (const MemberEvent& m : members) {
        if (!m.stored) {
            addValueChange(d, m.valueOffset, m.setting, changes);
        } else if (m.kind == ValueKind::string) {
            addControlChanges(d, m.valueOffset, m.setting, written, changes);
        }
    }
    // The reader names every other top-level key, in document order.
    WrittenBytes writtenInRenamed(safe);
    for (const std::size_t key : otherKeys) {
        const std::size_t end = stringEnd(d, key);
        if (const std::optional<Setting> setting = likelySetting(d.substr(key + 1, end - key - 2))) {
            changes.push_back({key, end, "\"" + std::string(settingKey(*setting)) + "\"", "near-miss-key",
                               "rename the key to the setting it is close to"});
            // The value, once the key selects the setting, may not suit it.
            std::size_t value = end;
            while (value < d.size() && (isBlank(d[value]) || d[value] == '\n' || d[value] == '\r' || d[value] == ':')) {
                ++value;
            }
            addValueChange(d, value, *setting, changes);
            // A path it then names gets its control escapes doubled, as the
            // member would have if the key had been spelt right.
            if (value < d.size() && d[value] == '"' && !isBoolean(*setting)) {
                addControlChanges(d, value, *setting, writtenInRenamed, changes);
            }
        }
    }
    const auto byStart = [](const Change& a, const Change& b) { return a.begin < b.begin; };
    if (!std::is_sorted(changes.begin(), changes.end(), byStart)) {
        std::stable_sort(changes.begin(), changes.end(), byStart);
    }
    const auto found = std::ptrdiff_t(changes.size());
    addLegacyChanges(d, changes);
    // Both parts are in order: a merge keeps it, in linear time.
    std::inplace_merge(changes.begin(), changes.begin() + found, changes.end(), byStart);
    // Where two meet (a misspelt key that holds a legacy byte), the first wins.
    std::vector<Change> kept;
    for (Change& change : changes) {
        if (kept.empty() || change.begin >= kept.back().end) kept.push_back(std::move(change));
    }
    return kept;
}

// Returns the changes of the unsafe fixes to `d`, the document that the safe
// fixes `safe` made, in document order and not overlapping; none unless it loads.
std::vector<Change> unsafeChanges(std::string_view d, const std::vector<Fix>& safe)
{
    Config config;
    MemberLog log;
    std::vector<std::size_t> otherKeys;
    const ReadResult result = detail::decodeReportingKeys(d, config, &log, otherKeys);
    if (result.code != ReadCode::ok && result.code != ReadCode::wrongType) return {};
    return unsafeChanges(d, log.members, otherKeys, safe);
}

// Turns `changes` to `repaired` into fixes of the original document, from
// which the safe fixes `safe` made `repaired`. A change that meets a safe fix
// takes it in: the unsafe fix then replaces the original bytes of both with
// what both make of them, and `absorbed` marks that safe fix.
std::vector<Fix> toOriginal(std::string_view repaired, const std::vector<Fix>& safe,
                            const std::vector<Change>& changes, std::vector<bool>& absorbed)
{
    std::vector<Fix> fixes;
    absorbed.assign(safe.size(), false);
    std::size_t k = 0;       // the first safe fix not yet passed
    std::ptrdiff_t delta = 0;  // how far `repaired` runs ahead of the original before fix k
    const auto startOf = [&](std::size_t j) { return std::size_t(std::ptrdiff_t(safe[j].offset) + delta); };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        std::size_t r0 = changes[i].begin;
        std::size_t r1 = changes[i].end;
        while (k < safe.size() && startOf(k) + safe[k].after.size() <= r0) {
            delta += std::ptrdiff_t(safe[k].after.size()) - std::ptrdiff_t(safe[k].length);
            ++k;
        }
        std::size_t o0;
        if (k < safe.size() && startOf(k) <= r0) {
            r0 = startOf(k);
            o0 = safe[k].offset;
        } else {
            o0 = std::size_t(std::ptrdiff_t(r0) - delta);
        }
        const std::size_t first = i;
        for (bool grew = true; grew;) {
            grew = false;
            while (k < safe.size() && startOf(k) < r1) {
                r1 = std::max(r1, startOf(k) + safe[k].after.size());
                absorbed[k] = true;
                delta += std::ptrdiff_t(safe[k].after.size()) - std::ptrdiff_t(safe[k].length);
                ++k;
                grew = true;
            }
            while (i + 1 < changes.size() && changes[i + 1].begin < r1) {
                r1 = std::max(r1, changes[++i].end);
                grew = true;
            }
        }
        Fix fix;
        fix.kind = changes[first].kind;
        fix.message = changes[first].message;
        fix.safety = FixSafety::unsafe;
        fix.offset = o0;
        fix.length = std::size_t(std::ptrdiff_t(r1) - delta) - o0;
        std::size_t position = r0;
        for (std::size_t j = first; j <= i; ++j) {
            fix.after.append(repaired.substr(position, changes[j].begin - position));
            fix.after += changes[j].after;
            position = changes[j].end;
        }
        fix.after.append(repaired.substr(position, r1 - position));
        fixes.push_back(std::move(fix));
    }
    return fixes;
}

}  // namespace

std::vector<Fix> unsafeFixesOf(std::string_view document, const std::vector<MemberEvent>& members,
                               const std::vector<std::size_t>& otherKeys)
{
    std::vector<bool> absorbed;
    std::vector<Fix> fixes = toOriginal(document, {}, unsafeChanges(document, members, otherKeys, {}), absorbed);
    describe(document, fixes);
    return fixes;
}

namespace {

// What one scan of a document in UTF-8 finds.
struct Scan {
    std::vector<Fix> fixes;  // in document order
    std::string_view refusal;
};

// Scans a document in UTF-8 (or in bytes that are no wider encoding) for the
// mistakes it knows.
Scan scanUtf8(std::string_view document)
{
    SafeScanner scanner(document, false);
    Scan scan{scanner.run(), scanner.refusal()};
    if (scanner.dedentAfterCommaMatters()) {
        SafeScanner again(document, true);
        std::vector<Fix> rescanned = again.run();
        if (!again.strayed()) {
            scan.fixes = std::move(rescanned);
            scan.refusal = again.refusal();
        }
    }
    return scan;
}

// Returns the unsafe fixes of `repaired`, which the fixes `made` of the
// original document made of it, as fixes of the original; `absorbed` tells
// which of `made` they take in.
std::vector<Fix> unsafeFixesIn(std::string_view repaired, const std::vector<Fix>& made, std::vector<bool>& absorbed)
{
    const std::vector<Change> changes = unsafeChanges(repaired, made);
    if (changes.empty()) return {};
    return toOriginal(repaired, made, changes, absorbed);
}

// Finishes the repair of `document` from the fixes of its scan: `made`, those
// made (in document order), and `guessed`, those that rest on the indentation
// and are not; `repaired` is `document` with `made` applied, and `unsafe`
// the unsafe fixes of it that unsafeFixesIn gives, with `absorbed`. They are
// made too when `makeUnsafe`, and `repaired` is then read only without them.
Repair finishUtf8(std::string_view document, std::vector<Fix> made, std::vector<Fix> guessed, std::string repaired,
                  std::vector<Fix> unsafe, const std::vector<bool>& absorbed, bool makeUnsafe,
                  std::string_view refusal)
{
    Repair repair;
    repair.refusal = refusal;
    if (unsafe.empty()) {
        repair.applied = std::move(made);
        repair.document = std::move(repaired);
    } else if (makeUnsafe) {
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (!absorbed[i]) unsafe.push_back(std::move(made[i]));
        }
        std::stable_sort(unsafe.begin(), unsafe.end(), inDocumentOrder);
        repair.applied = std::move(unsafe);
        repair.document = applyFixes(document, repair.applied);
    } else {
        repair.applied = std::move(made);
        repair.available = std::move(unsafe);
        repair.document = std::move(repaired);
    }
    if (!guessed.empty()) {
        repair.available.insert(repair.available.end(), std::make_move_iterator(guessed.begin()),
                                std::make_move_iterator(guessed.end()));
        std::stable_sort(repair.available.begin(), repair.available.end(), inDocumentOrder);
    }
    describe(document, repair.applied);
    describe(document, repair.available);
    return repair;
}

// Repairs a document in UTF-8 (or in bytes that are no wider encoding).
Repair repairUtf8(std::string_view document, bool unsafe)
{
    Scan scan = scanUtf8(document);
    // The fixes that rest on the indentation are made only on request.
    std::vector<Fix> made;
    std::vector<Fix> guessed;
    for (Fix& fix : scan.fixes) (fix.safety == FixSafety::safe || unsafe ? made : guessed).push_back(std::move(fix));
    std::string repaired = applyFixes(document, made);
    std::vector<bool> absorbed;
    std::vector<Fix> unsafeFixes = unsafeFixesIn(repaired, made, absorbed);
    return finishUtf8(document, std::move(made), std::move(guessed), std::move(repaired), std::move(unsafeFixes),
                      absorbed, unsafe, scan.refusal);
}

// Repairs a document in UTF-8 both ways from one scan of it.
Repairs repairUtf8BothWays(std::string_view document)
{
    Scan scan = scanUtf8(document);
    std::vector<Fix> made;
    std::vector<Fix> guessed;
    for (const Fix& fix : scan.fixes) (fix.safety == FixSafety::safe ? made : guessed).push_back(fix);
    std::string repaired = applyFixes(document, made);
    std::vector<bool> absorbed;
    std::vector<Fix> unsafeFixes = unsafeFixesIn(repaired, made, absorbed);
    Repairs repairs;
    if (!guessed.empty()) {
        std::string all = applyFixes(document, scan.fixes);
        std::vector<bool> allAbsorbed;
        std::vector<Fix> allUnsafe = unsafeFixesIn(all, scan.fixes, allAbsorbed);
        repairs.unsafe = finishUtf8(document, std::move(scan.fixes), {}, std::move(all), std::move(allUnsafe),
                                    allAbsorbed, true, scan.refusal);
    } else if (!unsafeFixes.empty()) {
        // Nothing rests on the indentation: both ways make the same fixes
        // first, and find the same unsafe ones in what they make.
        repairs.unsafe = finishUtf8(document, made, {}, {}, unsafeFixes, absorbed, true, scan.refusal);
    }
    repairs.safe = finishUtf8(document, std::move(made), std::move(guessed), std::move(repaired),
                              std::move(unsafeFixes), absorbed, false, scan.refusal);
    return repairs;
}

// Returns the one fix that re-encodes the whole of `document` as `utf8`.
Fix reencoding(std::string_view document, std::string after, FixSafety safety)
{
    Fix fix;
    fix.kind = "wide-encoding";
    fix.safety = safety;
    fix.length = document.size();
    fix.before = std::string(document);
    fix.after = std::move(after);
    fix.message = "re-encode the file as UTF-8";
    return fix;
}

// Returns the repair of `document`, whose bytes look wide but carry no
// mark: without it they may be something else, and only a person can tell.
Repair unmarkedWide(std::string_view document, WideEncoding encoding)
{
    Repair repair;
    repair.document = std::string(document);
    repair.refusal = wideAdvice(encoding);
    return repair;
}

// Returns the repair of `document`, in a wider encoding, from `inner`, the
// repair of its text in UTF-8, and `unsafeText`, that text with the unsafe
// fixes made too (read only when `inner` leaves some for them). Every
// character is kept: the mistakes of the text are mended with the
// re-encoding, in the one edit that rewrites the file.
Repair wideRepair(std::string_view document, Repair inner, const std::string& unsafeText)
{
    Repair repair;
    const bool guessed = std::any_of(inner.applied.begin(), inner.applied.end(),
                                     [](const Fix& fix) { return fix.safety == FixSafety::unsafe; });
    repair.refusal = inner.refusal;
    repair.document = inner.document;
    repair.applied.push_back(reencoding(document, std::move(inner.document),
                                        guessed ? FixSafety::unsafe : FixSafety::safe));
    if (!inner.available.empty()) repair.available.push_back(reencoding(document, unsafeText, FixSafety::unsafe));
    return repair;
}

}  // namespace

Repair repairDocument(std::string_view document, bool unsafe)
{
    const WideStart start = wideStartOf(document);
    if (start.encoding == WideEncoding::none) return repairUtf8(document, unsafe);
    const std::optional<std::string> utf8 = start.markLength != 0 ? wideToUtf8(document, start) : std::nullopt;
    if (!utf8) return unmarkedWide(document, start.encoding);
    Repair inner = repairUtf8(*utf8, unsafe);
    const std::string unsafeText = inner.available.empty() ? std::string() : repairUtf8(*utf8, true).document;
    return wideRepair(document, std::move(inner), unsafeText);
}

Repairs repairBothWays(std::string_view document)
{
    const WideStart start = wideStartOf(document);
    if (start.encoding == WideEncoding::none) return repairUtf8BothWays(document);
    const std::optional<std::string> utf8 = start.markLength != 0 ? wideToUtf8(document, start) : std::nullopt;
    if (!utf8) return {unmarkedWide(document, start.encoding), std::nullopt};
    Repairs inner = repairUtf8BothWays(*utf8);
    if (!inner.unsafe) return {wideRepair(document, std::move(inner.safe), std::string()), std::nullopt};
    const std::string unsafeText = inner.unsafe->document;
    return {wideRepair(document, std::move(inner.safe), unsafeText),
            wideRepair(document, std::move(*inner.unsafe), unsafeText)};
}

}  // namespace kestrum::tool
