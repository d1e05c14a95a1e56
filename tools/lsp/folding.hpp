// Folding ranges (textDocument/foldingRange): each object and array that
// spans lines, closed or not, and each block comment that does.
#pragma once

#include "lsp/rpc.hpp"
#include "syntax/tree.hpp"

namespace kestrum::tool::lsp {

// Returns the FoldingRanges of `tree`, in the order they start; lines only,
// as every client folds whole lines.
[[nodiscard]] Json foldingRanges(const syntax::Tree& tree, Encoding encoding);

}  // namespace kestrum::tool::lsp
