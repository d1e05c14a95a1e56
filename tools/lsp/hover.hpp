// Hover: on a key, the setting it selects, its type, the value it loads and
// whether a later member overrides it, or the setting an unknown key probably
// means; on the top-level '{', where the file stands in the search.
#pragma once

#include "lsp/documents.hpp"
#include "lsp/rpc.hpp"
#include "lsp/standing.hpp"

namespace kestrum::tool::lsp {

// Returns the Hover for the byte at `offset` of `document`, or null when
// there is nothing to say there. `markdown` chooses the markup.
[[nodiscard]] Json hoverAt(Document& document, std::size_t offset, Encoding encoding, const Standing* standing,
                           bool markdown);

}  // namespace kestrum::tool::lsp
