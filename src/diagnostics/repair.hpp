// The repair engine behind `kestrum-config fix` and the "fixable" notes of
// `check`: finds the hand-editing mistakes it knows in a configuration
// document and mends each with the smallest edit, in one linear pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/observer.hpp"
#include "syntax/tree.hpp"

namespace kestrum::tool {

// Whether a fix keeps what the document says (safe) or changes what loads
// (unsafe: applied only when asked for).
enum class FixSafety : std::uint8_t { safe, unsafe };

// One edit that mends one mistake: `length` bytes of the original document at
// `offset` are replaced by `after` (an empty `after` deletes, a zero `length`
// inserts).
struct Fix {
    std::string_view kind;     // constant, stable id: "byte-order-mark", "comment", "trailing-comma",
                               // "doubled-comma", "missing-comma", "single-quotes", "unquoted-key",
                               // "typographic-quotes", "equals-for-colon", "literal-case",
                               // "invalid-escape", "tab-in-string", "unicode-space",
                               // "unclosed-container", "unmatched-closer", "look-alike-punctuation",
                               // "near-miss-key", "quoted-boolean", "unquoted-number",
                               // "legacy-encoding", "number-form", "line-continuation",
                               // "control-in-string", "missing-opener", "control-character",
                               // "inner-quote"
    FixSafety safety = FixSafety::safe;
    std::size_t offset = 0;    // byte offset in the original document
    std::size_t length = 0;    // bytes of the original replaced
    std::size_t line = 1;      // 1-based line of `offset` (for reports only)
    std::size_t column = 1;    // 1-based byte column of `offset` (for reports only)
    std::string before;        // the original bytes replaced (== document.substr(offset, length))
    std::string after;         // the bytes put in their place
    std::string_view message;  // constant text: what the fix does, e.g. "remove the comment"
    std::size_t opener = SIZE_MAX;  // of an "unclosed-container" fix: the offset of the innermost
                                    // container it closes
    std::size_t openerLine = 0;     // and the 1-based line of that offset (for reports only)
};

struct Repair {
    std::string document;        // the repaired bytes; equal to the input when nothing was applied
    std::vector<Fix> applied;    // the fixes made, in document order, never overlapping
    std::vector<Fix> available;  // unsafe fixes found but not applied (only when unsafe == false); one
                                 // that meets a safe fix of `applied` (a misspelt key in single
                                 // quotes) covers that fix's bytes too, and replaces both
    std::string_view refusal;    // constant text: why a fault that remains has no fix, when known
};

// Repairs every mistake it recognises in one linear pass; unsafe fixes only
// when `unsafe`. A document that the reader loads comes out unchanged by the
// safe fixes, and a repaired document repairs to itself.
[[nodiscard]] Repair repairDocument(std::string_view document, bool unsafe);

// Repairs the document whose tokens `tokens` holds, as repairDocument(tokens.document, unsafe)
// does, without reading its bytes into tokens again.
[[nodiscard]] Repair repairDocument(const syntax::Tree& tokens, bool unsafe);

// Returns `document` with `fixes` (in document order, not overlapping) made.
[[nodiscard]] std::string applyFixes(std::string_view document, const std::vector<Fix>& fixes);

// A document's repair both ways.
struct Repairs {
    Repair safe;                   // as repairDocument(document, false) gives it
    std::optional<Repair> unsafe;  // as repairDocument(document, true) gives it, when that is not `safe`
};

// Repairs `document` both ways from one scan of it, for a caller that may
// need either.
[[nodiscard]] Repairs repairBothWays(std::string_view document);
// Does the same for the document whose tokens `tokens` holds.
[[nodiscard]] Repairs repairBothWays(const syntax::Tree& tokens);

// Returns the unsafe fixes of `document`, which the reader loads (and which
// therefore has no safe ones) telling of `members` and of the other
// top-level keys at `otherKeys` (see decodeReportingKeys), as
// repairDocument(document, false) gives them in `available`, without looking
// for safe fixes first or reading the document again.
[[nodiscard]] std::vector<Fix> unsafeFixesOf(std::string_view document, const std::vector<MemberEvent>& members,
                                             const std::vector<std::size_t>& otherKeys);

}  // namespace kestrum::tool
