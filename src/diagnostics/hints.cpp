// Finds the likely hand-editing mistake behind a reported problem. The reader
// stops at the first offending byte and everything before that byte was well
// formed, so the tokens of the syntax tree before it tell what was still open
// there and what came last; the bytes at the offset then tell what went wrong.
// This runs only when a problem is reported, never while reading.
#include "diagnostics/hints.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "diagnostics/characters.hpp"
#include "diagnostics/wide_text.hpp"
#include "diagnostics/position.hpp"
#include "syntax/locate.hpp"

namespace kestrum::tool {
namespace {

constexpr bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool isLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? char(c + 0x20) : c; }

// What was open, and what came last, just before the offending byte.
struct Context {
    std::vector<std::size_t> open;      // offsets of the '{' and '[' not yet closed, outermost first
    std::optional<std::size_t> string;  // opening quote of a string still open
    std::optional<std::size_t> escape;  // a backslash whose escape is not complete
    std::optional<std::size_t> last;    // the last byte of the last token, of a text its closing quote
    bool lastIsKey = false;             // `last` is the closing quote of a key
    std::string_view key;               // the last key, between its quotes
    std::optional<std::size_t> topEnd;  // just after the top-level value, once it has ended
    std::size_t lastStringOpen = 0;     // opening quote of the last string closed

    bool inObject(std::string_view d) const { return !open.empty() && d[open.back()] == '{'; }
    bool inArray(std::string_view d) const { return !open.empty() && d[open.back()] == '['; }
    char lastByte(std::string_view d) const { return last ? d[*last] : '\0'; }

    // Tells whether a key comes next: right after an object's '{' or a comma in it.
    bool expectsKey(std::string_view d) const
    {
        return inObject(d) && (lastByte(d) == '{' || lastByte(d) == ',');
    }
    // Tells whether a value comes next.
    bool expectsValue(std::string_view d) const
    {
        return !last || lastByte(d) == ':' || (inArray(d) && (lastByte(d) == '[' || lastByte(d) == ','));
    }
};

// The tokens of a document as the reader read them: the tree's own, and in
// place of a token with masked bytes, what the masking left there.
class ReadTokens {
public:
    ReadTokens(const syntax::Tree& tree, std::string_view d, ByteRanges masked) : t_(tree), d_(d), masked_(masked) {}

    // Calls `visit(kind, begin, end)` for each significant token that starts
    // before `o`, in order; the last may hold `o`. A masked token gives the
    // commas and the placeholder values that its bytes now hold.
    template <class Visit>
    void before(std::size_t o, Visit visit) const
    {
        auto range = masked_.begin();
        for (std::size_t i = 0; i < t_.tokenCount() && t_.tokenStart(i) < o; ++i) {
            const syntax::TokenKind kind = t_.kind(i);
            if (syntax::isTrivia(kind)) continue;
            const std::size_t begin = t_.tokenStart(i);
            const std::size_t end = t_.tokenEnd(i);
            while (range != masked_.end() && range->second <= begin) ++range;
            if (range == masked_.end() || range->first >= end) {
                visit(kind, begin, end);
                continue;
            }
            for (std::size_t at = begin; at < end && at < o;) {
                if (isSpace(d_[at])) {
                    ++at;
                } else if (d_[at] == ',') {
                    visit(syntax::TokenKind::comma, at, at + 1);
                    ++at;
                } else {
                    const std::size_t from = at;
                    while (at < end && !isSpace(d_[at]) && d_[at] != ',') ++at;
                    visit(d_[from] == '"' ? syntax::TokenKind::string : syntax::TokenKind::literal, from, at);
                }
            }
        }
    }

    // Tells whether `o` stands on a merge-conflict marker line that was read
    // (not masked), or on the line break that ends one.
    bool conflictMarkerAt(std::size_t o) const
    {
        const auto marker = [&](std::size_t token) {
            return token < t_.tokenCount() && t_.kind(token) == syntax::TokenKind::conflictMarker;
        };
        std::size_t token = syntax::tokenAt(t_, o);
        if (!marker(token) && o > 0) token = syntax::tokenAt(t_, o - 1);
        if (!marker(token) || t_.tokenEnd(token) < o) return false;
        return !masks(t_.tokenStart(token), t_.tokenEnd(token)) && isConflictMarker(t_.tokenText(token));
    }

    // Tells whether a comment that never ends opens at `o`.
    bool unclosedCommentAt(std::size_t o) const
    {
        const std::size_t token = syntax::tokenAt(t_, o);
        return token < t_.tokenCount() && t_.kind(token) == syntax::TokenKind::unclosedComment &&
               t_.tokenStart(token) == o;
    }

private:
    // Tells whether any byte of [begin, end) is masked.
    bool masks(std::size_t begin, std::size_t end) const
    {
        const auto it = std::upper_bound(masked_.begin(), masked_.end(), begin,
                                         [](std::size_t at, const auto& r) { return at < r.second; });
        return it != masked_.end() && it->first < end;
    }

    const syntax::Tree& t_;
    std::string_view d_;
    ByteRanges masked_;
};

// Returns the backslash whose escape is not complete at the end of `text`,
// the start of a double-quoted text at `open` of the document.
std::optional<std::size_t> pendingEscape(std::string_view text, std::size_t open)
{
    std::optional<std::size_t> escape;
    bool afterBackslash = false;
    int hexLeft = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (afterBackslash) {
            afterBackslash = false;
            if (text[i] == 'u') {
                hexLeft = 4;
            } else {
                escape.reset();
            }
        } else if (hexLeft > 0) {
            if (--hexLeft == 0) escape.reset();
        } else if (text[i] == '\\') {
            escape = open + i;
            afterBackslash = true;
        }
    }
    return escape;
}

// Returns what was open, and what came last, just before `o`, from the
// tokens before it.
Context contextAt(const ReadTokens& tokens, std::string_view d, std::size_t o)
{
    Context ctx;
    tokens.before(o, [&](syntax::TokenKind kind, std::size_t begin, std::size_t end) {
        ctx.string.reset();
        ctx.escape.reset();
        if ((kind == syntax::TokenKind::string || kind == syntax::TokenKind::unclosedString) && d[begin] == '"') {
            if (kind == syntax::TokenKind::unclosedString || o < end) {
                // The text is still open at `o`.
                ctx.string = begin;
                ctx.escape = pendingEscape(d.substr(begin, std::min(end, o) - begin), begin);
                return;
            }
            ctx.lastIsKey = ctx.expectsKey(d);
            if (ctx.lastIsKey) ctx.key = d.substr(begin + 1, end - begin - 2);
            ctx.lastStringOpen = begin;
            ctx.last = end - 1;
            return;
        }
        ctx.lastIsKey = false;
        // Of the token that holds `o`, what came last is the byte before `o`.
        ctx.last = std::min(end, o) - 1;
        if (kind == syntax::TokenKind::openBrace || kind == syntax::TokenKind::openBracket) {
            ctx.open.push_back(begin);
        } else if ((kind == syntax::TokenKind::closeBrace || kind == syntax::TokenKind::closeBracket) &&
                   !ctx.open.empty()) {
            ctx.open.pop_back();
        }
    });
    // Once it is the top-level value, what came last ends it.
    if (ctx.open.empty() && ctx.last) ctx.topEnd = *ctx.last + 1;
    return ctx;
}

std::string_view containerName(char opener) { return opener == '{' ? "object" : "array"; }
char closerOf(char opener) { return opener == '{' ? '}' : ']'; }

// Returns the run of word bytes at `at`, if it is short enough to quote.
std::optional<std::string> wordAt(std::string_view d, std::size_t at)
{
    std::size_t end = at;
    // Letters beyond ASCII count too, as JSON5 takes them in unquoted keys.
    while (const std::size_t width = end < d.size() && d[end] != '+' ? wordCharAt(d, end) : 0) end += width;
    if (end == at || end - at > 40) return std::nullopt;
    return std::string(d.substr(at, end - at));
}

// Returns the bytes from `from` up to the first `quote` on the same line, if
// short enough to quote.
std::optional<std::string_view> quotedUpTo(std::string_view d, std::size_t from, char quote)
{
    for (std::size_t i = from; i < d.size() && i - from <= 60; ++i) {
        if (d[i] == quote) return d.substr(from, i - from);
        if (d[i] == '\n' || d[i] == '\r') break;
    }
    return std::nullopt;
}

// Returns the contents of the string whose opening quote is at `open`, up
// to its closing quote on the same line, if short enough to quote.
std::optional<std::string_view> stringContents(std::string_view d, std::size_t open)
{
    for (std::size_t i = open + 1; i < d.size() && i - open <= 120; ++i) {
        if (d[i] == '\\') {
            ++i;
        } else if (d[i] == '"') {
            return d.substr(open + 1, i - open - 1);
        } else if (d[i] == '\n' || d[i] == '\r') {
            break;
        }
    }
    return std::nullopt;
}

bool looksLikeWindowsPath(std::string_view text)
{
    return (text.size() >= 3 && isLetter(text[0]) && text[1] == ':' && text[2] == '\\') ||
           text.starts_with("\\\\");
}

// Returns `text`, a path written with raw backslashes, with each backslash
// doubled, or, with `slashes`, made a '/'.
std::string fixBackslashes(std::string_view text, bool slashes)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += slashes ? "/" : "\\\\";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string escapeHint(std::string_view d, const Context& ctx)
{
    const std::size_t backslash = *ctx.escape;
    const char after = backslash + 1 < d.size() ? d[backslash + 1] : '\0';
    std::string hint;
    if (after == 'u') {
        hint = "'\\u' starts an escape of four hex digits, such as \\u00e9";
    } else if (after > ' ' && after < 0x7F) {
        hint = std::string("a backslash starts an escape in JSON, and '\\") + after + "' is not one";
    } else {
        hint = "a backslash starts an escape in JSON, and none starts here";
    }
    const auto contents = stringContents(d, *ctx.string);
    const bool path = contents && looksLikeWindowsPath(*contents);
    // JavaScript's escapes, as the writer meant them.
    std::string meant;
    if (after == '\'') {
        meant = "'";
    } else if (after == 'v') {
        meant = "\\u000b";
    } else if (after == '0' && !(backslash + 2 < d.size() && isDigit(d[backslash + 2]))) {
        meant = "\\u0000";
    } else if (after == 'x' && backslash + 3 < d.size() && std::isxdigit(static_cast<unsigned char>(d[backslash + 2])) &&
               std::isxdigit(static_cast<unsigned char>(d[backslash + 3]))) {
        meant = "\\u00" + std::string(d.substr(backslash + 2, 2));
    }
    if (!meant.empty() && (!path || after == '\'')) {
        return std::string("'\\") + after + "' is an escape of JavaScript, not of JSON: write " + meant;
    }
    if (path) {
        return hint + ": write \"" + fixBackslashes(*contents, false) + "\", or \"" +
               fixBackslashes(*contents, true) + "\" (Windows takes '/' too)";
    }
    return hint + ": write a backslash itself as '\\\\' (or use '/' in Windows paths)";
}

std::optional<std::string> controlHint(std::string_view d, const Context& ctx, char c)
{
    if (c == '\t') return "a tab cannot stand inside a string: write it as \\t";
    if (c == '\n' || c == '\r') {
        return "a string cannot run over a line break: close the string opened at " + placeOf(d, *ctx.string) +
               " with '\"' on its line, or write the break as \\n";
    }
    char escape[7];
    std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(static_cast<unsigned char>(c)));
    return std::string("a control character cannot stand inside a string: write it as ") + escape;
}

// Hints for a document that ends too soon.
std::optional<std::string> endHint(std::string_view d, const Context& ctx)
{
    if (ctx.string) {
        return "the string opened at " + placeOf(d, *ctx.string) + " never ends: add the closing '\"'";
    }
    if (!ctx.open.empty()) {
        const std::size_t innermost = ctx.open.back();
        const std::string what = std::string(containerName(d[innermost])) + " opened at " + placeOf(d, innermost);
        if (ctx.open.size() == 1) {
            return "the file ends while the " + what + " is still open: add '" + closerOf(d[innermost]) +
                   "' at the end";
        }
        std::string hint = "the file ends with " + std::to_string(ctx.open.size()) +
                           " objects and arrays still open, the innermost the " + what;
        // A few closers can be spelled out; a deep pile cannot.
        if (ctx.open.size() > 8) return hint;
        std::string closers;
        for (auto it = ctx.open.rbegin(); it != ctx.open.rend(); ++it) closers.push_back(closerOf(d[*it]));
        return hint + ": end the file with '" + closers + "'";
    }
    if (!ctx.last) return std::string("the file is empty: a configuration that sets nothing is written {}");
    return std::nullopt;
}

// Hints for a closing '}' or ']' that the reader did not take.
std::optional<std::string> closerHint(std::string_view d, const Context& ctx, char c)
{
    const std::string closer = std::string("'") + c + "'";
    if (ctx.open.empty()) {
        if (!ctx.topEnd) return "this " + closer + " has nothing to close";
        return "this " + closer + " has nothing to close: the top-level value already ended at " +
               placeOf(d, *ctx.topEnd - 1);
    }
    const char before = ctx.lastByte(d);
    if (before == ',') {
        return "remove the ',' at " + placeOf(d, *ctx.last) + ": JSON allows no comma before a closing " + closer;
    }
    if (before == ':') return "a value is missing after the ':' at " + placeOf(d, *ctx.last);
    const char opener = d[ctx.open.back()];
    if (closerOf(opener) != c) {
        return "this " + closer + " cannot close the " + std::string(containerName(opener)) + " opened at " +
               placeOf(d, ctx.open.back()) + ": write '" + closerOf(opener) + "'";
    }
    return std::nullopt;
}

// Returns "U+XXXX" for `c`.
std::string codePoint(char32_t c)
{
    char text[12];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
    return text;
}

// Hints that the offending byte alone gives, wherever it stands.
std::optional<std::string> byteHint(const ReadTokens& tokens, std::string_view d, std::size_t o)
{
    const char c = d[o];
    const std::string_view rest = d.substr(o);
    if (tokens.unclosedCommentAt(o)) {
        return std::string("this comment opened with '/*' never ends: close it with '*/', or remove it (JSON has no "
                           "comments)");
    }
    if (rest.starts_with("//") || rest.starts_with("/*") || c == '#') {
        return std::string("JSON has no comments: remove this one (a note can stay as a member that sets "
                           "nothing, such as \"_comment\": \"...\")");
    }
    if (c == '\'') {
        if (const auto text = quotedUpTo(d, o + 1, '\'')) {
            return "strings and keys take double quotes: write \"" + std::string(*text) + "\", not '" +
                   std::string(*text) + "'";
        }
        return std::string("strings and keys take double quotes (\"), not single ones (')");
    }
    if (const LookAlike* quote = findAt(kTypographicQuotes, rest.substr(0, 3))) {
        return "this is a " + std::string(quote->name) + " (" + codePoint(quote->codePoint) +
               "), a typographic quote as word processors write them: JSON takes the plain double quote (\")";
    }
    if (const LookAlike* space = findAt(kUnicodeSpaces, rest.substr(0, 3))) {
        std::string name;
        for (const char ch : space->name) name.push_back(lower(ch));
        const bool vowel = std::string_view("aeiou").find(name[0]) != std::string_view::npos;
        return "this is " + std::string(vowel ? "an " : "a ") + name + " (" +
               codePoint(space->codePoint) + "), which JSON does not count as whitespace: replace it with a "
               "plain space";
    }
    if (const LookAlike* mark = findAt(kLookAlikes, rest.substr(0, 3))) {
        const bool vowel = std::string_view("AEIOU").find(mark->name[0]) != std::string_view::npos;
        return "this is " + std::string(vowel ? "an " : "a ") + std::string(mark->name) + " (" +
               codePoint(mark->codePoint) +
               "), which looks like '" + mark->ascii + "' but is not JSON's: write '" + mark->ascii + "'";
    }
    if (c == '\f' || c == '\v') {
        return std::string("only spaces, tabs and line breaks may stand between the parts of a document: "
                           "remove this control character");
    }
    return std::nullopt;
}

std::string folded(std::string_view text)
{
    std::string out;
    for (char ch : text) out.push_back(lower(ch));
    return out;
}

// Returns the setting whose key is `key`, if any.
std::optional<Setting> settingNamed(std::string_view key)
{
    for (std::size_t s = 0; s < kSettingCount; ++s) {
        if (kSettingKeys[s] == key) return Setting(s);
    }
    return std::nullopt;
}

// Returns the indentation of the line that holds `o`: the blanks that start it.
std::size_t indentOf(std::string_view d, std::size_t o)
{
    std::size_t start = o;
    while (start > 0 && d[start - 1] != '\n' && d[start - 1] != '\r') --start;
    std::size_t end = start;
    while (end < o && (d[end] == ' ' || d[end] == '\t')) ++end;
    return end - start;
}

// Tells whether `o` is the first byte on its line other than blanks.
bool firstOnLine(std::string_view d, std::size_t o)
{
    std::size_t start = o;
    while (start > 0 && (d[start - 1] == ' ' || d[start - 1] == '\t')) --start;
    return start == 0 || d[start - 1] == '\n' || d[start - 1] == '\r';
}

// Hints for a number that JSON does not take, where the reader stopped at
// `o`, just after its first digit (`0x1F`, `08080`) or at its start (`.5`, `+5`).
std::optional<std::string> numberHint(std::string_view d, std::size_t o, const Context& ctx)
{
    const char c = d[o];
    const bool afterZero = ctx.last && *ctx.last + 1 == o && d[*ctx.last] == '0' &&
                           (*ctx.last == 0 || !isDigit(d[*ctx.last - 1])) &&
                           (*ctx.last == 0 || d[*ctx.last - 1] != '.');
    if (afterZero && (c == 'x' || c == 'X')) {
        std::uint64_t value = 0;
        std::size_t end = o + 1;
        while (end < d.size() && end - o <= 16 && std::isxdigit(static_cast<unsigned char>(d[end]))) {
            const char h = lower(d[end]);
            value = value * 16 + std::uint64_t(isDigit(h) ? h - '0' : h - 'a' + 10);
            ++end;
        }
        if (end == o + 1) return std::nullopt;
        return "JSON has no hexadecimal numbers: write " + std::to_string(value);
    }
    if (afterZero && isDigit(c)) {
        std::size_t end = o;
        while (end < d.size() && isDigit(d[end])) ++end;
        std::size_t first = *ctx.last;
        while (first < end - 1 && d[first] == '0') ++first;
        const std::string digits(d.substr(first, end - first));
        return "a number in JSON cannot start with 0: write " + digits + ", or \"" +
               std::string(d.substr(*ctx.last, end - *ctx.last)) + "\" in double quotes for a text";
    }
    if (c == '.' && o + 1 < d.size() && isDigit(d[o + 1])) {
        return "a number in JSON starts with a digit: write 0" + wordAt(d, o).value_or(".5");
    }
    if (c == '+' && o + 1 < d.size() && (isDigit(d[o + 1]) || d[o + 1] == '.')) {
        return std::string("a number in JSON takes no '+': remove it");
    }
    return std::nullopt;
}

// Returns the text that a string closed too early at `open` was meant to
// hold, up to the last '"' before the end of its line, with its inner
// quotes escaped; nothing when that line shows no such quote.
std::optional<std::string> innerQuotesText(std::string_view d, std::size_t open)
{
    std::size_t last = std::string_view::npos;
    for (std::size_t i = open + 1; i < d.size() && i - open <= 200; ++i) {
        if (d[i] == '\n' || d[i] == '\r') break;
        if (d[i] == '"' && d[i - 1] != '\\') last = i;
    }
    if (last == std::string_view::npos) return std::nullopt;
    std::string text;
    for (std::size_t i = open + 1; i < last; ++i) {
        if (d[i] == '"' && d[i - 1] != '\\') text += '\\';
        text += d[i];
    }
    return text;
}

// Hints for a bare word where a value goes; `key` is the member's key, if
// the value is a member's, and `nested` tells whether it is inside an object
// or array (a text at the top would not do either).
std::optional<std::string> wordValueHint(std::string_view d, std::size_t o, std::optional<std::string_view> key,
                                         bool nested)
{
    const auto word = wordAt(d, o);
    if (!word) return std::nullopt;
    const std::string lowered = folded(*word);
    const std::optional<Setting> setting = key ? settingNamed(*key) : std::nullopt;
    if (setting && !isBoolean(*setting) && (lowered == "true" || lowered == "false")) {
        return std::string(settingKey(*setting)) + " takes a text, which is written in double quotes: write \"" +
               *word + "\"";
    }
    if (lowered == "true" || lowered == "false" || lowered == "null") {
        return "true, false and null are written in lower case: write " + lowered;
    }
    if (*word == "NaN" || *word == "Infinity") {
        return std::string("JSON cannot hold NaN or Infinity: write a text (\"Infinity\"), a large number "
                           "(1e308) or null instead");
    }
    const std::string_view boolean = settingKey(Setting::WebserverSecure);
    if (key && folded(*key) == folded(boolean)) return std::string(boolean) + " takes true or false";
    if (!nested) return std::nullopt;
    return "a text value takes double quotes: write \"" + *word + "\"";
}

}  // namespace

std::optional<std::string> syntaxHint(const syntax::Tree& tree, std::string_view d, const ReadResult& result,
                                      ByteRanges masked)
{
    if (result.code != ReadCode::syntax) return std::nullopt;
    const std::size_t o = std::min(result.offset, d.size());
    if (const WideEncoding wide = wideStartOf(d).encoding; wide != WideEncoding::none) {
        return std::string(wideAdvice(wide));
    }
    if (o == 0 && d.starts_with("\xEF\xBB\xBF")) {
        return std::string("the file starts with a byte-order mark, which some editors add when they save "
                           "\"UTF-8 with BOM\": save it as UTF-8 without one, or remove it with "
                           "sed -i '1s/^\\xEF\\xBB\\xBF//' FILE");
    }
    const ReadTokens tokens(tree, d, masked);
    if (o < d.size() && tokens.conflictMarkerAt(o)) {
        return std::string("this line is a merge-conflict marker: a merge stopped here on a conflict. Keep the "
                           "lines you want from between the markers (<<<<<<<, ======= and >>>>>>>), remove the "
                           "rest and the markers, then check again");
    }
    const Context ctx = contextAt(tokens, d, o);
    if (o == d.size()) return endHint(d, ctx);
    const char c = d[o];
    if (ctx.string) {
        if (ctx.escape) return escapeHint(d, ctx);
        if (static_cast<unsigned char>(c) < 0x20) return controlHint(d, ctx, c);
        return std::nullopt;
    }
    if (auto hint = byteHint(tokens, d, o)) return hint;
    if (c == '}' || c == ']') return closerHint(d, ctx, c);
    if (ctx.open.empty() && ctx.topEnd && c == ':' && ctx.lastByte(d) == '"') {
        return std::string("the file lacks the '{' that opens the settings: add '{' before the first key");
    }
    if (ctx.open.empty() && ctx.topEnd) {
        return "only whitespace may follow the top-level value, which ended at " + placeOf(d, *ctx.topEnd - 1);
    }
    if (c == ':' && ctx.inArray(d) && ctx.lastByte(d) == '"') {
        return "the array opened at " + placeOf(d, ctx.open.back()) +
               " is still open where a member follows: add ']' after its last element";
    }
    if (c == ';' && ctx.lastByte(d) != ',' && ctx.lastByte(d) != ':') {
        return std::string("items are separated by ',', not ';': write ',' in place of this ';'");
    }
    if (c == ',') {
        if (ctx.lastByte(d) == ':') return "a value is missing after the ':' at " + placeOf(d, *ctx.last);
        if (ctx.lastByte(d) == ',') return std::string("two commas in a row: remove one");
        if (ctx.lastByte(d) == '{' || ctx.lastByte(d) == '[') return std::string("remove this ',': nothing comes before it");
        return std::nullopt;
    }
    if (ctx.lastIsKey) {
        if (c == '=') return std::string("a key and its value are separated by ':', not '='");
        return std::string("write ':' between the key and its value");
    }
    if (ctx.expectsKey(d)) {
        if (c == '{' || c == '[') {
            return std::string("a member starts with its key, not with '") + c + "': remove this '" + c +
                   "' (and the closer that goes with it), or give it a key, such as \"name\": " + c;
        }
        if (const auto word = wordAt(d, o); word && !isDigit(c) && c != '-' && c != '.') {
            return "a key must be quoted: write \"" + *word + "\"";
        }
        return std::nullopt;
    }
    if (auto hint = numberHint(d, o, ctx)) return hint;
    if (ctx.expectsValue(d)) {
        if (!isLetter(c)) return std::nullopt;
        return wordValueHint(d, o, ctx.lastByte(d) == ':' ? std::optional(ctx.key) : std::nullopt,
                             !ctx.open.empty());
    }
    // A closed token, or whitespace, before the start of another one: the
    // comma between them is missing. Bytes run together are one bad token.
    const bool closed = ctx.lastByte(d) == '"' || ctx.lastByte(d) == '}' || ctx.lastByte(d) == ']' ||
                        *ctx.last + 1 < o;
    const bool starts = c == '"' || c == '{' || c == '[' || c == '-' || isDigit(c) || isLetter(c);
    if (!ctx.open.empty() && ctx.lastByte(d) == '"' && !ctx.lastIsKey && *ctx.last + 1 == o &&
        (isLetter(c) || isDigit(c))) {
        if (const auto text = innerQuotesText(d, ctx.lastStringOpen)) {
            return "a '\"' inside a text ends it unless written \\\": write \"" + *text + "\"";
        }
    }
    if (!ctx.open.empty() && closed && starts && ctx.open.size() > 1 && firstOnLine(d, o) &&
        indentOf(d, o) <= indentOf(d, ctx.open.back())) {
        const char opener = d[ctx.open.back()];
        return "the " + std::string(containerName(opener)) + " opened at " + placeOf(d, ctx.open.back()) +
               " seems, by the indentation, to end before this line: add '" + closerOf(opener) +
               "' after the value that ends at " + placeOf(d, *ctx.last) +
               " (or ',' there, if what follows belongs inside it)";
    }
    if (!ctx.open.empty() && closed && starts) {
        return std::string("a comma is missing between two ") + (ctx.inObject(d) ? "members" : "elements") +
               ": add ',' after the value that ends at " + placeOf(d, *ctx.last);
    }
    return std::nullopt;
}

std::optional<std::string> topLevelHint(std::string_view d, std::size_t offset)
{
    if (offset >= d.size() || d[offset] != '[') return std::nullopt;
    std::size_t next = offset + 1;
    while (next < d.size() && isSpace(d[next])) ++next;
    if (next == d.size() || d[next] != '{') return std::nullopt;
    return std::string("the settings go in one object, not in an array: remove the '[' and ']' around it");
}

std::optional<std::string> typeHint(std::string_view d, std::size_t offset, Setting setting)
{
    if (offset >= d.size()) return std::nullopt;
    const char c = d[offset];
    const std::string key(settingKey(setting));
    if (isBoolean(setting)) {
        if (c == '"') {
            const auto text = quotedUpTo(d, offset + 1, '"');
            const std::string word = folded(text.value_or(""));
            if (text && (word == "true" || word == "false")) return "write " + word + " without quotes";
        }
        if (c == '"' || c == '-' || isDigit(c)) return key + " takes true or false, written without quotes";
        return std::nullopt;
    }
    if (c == 't' || c == 'f' || c == '-' || isDigit(c)) {
        if (const auto word = wordAt(d, offset)) return "a text is written in double quotes: \"" + *word + "\"";
    }
    return std::nullopt;
}

}  // namespace kestrum::tool
