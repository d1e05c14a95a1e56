// Finds a place of a document in its tree: the token that holds a byte
// offset, the innermost node around a token and the ancestors of a node, each
// without recursion.
#pragma once

#include <cstddef>
#include <vector>

#include "syntax/tree.hpp"

namespace kestrum::syntax {

// Returns the token that holds the byte at `offset`; the last token when
// `offset` is the document's end or past it, and tokenCount() when the
// document is empty.
[[nodiscard]] std::size_t tokenAt(const Tree& tree, std::size_t offset) noexcept;

// Returns the innermost node whose tokens include token `token`: the document
// node when no other does.
[[nodiscard]] std::size_t innermostNode(const Tree& tree, std::size_t token) noexcept;

// Returns the ancestors of node `n`, the document node first and its parent
// last; none for the document node. One descent: linear in the nodes before `n`.
[[nodiscard]] std::vector<std::size_t> ancestorsOf(const Tree& tree, std::size_t n);

}  // namespace kestrum::syntax
