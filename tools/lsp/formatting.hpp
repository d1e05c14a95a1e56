// Formatting: the layout of kestrum-config format, answered as the edits of
// textDocument/formatting, or of rangeFormatting for those within a range.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "lsp/documents.hpp"
#include "lsp/rpc.hpp"

namespace kestrum::tool::lsp {

// Returns the TextEdits that lay out `document` as kestrum-config format
// does, those within the bytes `range` when one is given; none for a
// document that does not load, whose layout format leaves alone too. The
// editor's tab size is not asked: the file's own indentation is kept.
[[nodiscard]] Json formattingEdits(Document& document, Encoding encoding,
                                   std::optional<std::pair<std::size_t, std::size_t>> range);

}  // namespace kestrum::tool::lsp
