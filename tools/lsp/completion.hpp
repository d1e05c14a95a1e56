// Completion: the nine setting keys where a key of the top-level object
// goes, and true or false for the boolean setting's value.
#pragma once

#include "lsp/rpc.hpp"

namespace kestrum::tool::lsp {

// Returns the CompletionItems for the place `offset` of `text`, which need
// not be well formed (it is being typed).
[[nodiscard]] Json completionAt(std::string_view text, std::size_t offset, Encoding encoding);

}  // namespace kestrum::tool::lsp
