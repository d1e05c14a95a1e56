// The diagnostics the server publishes for a document: every one the engine
// found, and where the file stands in the search.
#pragma once

#include <span>

#include "kestrum/diagnostics.hpp"
#include "lsp/documents.hpp"
#include "lsp/rpc.hpp"
#include "lsp/standing.hpp"

namespace kestrum::tool::lsp {

// The source every diagnostic names.
inline constexpr std::string_view kSource = "kestrum";

// The most diagnostics of the engine's published for one document; past it, one
// more says how many were left out, so that a document full of faults still
// costs the editor a bounded amount.
inline constexpr std::size_t kMaxDiagnostics = 1000;

// Returns `diagnostic` as a protocol Diagnostic over `range`.
[[nodiscard]] Json protocolDiagnostic(const Diagnostic& diagnostic, const Json& range);

// Returns the protocol Diagnostics of `document`: the engine's, in document
// order and at most kMaxDiagnostics of them (then one that counts the rest),
// then the search candidate's (when `standing` makes it one).
[[nodiscard]] Json documentDiagnostics(Document& document, Encoding encoding, const Standing* standing);

}  // namespace kestrum::tool::lsp
