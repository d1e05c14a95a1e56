// Names the mistakes that the repair mends, each at its own bytes, in the
// words that check, fix and every report format show.
#include "diagnostics/faults.hpp"

#include <algorithm>
#include <cstdio>

#include "diagnostics/characters.hpp"
#include "diagnostics/wide_text.hpp"
#include "kestrum/diagnostics.hpp"

namespace kestrum {
namespace {

using tool::findAt;
using tool::LookAlike;

// These four are the whitespace bytes of JSON. Vertical tab and form feed are left out on purpose,
// since describeFault reports those two as mistakes.
constexpr bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns the width of the comma, ASCII or look-alike, at `at`, or 0.
std::size_t commaWidth(std::string_view d, std::size_t at) noexcept
{
    // This bound comes before the indexing, and it keeps substr below from throwing out of a
    // noexcept function, which would terminate the program.
    if (at >= d.size()) return 0;
    if (d[at] == ',') return 1;
    const LookAlike* mark = findAt(tool::kLookAlikes, d.substr(at, 3));
    // The table also holds look-alikes of other punctuation, so a match counts only when its ASCII
    // counterpart is the comma. The width is in bytes, so that callers can add it to an offset.
    return mark != nullptr && mark->ascii == ',' ? mark->utf8.size() : 0;
}

// Returns the width of the closer, ASCII or look-alike, at `at`, or 0.
std::size_t closerWidth(std::string_view d, std::size_t at) noexcept
{
    if (at >= d.size()) return 0;
    if (d[at] == '}' || d[at] == ']') return 1;
    const LookAlike* mark = findAt(tool::kLookAlikes, d.substr(at, 3));
    // Either closer will do here: which of the two it is, and whether it fits an opener, plays no
    // part in the width.
    return mark != nullptr && (mark->ascii == '}' || mark->ascii == ']') ? mark->utf8.size() : 0;
}

// Returns the width of the whole comment that `d` starts with, or 0.
std::size_t commentWidth(std::string_view d) noexcept
{
    if (d.starts_with("//")) return std::min(d.find_first_of("\r\n"), d.size());
    if (!d.starts_with("/*")) return 0;
    const std::size_t close = d.find("*/", 2);
    return close == std::string_view::npos ? 0 : close + 2;
}

// Returns "U+XXXX" for `c`.
std::string codePoint(char32_t c)
{
    // Twelve bytes hold the longest result: "U+", eight hex digits of a 32-bit value and the
    // terminating null make eleven.
    char text[12];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
    return text;
}

// Returns `name` (a Unicode name) in lower case, after "a" or "an".
std::string withArticle(std::string_view name, bool lowerCase)
{
    std::string out;
    // Only ASCII letters change. With `lowerCase` false the name keeps the case it has in its
    // table.
    for (const char c : name) out.push_back(lowerCase && c >= 'A' && c <= 'Z' ? char(c + 0x20) : c);
    // The choice goes by the first letter, not by sound. An empty name is harmless: out[0] is then
    // the null terminator, which is not among the vowels.
    const bool vowel = std::string_view("aeiouAEIOU").find(out[0]) != std::string_view::npos;
    return (vowel ? "an " : "a ") + out;
}

// Returns `text` if it is short enough to quote in a hint.
bool quotable(std::string_view text) noexcept { return text.size() <= 80 && text.find('\n') == std::string_view::npos; }

// Returns the first byte after `at` that is not whitespace, or '\0'.
char nextByte(std::string_view d, std::size_t at) noexcept
{
    while (at < d.size() && isSpace(d[at])) ++at;
    return at < d.size() ? d[at] : '\0';
}

// Returns the last byte before `at` that is not whitespace, or '\0'.
char previousByte(std::string_view d, std::size_t at) noexcept
{
    while (at > 0 && isSpace(d[at - 1])) --at;
    return at > 0 ? d[at - 1] : '\0';
}

}  // namespace

FaultSpan faultSpan(std::string_view d, const tool::Fix& fix) noexcept
{
    const std::size_t begin = fix.offset;
    const std::size_t end = fix.offset + fix.length;
    const std::string_view kind = fix.kind;
    // A file in another encoding is named at its byte-order mark.
    if (kind == "wide-encoding") return {0, tool::wideStartOf(d).markLength};
    if (kind != "comment" && kind != "trailing-comma" && kind != "doubled-comma" && kind != "unmatched-closer") {
        return {begin, end};
    }
    // A removal takes the blanks around the mistake, or its whole line, too.
    std::size_t from = begin;
    while (from < end) {
        if (isSpace(d[from])) {
            ++from;
        } else if (const LookAlike* space = findAt(tool::kUnicodeSpaces, d.substr(from, 3))) {
            from += space->utf8.size();
        } else if (const std::size_t comment = kind == "unmatched-closer" ? commentWidth(d.substr(from, end - from)) : 0) {
            // A closer's line that goes with it may hold a comment before it.
            from += comment;
        } else {
            break;
        }
    }
    if (from == end) return {begin, end};
    if (kind == "comment") {
        std::size_t to = end;
        while (to > from && isSpace(d[to - 1])) --to;
        return {from, to};
    }
    const std::size_t width = kind == "unmatched-closer" ? closerWidth(d, from) : commaWidth(d, from);
    return {from, width == 0 ? end : from + width};
}

FaultText describeFault(std::string_view d, const tool::Fix& fix, FaultSpan span)
{
    const std::string_view kind = fix.kind;
    const std::string_view bytes = d.substr(span.begin, span.end - span.begin);
    const std::string& after = fix.after;
    if (kind == "byte-order-mark") {
        if (span.begin == 0) {
            return {"the file starts with a byte-order mark",
                    "save the file as UTF-8 without a byte-order mark, or remove the mark"};
        }
        return {"a byte-order mark inside the file", "remove it: JSON does not allow the invisible mark here"};
    }
    if (kind == "comment") {
        return {"JSON has no comments",
                "remove the comment (a note can stay as a member that sets nothing, such as "
                "\"_comment\": \"...\")"};
    }
    if (kind == "trailing-comma") {
        const char closer = nextByte(d, fix.offset + fix.length);
        const std::string_view what = closer == '}' ? "member" : closer == ']' ? "element" : "member or element";
        return {"a comma after the last " + std::string(what),
                "remove the comma: JSON allows none before a closing bracket or brace"};
    }
    if (kind == "doubled-comma") {
        const char before = previousByte(d, span.begin);
        if (before == '{' || before == '[') return {"a comma with nothing before it", "remove the comma"};
        return {"two commas in a row", "remove the extra comma"};
    }
    if (kind == "missing-comma") {
        return {"a comma is missing after this value", "add ',' between the two members or elements"};
    }
    if (kind == "single-quotes") {
        return {"a string in single quotes", quotable(after) ? "strings and keys take double quotes: write " + after
                                                             : std::string("write the string in double quotes")};
    }
    if (kind == "typographic-quotes") {
        const LookAlike* quote = findAt(tool::kTypographicQuotes, bytes.substr(0, 3));
        std::string message = "a string in typographic quotes";
        if (quote != nullptr) message += " (" + std::string(quote->name) + ", " + codePoint(quote->codePoint) + ")";
        return {message, quotable(after) ? "JSON takes the plain double quote: write " + after
                                         : std::string("write the string in plain double quotes")};
    }
    if (kind == "unquoted-key") {
        return {"the key " + std::string(bytes) + " is not in quotes", "a key must be quoted: write " + after};
    }
    if (kind == "equals-for-colon") {
        return {"'=' between a key and its value", "a key and its value are separated by ':', not '='"};
    }
    if (kind == "literal-case") {
        return {std::string(bytes) + " is not a JSON literal",
                "true, false and null are written in lower case: write " + after};
    }
    if (kind == "invalid-escape") {
        const char e = span.begin + 1 < d.size() ? d[span.begin + 1] : '\0';
        // In a Windows path, the backslashes of JSON's own escapes are the path's too.
        const bool jsonEscape = std::string_view("\"\\/bfnrtu").find(e) != std::string_view::npos;
        std::string message = !(e > ' ' && e < 0x7F) ? std::string("a backslash that starts no JSON escape")
                              : jsonEscape ? std::string("'\\") + e +
                                                 "' in a Windows path reads as an escape, not as the path's backslash"
                                           : std::string("'\\") + e + "' is not a JSON escape";
        // A JavaScript escape (\x41, \v, \0, \') is written as JSON writes what it means.
        const bool doubling = !after.empty() && after.find_first_not_of('\\') == std::string::npos;
        if (!doubling) return {message, "write it as JSON does: " + (after.empty() ? "'" : after)};
        return {message, "write a backslash itself as '\\\\' (or use '/' in Windows paths)"};
    }
    if (kind == "tab-in-string") return {"a raw tab inside a string", std::string(fix.message)};
    if (kind == "unicode-space") {
        // JSON5 counts these two ASCII controls as whitespace too.
        if (bytes == "\v" || bytes == "\f") {
            return {std::string(bytes == "\v" ? "a vertical tab (U+000B)" : "a form feed (U+000C)") +
                        ", which JSON does not count as whitespace",
                    "replace it with a plain space"};
        }
        if (const LookAlike* space = findAt(tool::kUnicodeSpaces, bytes)) {
            return {withArticle(space->name, true) + " (" + codePoint(space->codePoint) +
                        "), which JSON does not count as whitespace",
                    "replace it with a plain space"};
        }
    }
    if (kind == "look-alike-punctuation") {
        if (const LookAlike* mark = findAt(tool::kLookAlikes, bytes)) {
            return {withArticle(mark->name, false) + " (" + codePoint(mark->codePoint) + "), which looks like '" +
                        mark->ascii + "' but is not JSON's",
                    std::string("write '") + mark->ascii + "'"};
        }
    }
    if (kind == "look-alike-punctuation" && bytes == ";") {
        return {"';' where JSON takes ','", "write ',' between the members or elements"};
    }
    if (kind == "inner-quote") {
        return {"a '\"' inside a text ends it early", "escape each '\"' inside the text: write " + after};
    }
    if (kind == "unclosed-container") {
        // The closers at the end of the file come with the file's line break.
        const std::string closers = after.substr(0, after.find_first_of("\r\n"));
        const std::string_view where = fix.offset == d.size() ? "at the end of the file" : "after the last value";
        const std::string opened =
            fix.openerLine != 0 ? " opened at line " + std::to_string(fix.openerLine) : std::string();
        if (closers.size() == 1) {
            return {std::string(closers == "}" ? "the object" : "the array") + opened + " is never closed",
                    "add '" + closers + "' " + std::string(where)};
        }
        return {std::to_string(closers.size()) + " objects and arrays are never closed" +
                    (opened.empty() ? std::string() : ", the innermost" + opened),
                "add '" + closers + "' " + std::string(where)};
    }
    if (kind == "wide-encoding") {
        return {"the file is in " + std::string(tool::wideEncodingName(tool::wideStartOf(d).encoding)) +
                    ", and a configuration is read as UTF-8",
                "save it as UTF-8, which keeps every character"};
    }
    if (kind == "unmatched-closer") {
        return {"this '" + std::string(bytes) + "' has nothing to close", "remove it"};
    }
    if (kind == "number-form" && quotable(bytes)) {
        return {std::string(bytes) + " is not a JSON number", "write " + after};
    }
    if (kind == "line-continuation") {
        return {"a backslash that runs a string on to the next line", std::string(fix.message)};
    }
    if (kind == "control-in-string") return {"a raw control character inside a string", std::string(fix.message)};
    if (kind == "missing-opener") {
        return {"the file lacks the '{' that opens its settings", "add '{' before the first key"};
    }
    const Rule* rule = findRule(kind);
    return {rule != nullptr ? std::string(rule->summary) : std::string(kind), std::string(fix.message)};
}

}  // namespace kestrum
