// Hover: on a key, the setting it selects, its type, the value it holds and
// whether a later member overrides it, or the setting an unknown key probably
// means; on the top-level '{', where the file stands in the search. Read off
// the syntax tree, so that it answers on documents that do not load.
#pragma once

#include <string>

#include "kestrum/config.hpp"
#include "lsp/documents.hpp"
#include "lsp/rpc.hpp"
#include "lsp/standing.hpp"

namespace kestrum::tool::lsp {

// Returns the Hover for the byte at `offset` of `document`, or null when
// there is nothing to say there. `markdown` chooses the markup.
[[nodiscard]] Json hoverAt(Document& document, std::size_t offset, Encoding encoding, const Standing* standing,
                           bool markdown);

// Returns the name of the record's field that holds `setting`: its key with
// a capital first letter.
[[nodiscard]] std::string fieldName(Setting setting);

}  // namespace kestrum::tool::lsp
