// Mends the hand-editing mistakes of a configuration document. A forgiving
// scanner walks the bytes once, keeping what a strict reader keeps (the open
// containers, and whether a key, a ':', a value or a ',' comes next), and
// notes the smallest edit wherever the bytes stray from JSON in a way it
// knows; bytes it does not know it leaves alone. The edits are applied in one
// more pass, so the cost stays linear however many there are.
#include "repair.hpp"

#include <algorithm>
#include <cstring>

#include "characters.hpp"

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

// What the scanner expects next.
enum class Expect : std::uint8_t { value, key, colon, next, done };

// Finds the safe fixes of a document in one pass.
class SafeScanner {
public:
    explicit SafeScanner(std::string_view d) : d_(d) {}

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
            } else if (c == '\r') {
                ++i;
                blankStart_ = npos;
            } else if ((c == '/' && i + 1 < d_.size() && (d_[i + 1] == '/' || d_[i + 1] == '*')) || c == '#') {
                i = comment(i);
            } else if (i == lineStart_ && isConflictMarker(i)) {
                // Only a person can choose a side: the line is left as it is.
                const std::size_t newline = d_.find('\n', i);
                i = newline == npos ? d_.size() : newline;
                lineHasContent_ = true;
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                i = nonAscii(i);
            } else {
                i = token(i, c, 1);
            }
        }
        finish();
        std::stable_sort(fixes_.begin(), fixes_.end(), [](const Fix& a, const Fix& b) {
            // An insertion goes before a removal at the same offset.
            return a.offset < b.offset || (a.offset == b.offset && a.length == 0 && b.length != 0);
        });
        return std::move(fixes_);
    }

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
        fixes_.push_back(std::move(fix));
    }

    bool inObject() const { return !open_.empty() && open_.back() == '{'; }

    bool isConflictMarker(std::size_t i) const
    {
        const std::string_view rest = d_.substr(i, 8);
        for (const std::string_view marker : {"<<<<<<<", "=======", ">>>>>>>"}) {
            if (rest.starts_with(marker) && (rest.size() == 7 || rest[7] == ' ' || rest[7] == '\n' ||
                                             rest[7] == '\r')) {
                return true;
            }
        }
        return false;
    }

    // Keeps the comma that waits for what follows it, once something does.
    void keepPendingComma()
    {
        if (pendingComma_ != npos && pendingCommaWidth_ > 1) {
            add("look-alike-punctuation", "replace the look-alike with ','", pendingComma_, pendingCommaWidth_, ",");
        }
        pendingComma_ = npos;
    }

    // Removes the comma that waits, which stands before a closer.
    void dropPendingComma()
    {
        add("trailing-comma", "remove the comma before the closer", pendingComma_, pendingCommaWidth_, "");
        pendingComma_ = npos;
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
    bool startItem(bool canBeKey)
    {
        if (expect_ == Expect::next) {
            if (inObject() && !canBeKey) return false;
            add("missing-comma", "add the missing comma", valueEnd_, 0, ",");
            expect_ = inObject() ? Expect::key : Expect::value;
        }
        keepPendingComma();
        return expect_ == Expect::value || (expect_ == Expect::key && canBeKey);
    }

    void valueDone(std::size_t end)
    {
        valueEnd_ = end;
        expect_ = open_.empty() ? Expect::done : Expect::next;
    }

    void keyDone(std::size_t end)
    {
        valueEnd_ = end;
        expect_ = Expect::colon;
    }

    // Handles one ASCII token byte, or a look-alike of one `width` bytes long.
    std::size_t token(std::size_t i, char c, std::size_t width)
    {
        const std::size_t end = i + width;
        if ((c == '}' || c == ']') && open_.empty() && expect_ == Expect::done) {
            removeSpan(i, end, "unmatched-closer", "remove the closer that has nothing to close");
            return resumeAfterRemoval_;
        }
        lineHasContent_ = true;
        blankStart_ = npos;
        switch (c) {
        case '{':
        case '[':
            if (!startItem(false)) return end;
            keepLookAlike(i, width, c);
            open_.push_back(c);
            expect_ = c == '{' ? Expect::key : Expect::value;
            valueEnd_ = end;
            return end;
        case '}':
        case ']': return closer(i, c, width);
        case ',': return comma(i, width);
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
        default: return isWordByte(c) ? word(i) : end;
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
        open_.pop_back();
        valueDone(end);
        return end;
    }

    std::size_t comma(std::size_t i, std::size_t width)
    {
        const std::size_t end = i + width;
        if (expect_ == Expect::next) {
            expect_ = inObject() ? Expect::key : Expect::value;
            pendingComma_ = i;
            pendingCommaWidth_ = width;
            return end;
        }
        const bool afterOpenerOrComma = expect_ == Expect::key || (expect_ == Expect::value && !inObject());
        if (afterOpenerOrComma && !open_.empty()) {
            add("doubled-comma", "remove the extra comma", i, width, "");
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
        const bool expected = startItem(true);
        const bool isKey = expect_ == Expect::key;
        std::string out = "\"";
        std::size_t j = i + width;
        std::size_t end = npos;
        while (j < d_.size()) {
            const char c = d_[j];
            if (plain && c != '"' && c != '\\' && c != '\t' && c != '\n' && c != '\r') {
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
                const char e = j + 1 < d_.size() ? d_[j + 1] : '\0';
                std::size_t escape = 0;
                if (isShortEscape(e)) {
                    escape = 2;
                } else if (e == 'u' && j + 6 <= d_.size() && isHex(d_[j + 2]) && isHex(d_[j + 3]) &&
                           isHex(d_[j + 4]) && isHex(d_[j + 5])) {
                    escape = 6;
                }
                if (escape != 0) {
                    out.append(d_.substr(j, escape));
                    j += escape;
                } else if (!plain && e == '\'') {
                    out.push_back('\'');
                    j += 2;
                } else if (e == '\n' || e == '\r' || e == '\0') {
                    break;
                } else {
                    if (plain) add("invalid-escape", "write the backslash as \\\\", j, 1, "\\\\");
                    out += "\\\\";
                    ++j;
                }
                continue;
            }
            if (c == '\t') {
                if (plain) add("tab-in-string", "write the tab as \\t", j, 1, "\\t");
                out += "\\t";
            } else if (c == '"') {
                out += "\\\"";
            } else {
                out.push_back(c);
            }
            ++j;
        }
        if (end == npos) {
            // A string that does not end on its line: left for a person.
            unterminated_ = true;
            return j;
        }
        if (!plain && expected) {
            add(typographic ? "typographic-quotes" : "single-quotes",
                typographic ? "write the string in plain double quotes" : "write the string in double quotes", i,
                end - i, out + '"');
        }
        if (isKey) {
            keyDone(end);
        } else {
            valueDone(end);
        }
        return end;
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
        if (k == d_.size()) return width;
        const char next = d_[k];
        if (std::string_view(",:}]=\r\n/#").find(next) != npos) return width;
        return findAt(kLookAlikes, d_.substr(k, 3)) != nullptr ? width : 0;
    }

    // Handles a run of word bytes: a bare key, a literal, a number, or a word
    // that is none of them.
    std::size_t word(std::size_t i)
    {
        std::size_t end = i;
        while (end < d_.size() && isWordByte(d_[end])) ++end;
        const std::string_view w = d_.substr(i, end - i);
        if ((expect_ == Expect::key || (expect_ == Expect::next && inObject())) && colonFollows(end)) {
            startItem(true);
            add("unquoted-key", "put the key in double quotes", i, w.size(), "\"" + std::string(w) + "\"");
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
        }
        valueDone(end);
        return end;
    }

    // Tells whether a ':' (or what is taken for one) follows `end`, past whitespace.
    bool colonFollows(std::size_t end) const
    {
        while (end < d_.size() && (isBlank(d_[end]) || d_[end] == '\n' || d_[end] == '\r')) ++end;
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
        if (const LookAlike* mark = findAt(kLookAlikes, rest)) return token(i, mark->ascii, mark->utf8.size());
        lineHasContent_ = true;
        blankStart_ = npos;
        if (const LookAlike* quote = findAt(kTypographicQuotes, rest)) {
            return quoted(i, quote->utf8.size(), quote->ascii);
        }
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
            const void* newline = std::memchr(d_.data() + i, '\n', d_.size() - i);
            end = newline == nullptr ? d_.size() : std::size_t(static_cast<const char*>(newline) - d_.data());
            if (end > i && d_[end - 1] == '\r') --end;
        }
        removeSpan(i, end, "comment", "remove the comment");
        return resumeAfterRemoval_;
    }

    // Removes the bytes [begin, end) that stand between tokens: with their
    // line when nothing else is on it, else with the blanks that would be
    // left at the end of the line. Sets where scanning resumes.
    void removeSpan(std::size_t begin, std::size_t end, std::string_view kind, std::string_view message)
    {
        std::size_t after = end;
        while (after < d_.size() && isBlank(d_[after])) ++after;
        std::size_t lineBreak = 0;
        bool lineEnds = after == d_.size();
        if (!lineEnds && d_[after] == '\n') {
            lineEnds = true;
            lineBreak = 1;
        } else if (!lineEnds && d_[after] == '\r' && after + 1 < d_.size() && d_[after + 1] == '\n') {
            lineEnds = true;
            lineBreak = 2;
        }
        std::size_t from = begin;
        std::size_t to = after;
        std::string replacement;
        if (lineEnds && !lineHasContent_) {
            from = lineStart_;
            to = after + lineBreak;
        } else if (lineEnds) {
            if (blankStart_ != npos) from = blankStart_;
        } else if (after == end && blankStart_ == npos && begin > 0 && isWordByte(d_[begin - 1]) &&
                   isWordByte(d_[after])) {
            // Tokens on both sides would run together.
            replacement = " ";
        }
        // The Unicode spaces in the blanks removed go with them.
        while (!fixes_.empty() && fixes_.back().offset >= from && fixes_.back().kind == "unicode-space") {
            fixes_.pop_back();
        }
        add(kind, message, from, to - from, std::move(replacement));
        // A block comment may span lines: what follows is on its last one.
        const std::size_t newline = d_.substr(begin, end - begin).rfind('\n');
        if (newline != npos) lineStart_ = begin + newline + 1;
        if (to > after) {
            lineStart_ = to;
            lineHasContent_ = false;
        }
        blankStart_ = npos;
        resumeAfterRemoval_ = to;
    }

    // Closes what is still open at the end, when only closers are missing.
    void finish()
    {
        if (unterminated_ || open_.empty()) {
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
        add("unclosed-container", "close what is left open", valueEnd_, 0, std::move(closers));
    }

    std::string_view d_;
    std::vector<Fix> fixes_;
    std::vector<char> open_;                 // the '{' and '[' not yet closed, outermost first
    Expect expect_ = Expect::value;
    std::size_t pendingComma_ = npos;        // a comma that nothing has followed yet
    std::size_t pendingCommaWidth_ = 1;
    std::size_t valueEnd_ = 0;               // just after the last token other than a comma
    std::size_t lineStart_ = 0;
    bool lineHasContent_ = false;            // something other than blanks stands on this line so far
    std::size_t blankStart_ = npos;          // start of the blanks just before the current byte
    bool unterminated_ = false;              // the end falls in a string or a comment
    std::size_t resumeAfterRemoval_ = 0;
};

// Fills each fix's bytes before and its line and column; `fixes` are in
// document order.
void describe(std::string_view d, std::vector<Fix>& fixes)
{
    std::size_t line = 1, lineStart = 0, position = 0;
    for (Fix& fix : fixes) {
        while (position < fix.offset) {
            const void* newline = std::memchr(d.data() + position, '\n', fix.offset - position);
            if (newline == nullptr) {
                position = fix.offset;
                break;
            }
            position = std::size_t(static_cast<const char*>(newline) - d.data()) + 1;
            lineStart = position;
            ++line;
        }
        fix.line = line;
        fix.column = fix.offset - lineStart + 1;
        fix.before = std::string(d.substr(fix.offset, fix.length));
    }
}

// Returns `d` with `fixes` (in document order, not overlapping) applied.
std::string apply(std::string_view d, const std::vector<Fix>& fixes)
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

}  // namespace

Repair repairDocument(std::string_view document, bool unsafe)
{
    (void)unsafe;
    Repair repair;
    repair.applied = SafeScanner(document).run();
    describe(document, repair.applied);
    repair.document = apply(document, repair.applied);
    return repair;
}

}  // namespace kestrum::tool
