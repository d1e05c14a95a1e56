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
    missingCloser = 16, // a container that never closes; closerAt() is where its closer belongs
};

using Index = std::uint32_t;

// One node, as Tree::node gives it. Nodes are stored in document order, a
// parent before its children; a node's subtree is the nodes up to
// `subtreeEnd`, and its tokens are [firstToken, endToken) (trivia inside
// included, trivia around it not). A member's first token is its key,
// unless it lacks one. A node's parent is found by descending from the
// document node (see locate.hpp).
struct Node {
    NodeKind kind = NodeKind::document;
    std::uint8_t flags = 0;
    Index subtreeEnd = 0;  // one past the last node of this subtree
    Index firstToken = 0;
    Index endToken = 0;
};

// A document's tokens and nodes. Token i covers [tokenStart(i), tokenEnd(i)),
// the last one up to the document's end. Offsets and indices are 32-bit: a
// document of 4 GiB or more is one stray token.
//
// The storage is compact, since a tree may hold a token for every byte: a
// token is its kind and a 16-bit offset from the start of its block of
// kBlock tokens (a block whose tokens reach 64 KiB past its start, after a
// long text say, keeps its starts whole, aside), and a node is three indices
// and one byte of kind and flags. Reading a token or a node is O(1).
class Tree {
public:
    std::string_view document;

    [[nodiscard]] std::size_t tokenCount() const noexcept { return kinds_.size(); }
    [[nodiscard]] TokenKind kind(std::size_t i) const noexcept { return kinds_[i]; }
    [[nodiscard]] std::size_t tokenStart(std::size_t i) const noexcept
    {
        if (i >= kinds_.size()) return document.size();
        const std::uint16_t offset = offsets_[i];
        const Index base = bases_[i / kBlock];
        return offset != kWide ? std::size_t(base) + offset : wide_[base + i % kBlock];
    }
    [[nodiscard]] std::size_t tokenEnd(std::size_t i) const noexcept { return tokenStart(i + 1); }
    [[nodiscard]] std::string_view tokenText(std::size_t i) const noexcept
    {
        const std::size_t start = tokenStart(i);
        return document.substr(start, tokenEnd(i) - start);
    }

    [[nodiscard]] std::size_t nodeCount() const noexcept { return spans_.size(); }
    [[nodiscard]] NodeKind nodeKind(std::size_t n) const noexcept { return NodeKind(tags_[n] & kKindMask); }
    [[nodiscard]] std::uint8_t flags(std::size_t n) const noexcept { return std::uint8_t(tags_[n] >> kKindBits); }
    [[nodiscard]] Node node(std::size_t n) const noexcept
    {
        const Span& s = spans_[n];
        return {nodeKind(n), flags(n), s.subtreeEnd, s.firstToken, s.endToken};
    }
    // Returns the byte range of node `n`: from its first token to the end of its last.
    [[nodiscard]] std::size_t nodeBegin(std::size_t n) const noexcept { return tokenStart(spans_[n].firstToken); }
    [[nodiscard]] std::size_t nodeEnd(std::size_t n) const noexcept
    {
        const Span& s = spans_[n];
        return s.endToken == s.firstToken ? tokenStart(s.firstToken) : tokenEnd(s.endToken - 1);
    }
    // Returns the node after the subtree of `n`: its next sibling, if its parent has one.
    [[nodiscard]] std::size_t nextSibling(std::size_t n) const noexcept { return spans_[n].subtreeEnd; }
    // Tells whether member `member` has a value, which is then its one child.
    [[nodiscard]] bool hasValue(std::size_t member) const noexcept { return (flags(member) & missingValue) == 0; }
    // Returns where the closer of container `n`, which has missingCloser,
    // belongs: after its last element, before a comma of its own that trails
    // it. Linear in the children of `n`.
    [[nodiscard]] std::size_t closerAt(std::size_t n) const noexcept;

    // Returns the first non-trivia token at or after `i` (tokenCount() at the end).
    [[nodiscard]] std::size_t significantFrom(std::size_t i) const noexcept
    {
        while (i < kinds_.size() && isTrivia(kinds_[i])) ++i;
        return i;
    }
    // Returns the last non-trivia token before `i`, or tokenCount() when there is none.
    [[nodiscard]] std::size_t significantBefore(std::size_t i) const noexcept
    {
        while (i > 0) {
            if (!isTrivia(kinds_[--i])) return i;
        }
        return kinds_.size();
    }

    // Returns the bytes the tokens and nodes take as allocated, spare capacity included.
    [[nodiscard]] std::size_t storageBytes() const noexcept;

    // Building, for the tokenizer and the parse. Tokens are added in order,
    // each starting where the one before it ends.
    // Starts an empty token list of `document`, with room for a token per 8 bytes.
    void clearTokens();
    void addToken(std::size_t start, TokenKind kind)
    {
        if (start < blockLimit_ && kinds_.size() % kBlock != 0) {
            kinds_.push_back(kind);
            offsets_.push_back(std::uint16_t(start - blockBase_));
            return;
        }
        addTokenAside(start, kind);
    }
    // Starts an empty node list, with room for `expected` nodes.
    void clearNodes(std::size_t expected);
    // Adds a node that starts at token `firstToken`, open until closeNode.
    Index addNode(NodeKind kind, std::uint8_t flags, Index firstToken)
    {
        spans_.push_back({firstToken, firstToken, 0});
        tags_.push_back(std::uint8_t(std::uint8_t(kind) | flags << kKindBits));
        return Index(spans_.size() - 1);
    }
    void closeNode(Index n, Index endToken, Index subtreeEnd) noexcept
    {
        spans_[n].endToken = endToken;
        spans_[n].subtreeEnd = subtreeEnd;
    }
    void addFlags(Index n, std::uint8_t flags) noexcept { tags_[n] = std::uint8_t(tags_[n] | flags << kKindBits); }
    // Gives back the spare capacity of the token or node storage, once built.
    void fitTokens();
    void fitNodes();

    static constexpr std::size_t kBlock = 64;

private:
    static constexpr std::uint16_t kWide = 0xFFFF;  // the offset of every token of a wide block
    static constexpr unsigned kKindBits = 3;
    static constexpr std::uint8_t kKindMask = (1u << kKindBits) - 1;
    static_assert(std::uint8_t(NodeKind::error) <= kKindMask && (missingCloser << 1) - 1 <= 0xFF >> kKindBits);

    // Adds a token that starts a block, or that a 16-bit offset from its
    // block's base cannot place: the block's starts are then kept whole in wide_.
    void addTokenAside(std::size_t start, TokenKind kind);

    struct Span {
        Index firstToken;
        Index endToken;
        Index subtreeEnd;
    };

    std::vector<TokenKind> kinds_;
    std::vector<std::uint16_t> offsets_;  // from the block's base, or kWide
    std::vector<Index> bases_;            // per block: its first token's start, or where its starts are in wide_
    std::vector<Index> wide_;             // kBlock starts for each wide block
    // While tokens are added: the last block's base, and the start from which
    // its tokens go aside (0 once the block is wide).
    std::size_t blockBase_ = 0;
    std::size_t blockLimit_ = 0;
    std::vector<Span> spans_;
    std::vector<std::uint8_t> tags_;      // per node: its kind, and its flags above kKindBits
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
