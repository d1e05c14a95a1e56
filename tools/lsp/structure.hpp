// The requests about a document's structure (its outline, folds and
// selection ranges), each answered from the syntax tree of its current text.
#pragma once

#include <optional>
#include <string_view>

#include "lsp/documents.hpp"
#include "lsp/rpc.hpp"

namespace kestrum::tool::lsp {

// Tells whether `method` is one of the structure requests.
[[nodiscard]] bool isStructureRequest(std::string_view method) noexcept;

// Answers the structure request `method`; nothing when its params are not as
// the protocol has them. A document that is not open has an empty answer.
[[nodiscard]] std::optional<Json> structureRequest(std::string_view method, const Json& params, Documents& documents,
                                                   Encoding encoding);

}  // namespace kestrum::tool::lsp
