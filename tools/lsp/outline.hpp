// The outline of a document (textDocument/documentSymbol): each member, with
// the members of a nested object and the containers of an array as its
// children, and in each top-level member's detail the setting its key selects.
#pragma once

#include "lsp/rpc.hpp"
#include "syntax/tree.hpp"

namespace kestrum::tool::lsp {

// How deep the outline goes, and how many symbols it lists at most, so that
// its answer stays a message a client can read: past either, it lists the
// levels that fit whole, from the top (and of the top level, the first ones).
inline constexpr std::size_t kOutlineDepth = 64;
inline constexpr std::size_t kOutlineSymbols = 10000;

// Returns the DocumentSymbols of `tree`, ranges in `encoding`.
[[nodiscard]] Json documentSymbols(const syntax::Tree& tree, Encoding encoding);

}  // namespace kestrum::tool::lsp
