// Code actions: a quick fix for each fix of each diagnostic in a range, and
// one action that makes every safe fix at once, as kestrum-config fix does.
#pragma once

#include <string>
#include <string_view>

#include "lsp/documents.hpp"
#include "lsp/rpc.hpp"

namespace kestrum::tool::lsp {

// The kind of the action that makes every safe fix.
inline constexpr std::string_view kFixAllKind = "source.fixAll.kestrum";

// Returns the code actions of `document` (named `uri`) for the diagnostics
// that meet the bytes from `begin` to `end`, of the kinds that `only` (an
// array of kinds, or null for all) asks for.
[[nodiscard]] Json codeActions(Document& document, const std::string& uri, std::size_t begin, std::size_t end,
                               Encoding encoding, const Json* only);

}  // namespace kestrum::tool::lsp
