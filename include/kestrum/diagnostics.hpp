// Every fault and warning of a configuration document, each placed exactly and
// with the hint and the edits that mend it, from one forgiving pass over the
// bytes beside the strict reader's verdict. The loader itself never needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/config.hpp"
#include "kestrum/export.hpp"
#include "kestrum/observer.hpp"
#include "kestrum/result.hpp"

namespace kestrum {

enum class Severity : std::uint8_t { error, warning };

// A place in a document: its byte offset and, derived from it, its 1-based
// line and 1-based column in bytes. A line ends at LF, at CRLF or at a bare CR.
struct Position {
    std::size_t offset = 0;
    std::size_t line = 1;
    std::size_t column = 1;
};

// The units a column can be counted in: bytes, Unicode code points (a byte
// that starts no well-formed UTF-8 sequence counts as one), or UTF-16 code
// units (a code point above U+FFFF counts as two).
enum class ColumnUnit : std::uint8_t { bytes, codePoints, utf16 };

// Returns the position of `offset` in `document`; an offset past the end is
// taken as the end. Runs in time linear in the offset.
[[nodiscard]] KESTRUM_API Position positionOf(std::string_view document, std::size_t offset) noexcept;

// Returns the 1-based column of `position` (a position in `document`) counted
// in `unit`.
[[nodiscard]] KESTRUM_API std::size_t columnIn(std::string_view document, const Position& position,
                                               ColumnUnit unit) noexcept;

// Whether applying a fix keeps what the document says (safe) or may change what
// loads (unsafe: applied only on request).
enum class FixSafety : std::uint8_t { safe, unsafe };

// One edit that mends a fault on its own: `length` bytes of the document at
// `offset` replaced by `replacement` (an empty replacement deletes, a zero
// length inserts). Offsets are into the document that was diagnosed.
struct Fix {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::string replacement;
    FixSafety safety = FixSafety::safe;
    std::string_view message;  // constant text: what the edit does, e.g. "remove the comment"
};

// One fault or warning. `begin` is where the mistake starts (the '/' of a
// comment, the trailing ',' itself, the '\' of a bad escape) and `end` where
// it ends, one past its last byte.
struct Diagnostic {
    Severity severity = Severity::error;
    std::string_view rule;           // a stable id from rules(), e.g. "trailing-comma"
    Position begin;
    Position end;
    std::optional<Setting> setting;  // the setting concerned, if one is
    std::string key;                 // the member's key as written, when a member is concerned
    std::string message;             // what is wrong
    std::string hint;                // how to mend it; empty when there is no plain advice
    std::vector<Fix> fixes;          // the edits that mend it, made together: one safe edit, or
                                     // unsafe ones; an unsafe edit may cover the bytes of another
                                     // diagnostic's safe edit (a misspelt key in single quotes),
                                     // and then makes that edit too
    bool readerStop = false;         // the strict reader stopped here: this is its verdict's fault
};

// A kind of diagnostic: its id, its severity, what it finds in a line, and the
// longer explanation (what it finds, why it matters, an example and its fix).
struct Rule {
    std::string_view id;
    Severity severity;
    std::string_view summary;
    std::string_view explanation;
};

// Returns every rule, in a fixed order.
[[nodiscard]] KESTRUM_API std::span<const Rule> rules() noexcept;

// Returns the rule called `id`, or null when there is none.
[[nodiscard]] KESTRUM_API const Rule* findRule(std::string_view id) noexcept;

// Every rule, in the order of rules(), for code that switches on a rule
// rather than comparing its id; the ids stay the stable names in reports.
enum class RuleKind : std::uint8_t {
    io,                    // "io"
    syntax,                // "syntax"
    mergeConflict,         // "merge-conflict"
    unclosedString,        // "unclosed-string"
    topLevel,              // "top-level"
    wrongType,             // "wrong-type"
    byteOrderMark,         // "byte-order-mark"
    comment,               // "comment"
    trailingComma,         // "trailing-comma"
    doubledComma,          // "doubled-comma"
    missingComma,          // "missing-comma"
    singleQuotes,          // "single-quotes"
    typographicQuotes,     // "typographic-quotes"
    innerQuote,            // "inner-quote"
    unquotedKey,           // "unquoted-key"
    equalsForColon,        // "equals-for-colon"
    literalCase,           // "literal-case"
    invalidEscape,         // "invalid-escape"
    tabInString,           // "tab-in-string"
    unicodeSpace,          // "unicode-space"
    lookAlikePunctuation,  // "look-alike-punctuation"
    unclosedContainer,     // "unclosed-container"
    unmatchedCloser,       // "unmatched-closer"
    wideEncoding,          // "wide-encoding"
    numberForm,            // "number-form"
    lineContinuation,      // "line-continuation"
    controlInString,       // "control-in-string"
    missingOpener,         // "missing-opener"
    unknownKey,            // "unknown-key"
    invalidUtf8,           // "invalid-utf8"
    duplicateSetting,      // "duplicate-setting"
    controlCharacter,      // "control-character"
};

// Returns the rule of `kind`.
[[nodiscard]] KESTRUM_API const Rule& rule(RuleKind kind) noexcept;

// Returns the kind of the rule called `id` (a Diagnostic's `rule`), or
// nothing when no rule is called that.
[[nodiscard]] KESTRUM_API std::optional<RuleKind> ruleKind(std::string_view id) noexcept;

// What one pass over a document found: the strict reader's verdict, exactly
// as decodeConfig gives it, and every diagnostic in document order.
struct Diagnosis {
    ReadResult verdict;
    std::vector<Diagnostic> diagnostics;
};

// Returns every fault and warning of `document`, in document order.
[[nodiscard]] KESTRUM_API std::vector<Diagnostic> diagnose(std::string_view document);

// Diagnoses `document` and decodes it into `config` exactly as decodeConfig
// does, telling `observer`, if any, what the reader finds.
[[nodiscard]] KESTRUM_API Diagnosis diagnose(std::string_view document, Config& config,
                                             Observer* observer = nullptr);

// A file read and diagnosed: its bytes (empty when it could not be read), the
// verdict (ReadCode::io when it could not be read) and its diagnostics; a read
// failure is one diagnostic of rule "io" at 1:1.
struct FileDiagnosis {
    std::string document;
    ReadResult verdict;
    std::vector<Diagnostic> diagnostics;
};

// Reads the file at `path` as the loader reads a candidate and diagnoses it.
[[nodiscard]] KESTRUM_API FileDiagnosis diagnoseFile(const std::string& path);

}  // namespace kestrum
