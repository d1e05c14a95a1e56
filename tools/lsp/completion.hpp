// Completion: the setting keys not yet set where a key of the top-level
// object goes, each inserted as a whole member with a value placeholder and
// the comma its place needs, and true or false for the boolean setting's value.
#pragma once

#include "lsp/rpc.hpp"

namespace kestrum::tool::lsp {

// Returns the CompletionItems for the place `offset` of `text`, which need
// not be well formed (it is being typed). With `snippets`, the value
// placeholders are snippet tab stops; without, plain values.
[[nodiscard]] Json completionAt(std::string_view text, std::size_t offset, Encoding encoding, bool snippets);

}  // namespace kestrum::tool::lsp
