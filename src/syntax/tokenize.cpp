// The tokens of a document: one linear pass that puts every byte of any input
// (JSON, JSONC, JSON5, a file mid-edit, a binary file) in exactly one token.
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "diagnostics/characters.hpp"
#include "syntax/tree.hpp"
#include "utf8.hpp"

namespace kestrum::syntax {
namespace {

using tool::findAt;
using tool::kTypographicQuotes;
using tool::wordCharAt;

constexpr bool isLineBreak(char c) noexcept { return c == '\n' || c == '\r'; }
constexpr bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// Returns the length of the whitespace beyond JSON's that starts at `at`, or
// 0: a Unicode space, a line or paragraph separator, or a byte-order mark
// inside the document.
std::size_t unicodeSpaceAt(std::string_view d, std::size_t at) noexcept
{
    const std::string_view rest = d.substr(at, 3);
    if (const tool::LookAlike* space = findAt(tool::kUnicodeSpaces, rest)) return space->utf8.size();
    if (rest == tool::kLineSeparator || rest == tool::kParagraphSeparator || rest == tool::kByteOrderMark) return 3;
    return 0;
}

// Returns where the line comment that starts at `at` ends: at the line
// terminator (LF, CR, U+2028 or U+2029) or the end of the document.
std::size_t lineCommentEnd(std::string_view d, std::size_t at) noexcept
{
    for (; at < d.size(); ++at) {
        if (tool::lineTerminatorAt(d, at) != 0) return at;
    }
    return at;
}

// Returns the end of the bare word that starts at `at`.
std::size_t wordEnd(std::string_view d, std::size_t at) noexcept
{
    while (const std::size_t width = wordCharAt(d, at)) at += width;
    return at;
}

// Returns where the next token after `at` starts, past whitespace and comments.
std::size_t nextSignificant(std::string_view d, std::size_t at) noexcept
{
    while (at < d.size()) {
        const char c = d[at];
        if (isBlank(c) || isLineBreak(c) || c == '\v' || c == '\f') {
            ++at;
        } else if (c == '#' || (c == '/' && at + 1 < d.size() && d[at + 1] == '/')) {
            at = lineCommentEnd(d, at);
        } else if (c == '/' && at + 1 < d.size() && d[at + 1] == '*') {
            const std::size_t close = d.find("*/", at + 2);
            at = close == std::string_view::npos ? d.size() : close + 2;
        } else if (const std::size_t width = unicodeSpaceAt(d, at)) {
            at += width;
        } else {
            break;
        }
    }
    return at;
}

// Tells whether a ':' (or what stands for one: '=', a full-width colon)
// follows `at`, past whitespace and comments.
bool colonFollows(std::string_view d, std::size_t at) noexcept
{
    at = nextSignificant(d, at);
    if (at == d.size()) return false;
    if (d[at] == ':' || d[at] == '=') return true;
    const tool::LookAlike* mark = findAt(tool::kLookAlikes, d.substr(at, 3));
    return mark != nullptr && mark->ascii == ':';
}

// Returns the quote, plain or typographic, that starts at `at` and the mark
// it stands for; nothing when there is none.
std::optional<std::pair<std::size_t, char>> quoteAt(std::string_view d, std::size_t at) noexcept
{
    if (at < d.size() && (d[at] == '"' || d[at] == '\'')) return std::pair<std::size_t, char>{1, d[at]};
    if (const tool::LookAlike* q = findAt(kTypographicQuotes, d.substr(at, 3))) {
        return std::pair<std::size_t, char>{q->utf8.size(), q->ascii};
    }
    return std::nullopt;
}

// Tells whether a quoted text that opens at `at` closes on its line within
// a short reach and a ':' follows it: a key. Any quote like its opener closes it.
bool keyFollowsAt(std::string_view d, std::size_t at) noexcept
{
    const auto open = quoteAt(d, at);
    if (!open) return false;
    const auto [width, style] = *open;
    for (std::size_t j = at + width; j < d.size() && j - at < 256; ++j) {
        const char c = d[j];
        if (isLineBreak(c)) return false;
        if (c == '\\') {
            ++j;
            continue;
        }
        std::size_t close = c == style ? 1 : 0;
        if (close == 0 && width > 1) {
            if (const auto q = quoteAt(d, j); q && q->first > 1 && q->second == style) close = q->first;
        }
        if (close != 0) return colonFollows(d, j + close);
    }
    return false;
}

// Returns the width of the quote at `j` that closes a text opened by a
// typographic quote standing for `style`, or 0. A typographic closer counts
// only where a token may end, so that an apostrophe inside stays.
std::size_t typographicCloserAt(std::string_view d, std::size_t j, char style) noexcept
{
    std::size_t width = 0;
    if (d[j] == style) {
        width = 1;
    } else if (const auto q = quoteAt(d, j); q && q->first > 1 && q->second == style) {
        width = q->first;
    }
    if (width == 0) return 0;
    std::size_t k = j + width;
    while (k < d.size() && isBlank(d[k])) ++k;
    // The end of a line, or a comment, ends a token too.
    if (k == d.size() || std::string_view("\r\n/#").find(d[k]) != std::string_view::npos) return width;
    k = nextSignificant(d, k);
    if (k == d.size() || std::string_view(",;:}]=").find(d[k]) != std::string_view::npos) return width;
    // The next member, after a comma left out, ends the text too.
    if (quoteAt(d, k)) return keyFollowsAt(d, k) ? width : 0;
    if (wordCharAt(d, k) != 0) return colonFollows(d, wordEnd(d, k)) ? width : 0;
    return findAt(tool::kLookAlikes, d.substr(k, 3)) != nullptr ? width : 0;
}

// Returns the end of the quoted text that opens with `quote` at `at`: one past
// its closing quote, or, for a text that never closes, the end of its line.
// A backslash takes the byte after it, a line break too (a JSON5 continuation).
// A text opened by a typographic quote (`width` > 1) closes as
// typographicCloserAt tells.
std::size_t textEnd(std::string_view d, std::size_t at, std::size_t width, char quote, bool& closed) noexcept
{
    std::size_t i = at + width;
    while (i < d.size()) {
        const char c = d[i];
        const std::size_t close = width > 1 ? typographicCloserAt(d, i, quote) : c == quote ? 1 : 0;
        if (close != 0) {
            closed = true;
            return i + close;
        }
        if (isLineBreak(c)) break;
        if (c == '\\' && i + 1 < d.size()) {
            // A CRLF after a backslash continues the line as one break.
            i += (d[i + 1] == '\r' && i + 2 < d.size() && d[i + 2] == '\n') ? 3 : 2;
            continue;
        }
        ++i;
    }
    closed = false;
    return i;
}

// Tells whether a merge-conflict marker starts at `at`, the start of a line.
bool conflictMarkerAt(std::string_view d, std::size_t at) noexcept
{
    if (d.size() - at < 7) return false;
    const char c = d[at];
    if (c != '<' && c != '=' && c != '>' && c != '|') return false;
    for (std::size_t i = 1; i < 7; ++i) {
        if (d[at + i] != c) return false;
    }
    return at + 7 == d.size() || d[at + 7] == ' ' || d[at + 7] == '\t' || isLineBreak(d[at + 7]);
}

TokenKind wordKind(std::string_view word) noexcept
{
    if (word == "true" || word == "false" || word == "null") return TokenKind::literal;
    const char first = word[0];
    const bool numeric = (first >= '0' && first <= '9') ||
                         ((first == '-' || first == '+' || first == '.') && word.size() > 1 &&
                          ((word[1] >= '0' && word[1] <= '9') || (word[1] == '.' && word.size() > 2)));
    return numeric ? TokenKind::number : TokenKind::word;
}

}  // namespace

void tokenize(Tree& tree)
{
    const std::string_view d = tree.document;
    tree.clearTokens();
    if (d.size() >= std::numeric_limits<Index>::max()) {
        tree.addToken(0, TokenKind::stray);
        return;
    }
    const auto push = [&](std::size_t start, TokenKind kind) { tree.addToken(start, kind); };
    const auto* const bytes = reinterpret_cast<const unsigned char*>(d.data());
    std::size_t i = 0;
    if (d.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        push(0, TokenKind::byteOrderMark);
        i = 3;
    }
    bool lineStart = true;
    std::size_t noCloserBefore[2] = {0, 0};  // for typographic quotes like '"' and like '\''
    while (i < d.size()) {
        const std::size_t start = i;
        const unsigned char c = bytes[i];
        if (lineStart && conflictMarkerAt(d, i)) {
            while (i < d.size() && !isLineBreak(d[i])) ++i;
            push(start, TokenKind::conflictMarker);
            continue;
        }
        lineStart = false;
        switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            while (i < d.size() && (d[i] == ' ' || d[i] == '\t' || isLineBreak(d[i]))) {
                if (isLineBreak(d[i])) lineStart = true;
                ++i;
            }
            push(start, TokenKind::whitespace);
            continue;
        case '\v':
        case '\f':
            push(start, TokenKind::oddSpace);
            ++i;
            continue;
        case '{': push(start, TokenKind::openBrace); ++i; continue;
        case '}': push(start, TokenKind::closeBrace); ++i; continue;
        case '[': push(start, TokenKind::openBracket); ++i; continue;
        case ']': push(start, TokenKind::closeBracket); ++i; continue;
        case ':': push(start, TokenKind::colon); ++i; continue;
        case ',': push(start, TokenKind::comma); ++i; continue;
        case '"':
        case '\'': {
            bool closed = false;
            i = textEnd(d, i, 1, char(c), closed);
            push(start, !closed ? TokenKind::unclosedString
                                : c == '"' ? TokenKind::string
                                           : TokenKind::singleString);
            continue;
        }
        case '#':
            i = lineCommentEnd(d, i);
            push(start, TokenKind::lineComment);
            continue;
        case '/':
            if (i + 1 < d.size() && d[i + 1] == '/') {
                i = lineCommentEnd(d, i);
                push(start, TokenKind::lineComment);
                continue;
            }
            if (i + 1 < d.size() && d[i + 1] == '*') {
                const std::size_t close = d.find("*/", i + 2);
                i = close == std::string_view::npos ? d.size() : close + 2;
                push(start, close == std::string_view::npos ? TokenKind::unclosedComment : TokenKind::blockComment);
                continue;
            }
            break;
        default: break;
        }
        if (const std::size_t n = c >= 0x80 ? unicodeSpaceAt(d, i) : 0; n != 0) {
            push(start, TokenKind::oddSpace);
            i += n;
            continue;
        }
        if (const auto quote = c >= 0x80 ? quoteAt(d, i) : std::nullopt) {
            // A typographic quote that opens no text closed on its line is
            // one stray character, as a lone apostrophe most likely is.
            // Where a quote like it found no closer before its line's end, a
            // later one on that line finds none either: the line is read once.
            std::size_t& noCloser = quote->second == '"' ? noCloserBefore[0] : noCloserBefore[1];
            bool closed = false;
            const std::size_t end = i < noCloser ? i : textEnd(d, i, quote->first, quote->second, closed);
            if (!closed) noCloser = std::max(noCloser, end);
            push(start, closed ? TokenKind::typographicString : TokenKind::stray);
            i = closed ? end : i + quote->first;
            continue;
        }
        if (wordCharAt(d, i) != 0) {
            i = wordEnd(d, i);
            push(start, wordKind(d.substr(start, i - start)));
            continue;
        }
        const std::size_t n = utf8SequenceLength(bytes + i, bytes + d.size());
        push(start, TokenKind::stray);
        i += n == 0 ? 1 : n;
    }
    tree.fitTokens();
}

}  // namespace kestrum::syntax
