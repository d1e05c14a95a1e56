// The lossless syntax tree of a configuration document: every byte of any
// input in exactly one token, and a flat tree of nodes over the tokens that a
// recovering parse builds in one pass, with missing nodes where it assumed a
// comma, colon, value or closer. Printing the tokens gives the input back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrum::syntax {

enum class TokenKind : std::uint8_t {
    byteOrderMark,   // EF BB BF at the very start
    whitespace,      // spaces, tabs and line breaks
    oddSpace,        // a vertical tab, a form feed or a Unicode space: whitespace to JSON5 only
    lineComment,     // "//" or '#' to the end of its line
    blockComment,    // "/*" to "*/"
    openBrace,
    closeBrace,
    openBracket,
    closeBracket,
    colon,
    comma,
    string,          // a double-quoted text, closed on its line
    singleString,    // a single-quoted text, closed on its line
    typographicString, // a text opened by a typographic quote, closed on its line
    number,          // a word that starts like a number: 12, -1.5e3, 0x1F, .5, +1
    literal,         // true, false or null, exactly
    word,            // any other bare word: an unquoted key, an unquoted text, "tru", NaN; its
                     // characters are those of JSON5's names (beyond ASCII and \u escapes too)
    // Error tokens: bytes that no JSON or JSON5 reading gives a place.
    unclosedString,  // a text whose line or document ends before its closing quote
    unclosedComment, // "/*" with no "*/" before the end
    conflictMarker,  // a merge-conflict marker line: seven '<', '=', '|' or '>' at a line's start
    stray,           // one character (or one byte that starts none) that fits nowhere else
};

// Whether tokens of `kind` are trivia, which the structure skips.
[[nodiscard]] constexpr bool isTrivia(TokenKind kind) noexcept
{
    return kind == TokenKind::whitespace || kind == TokenKind::oddSpace || kind == TokenKind::lineComment ||
           kind == TokenKind::blockComment || kind == TokenKind::unclosedComment || kind == TokenKind::byteOrderMark;
}

enum class NodeKind : std::uint8_t {
    document,  // the root: every token; its one value child is the top-level value
    object,    // '{' ... '}': its children are members and error nodes
    array,     // '[' ... ']': its children are values and error nodes
    member,    // a key token, its colon and its value (the one child), each possibly missing
    scalar,    // one token: a text, number, literal or bare word in a value's place
    error,     // tokens that fit nowhere: stray bytes, a conflict marker, a closer that closes nothing,
               // a value with no member or comma to hold it, text after the top-level value
};

// What the parse assumed where a node lacks a part: missing nodes, kept as
// flags of the node that lacks them.
enum NodeFlag : std::uint8_t {
    missingComma = 1,   // no comma separates this node from the one before it
    missingKey = 2,     // a member with a value and no key (an object or array where a member goes)
    missingColon = 4,   // a member with no colon after its key
    missingValue = 8,   // a member with no value: it has no child
    missingCloser = 16, // a container that never closes; `closerAt` is where its closer belongs
};

using Index = std::uint32_t;

// One node. Nodes are stored in document order, a parent before its
// children; a node's subtree is the nodes up to `subtreeEnd`, and its tokens
// are [firstToken, endToken) (trivia inside included, trivia around it not).
// A member's first token is its key, unless it lacks one.
struct Node {
    NodeKind kind = NodeKind::document;
    std::uint8_t flags = 0;
    Index parent = 0;      // the document's parent is itself
    Index subtreeEnd = 0;  // one past the last node of this subtree
    Index firstToken = 0;
    Index endToken = 0;
    Index closerAt = 0;    // with missingCloser: the offset where the closer belongs
};

// A document's tokens and nodes. Token i covers [start[i], start[i + 1]),
// the last one up to the document's end. Offsets and indices are 32-bit: a
// document of 4 GiB or more is one stray token.
class Tree {
public:
    std::string_view document;
    std::vector<Index> starts;
    std::vector<TokenKind> kinds;
    std::vector<Node> nodes;

    [[nodiscard]] std::size_t tokenCount() const noexcept { return kinds.size(); }
    [[nodiscard]] std::size_t tokenStart(std::size_t i) const noexcept
    {
        return i < starts.size() ? starts[i] : document.size();
    }
    [[nodiscard]] std::size_t tokenEnd(std::size_t i) const noexcept { return tokenStart(i + 1); }
    [[nodiscard]] std::string_view tokenText(std::size_t i) const noexcept
    {
        return document.substr(tokenStart(i), tokenEnd(i) - tokenStart(i));
    }
    // Returns the byte range of node `n`: from its first token to the end of its last.
    [[nodiscard]] std::size_t nodeBegin(std::size_t n) const noexcept { return tokenStart(nodes[n].firstToken); }
    [[nodiscard]] std::size_t nodeEnd(std::size_t n) const noexcept
    {
        return nodes[n].endToken == nodes[n].firstToken ? tokenStart(nodes[n].firstToken)
                                                        : tokenEnd(nodes[n].endToken - 1);
    }
    // Returns the node after the subtree of `n`: its next sibling, if its parent has one.
    [[nodiscard]] std::size_t nextSibling(std::size_t n) const noexcept { return nodes[n].subtreeEnd; }
    // Tells whether member `member` has a value, which is then its one child.
    [[nodiscard]] bool hasValue(std::size_t member) const noexcept
    {
        return (nodes[member].flags & missingValue) == 0;
    }
    // Returns the first non-trivia token at or after `i` (tokenCount() at the end).
    [[nodiscard]] std::size_t significantFrom(std::size_t i) const noexcept
    {
        while (i < kinds.size() && isTrivia(kinds[i])) ++i;
        return i;
    }
    // Returns the last non-trivia token before `i`, or tokenCount() when there is none.
    [[nodiscard]] std::size_t significantBefore(std::size_t i) const noexcept
    {
        while (i > 0) {
            if (!isTrivia(kinds[--i])) return i;
        }
        return kinds.size();
    }
};

// Splits `document` into tokens, every byte in one, in one linear pass.
void tokenize(Tree& tree);

// Builds the tree of `document`: tokens, then nodes, each in one linear pass
// with no recursion on the document's depth. `document` must outlive the tree.
// The top-level value is the document node's first child, when there is one.
[[nodiscard]] Tree parse(std::string_view document);

// Builds the nodes of `tree`, whose tokens tokenize made, as parse does.
void parseTokens(Tree& tree);

}  // namespace kestrum::syntax
