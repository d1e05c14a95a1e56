// Selection ranges (textDocument/selectionRange): from the token at a
// position out through its value, member and containers to the document.
#pragma once

#include <span>

#include "lsp/rpc.hpp"
#include "syntax/tree.hpp"

namespace kestrum::tool::lsp {

// How many ranges one answer nests at most: past it, the ranges between the
// innermost ones and the document's are left out.
inline constexpr std::size_t kSelectionDepth = 128;

// Returns a SelectionRange for each byte offset of `offsets`, in their order.
[[nodiscard]] Json selectionRanges(const syntax::Tree& tree, std::span<const std::size_t> offsets,
                                   Encoding encoding);

}  // namespace kestrum::tool::lsp
