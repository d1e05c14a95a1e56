// Lays out a JSON document by rewriting the blanks between its tokens, in one
// pass over the tokens with a count of the depth, not a stack.
#include "syntax/format.hpp"

namespace kestrum::syntax {
namespace {

// Tells whether a token of `kind` may stand in a plain JSON document.
bool plainJson(TokenKind kind) noexcept
{
    switch (kind) {
    case TokenKind::whitespace:
    case TokenKind::openBrace:
    case TokenKind::closeBrace:
    case TokenKind::openBracket:
    case TokenKind::closeBracket:
    case TokenKind::colon:
    case TokenKind::comma:
    case TokenKind::string:
    case TokenKind::number:
    case TokenKind::literal: return true;
    default: return false;
    }
}

bool opens(TokenKind kind) noexcept
{
    return kind == TokenKind::openBrace || kind == TokenKind::openBracket;
}

bool closes(TokenKind kind) noexcept
{
    return kind == TokenKind::closeBrace || kind == TokenKind::closeBracket;
}

// Tells whether the tree is that of a plain JSON value: JSON's tokens only
// (a byte order mark may open it), and no node that lacks a part or is an error.
bool isPlainJson(const Tree& tree) noexcept
{
    for (std::size_t t = 0; t < tree.tokenCount(); ++t) {
        if (!plainJson(tree.kind(t)) && !(t == 0 && tree.kind(t) == TokenKind::byteOrderMark)) return false;
    }
    for (std::size_t n = 1; n < tree.nodeCount(); ++n) {
        if (tree.nodeKind(n) == NodeKind::error || tree.flags(n) != 0) return false;
    }
    // The document node's children are its values.
    return tree.nodeCount() > 1 && tree.nextSibling(1) == tree.nodeCount();
}

// Appends to `edits` the edit that makes the bytes [begin, end) `wanted`, if they are not.
void want(const Tree& tree, std::size_t begin, std::size_t end, const std::string& wanted, std::vector<TextEdit>& edits)
{
    if (tree.document.substr(begin, end - begin) != wanted) edits.push_back({begin, end - begin, wanted});
}

}  // namespace

std::optional<std::vector<TextEdit>> formatEdits(const Tree& tree, const FormatOptions& options)
{
    if (!isPlainJson(tree)) return std::nullopt;
    const std::string unit = options.indent ? *options.indent : indentUnitOf(tree);
    const std::string nl(lineBreakOf(tree.document));
    std::vector<TextEdit> edits;
    const std::size_t first = tree.significantFrom(0);
    const std::size_t start = first > 0 && tree.kind(0) == TokenKind::byteOrderMark ? tree.tokenEnd(0) : 0;
    want(tree, start, tree.tokenStart(first), "", edits);
    std::size_t depth = 0;
    std::size_t previous = first;
    for (std::size_t t = tree.significantFrom(first + 1); t < tree.tokenCount(); t = tree.significantFrom(t + 1)) {
        const TokenKind before = tree.kind(previous);
        const TokenKind kind = tree.kind(t);
        // A trailing comma is JSON5's, which the parse takes without a fault.
        if (before == TokenKind::comma && closes(kind)) return std::nullopt;
        if (opens(before)) ++depth;
        if (closes(kind)) --depth;
        std::string gap;
        if (opens(before) && closes(kind)) {
            // An empty container closes up.
        } else if (opens(before) || closes(kind) || before == TokenKind::comma) {
            gap = nl;
            for (std::size_t d = 0; d < depth; ++d) gap += unit;
        } else if (before == TokenKind::colon) {
            gap = " ";
        }
        want(tree, tree.tokenEnd(previous), tree.tokenStart(t), gap, edits);
        previous = t;
    }
    const std::size_t end = tree.tokenEnd(previous);
    const std::string_view trailing = tree.document.substr(end);
    want(tree, end, tree.document.size(),
         trailing.find_first_of("\r\n") != std::string_view::npos ? nl : std::string(), edits);
    return edits;
}

std::vector<TextEdit> editsWithin(const std::vector<TextEdit>& edits, std::size_t begin, std::size_t end)
{
    std::vector<TextEdit> within;
    for (const TextEdit& edit : edits) {
        if (edit.offset >= begin && edit.offset + edit.length <= end) within.push_back(edit);
    }
    return within;
}

}  // namespace kestrum::syntax
