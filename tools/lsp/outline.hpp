// The outline of a document (textDocument/documentSymbol): each member, with
// the members of a nested object and the containers of an array as its
// children, and in each top-level member's detail the setting its key selects.
#pragma once

#include "lsp/rpc.hpp"
#include "syntax/tree.hpp"

namespace kestrum::tool::lsp {

// How deep the outline goes: members nested deeper are left out of it, so
// that its answer stays a message a client can read.
inline constexpr std::size_t kOutlineDepth = 64;

// Returns the DocumentSymbols of `tree`, ranges in `encoding`.
[[nodiscard]] Json documentSymbols(const syntax::Tree& tree, Encoding encoding);

}  // namespace kestrum::tool::lsp
