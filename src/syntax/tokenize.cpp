// The tokens of a document: one linear pass that puts every byte of any input
// (JSON, JSONC, JSON5, a file mid-edit, a binary file) in exactly one token.
#include <cstring>
#include <limits>

#include "syntax/tree.hpp"
#include "utf8.hpp"

namespace kestrum::syntax {
namespace {

constexpr bool isWordByte(unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '.' || c == '+' || c == '-';
}

constexpr bool isLineBreak(char c) noexcept { return c == '\n' || c == '\r'; }

// Returns the length of the Unicode space (other than those ASCII has) that
// starts at `at`, or 0: no-break and typographic spaces, the line and
// paragraph separators and a byte-order mark inside the document.
std::size_t unicodeSpaceAt(std::string_view d, std::size_t at) noexcept
{
    const auto b = [&](std::size_t i) { return at + i < d.size() ? static_cast<unsigned char>(d[at + i]) : 0u; };
    if (b(0) == 0xC2 && b(1) == 0xA0) return 2;                                        // U+00A0
    if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;                        // U+1680
    if (b(0) == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) {
        return b(2) >= 0x80 ? 3 : 0;                                                   // U+2000..200A, 2028, 2029, 202F
    }
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;                        // U+205F
    if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;                        // U+3000
    if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return 3;                        // U+FEFF
    return 0;
}

// Returns the end of the quoted text that opens with `quote` at `at`: one past
// its closing quote, or, for a text that never closes, the end of its line.
// A backslash takes the byte after it, a line break too (a JSON5 continuation).
std::size_t textEnd(std::string_view d, std::size_t at, char quote, bool& closed) noexcept
{
    std::size_t i = at + 1;
    while (i < d.size()) {
        const char c = d[i];
        if (c == quote) {
            closed = true;
            return i + 1;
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
            i = textEnd(d, i, char(c), closed);
            push(start, !closed ? TokenKind::unclosedString
                                : c == '"' ? TokenKind::string
                                           : TokenKind::singleString);
            continue;
        }
        case '/':
            if (i + 1 < d.size() && d[i + 1] == '/') {
                while (i < d.size() && !isLineBreak(d[i])) ++i;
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
        if (isWordByte(c)) {
            while (i < d.size() && isWordByte(bytes[i])) ++i;
            push(start, wordKind(d.substr(start, i - start)));
            continue;
        }
        if (const std::size_t n = unicodeSpaceAt(d, i); n != 0) {
            push(start, TokenKind::oddSpace);
            i += n;
            continue;
        }
        const std::size_t n = utf8SequenceLength(bytes + i, bytes + d.size());
        push(start, TokenKind::stray);
        i += n == 0 ? 1 : n;
    }
}

}  // namespace kestrum::syntax
