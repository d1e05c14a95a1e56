// The diagnostics the server publishes for a document: every one the engine
// found, and where the file stands in the search.
#pragma once

#include <span>

#include "kestrum/diagnostics.hpp"
#include "lsp/documents.hpp"
#include "lsp/rpc.hpp"
#include "lsp/standing.hpp"

namespace kestrum::tool::lsp {

// The bytes of a UTF-8 byte-order mark.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The source every diagnostic names.
inline constexpr std::string_view kSource = "kestrum";

// The most diagnostics of the engine's published for one document; past it, one
// more says how many were left out, so that a document full of faults still
// costs the editor a bounded amount.
inline constexpr std::size_t kMaxDiagnostics = 1000;

// Returns `diagnostic` of `document` as a protocol Diagnostic over `range`;
// a place its words name ("line 2, column 7") counts its column in `encoding`.
[[nodiscard]] Json protocolDiagnostic(const Diagnostic& diagnostic, const Json& range, const Document& document,
                                      Encoding encoding);

// Returns `text` with the column of each place it names ("line L, column C",
// outside quotes, C counted in bytes) counted in `encoding`.
[[nodiscard]] std::string placesIn(std::string text, const Document& document, Encoding encoding);

// Returns the protocol Diagnostics of `document`: the engine's, in document
// order and at most kMaxDiagnostics of them (then one that counts the rest),
// then the search candidate's (when `standing` makes it one). A byte-order
// mark that the editor hid comes first, at 1:1.
[[nodiscard]] Json documentDiagnostics(Document& document, Encoding encoding, const Standing* standing);

}  // namespace kestrum::tool::lsp
