// The one table of rules: every kind of diagnostic the engine gives, read by
// check, fix, explain, every report format and the language server.
#include <algorithm>

#include "kestrum/diagnostics.hpp"

namespace kestrum {

namespace {

// Diagnostic rules live in one constant table, handed out whole as a span or searched by id for a
// single entry. Both routes lead to the same static entries, so a pointer from a lookup points
// into the array that the span covers. Nothing is built or changed at run time, so there is no
// order of calls to keep. These two short names keep each table row on one line.
constexpr Severity E = Severity::error;
constexpr Severity W = Severity::warning;

// Explanations say what the rule finds, why it matters, an example and its fix.
constexpr Rule kRuleTable[] = {
    {"io", E, "The file cannot be read.", ""},
    {"syntax", E, "The file is not strict JSON.", ""},
    {"top-level", E, "The top-level value is neither an object nor null.", ""},
    {"wrong-type", E, "A setting has a value of the wrong type.", ""},
    {"byte-order-mark", E, "The file starts with a byte-order mark.", ""},
    {"comment", E, "A comment, which strict JSON does not allow.", ""},
    {"trailing-comma", E, "A comma after the last member or element.", ""},
    {"doubled-comma", E, "Two commas in a row.", ""},
    {"missing-comma", E, "A comma is missing between two members or elements.", ""},
    {"single-quotes", E, "A string in single quotes.", ""},
    {"typographic-quotes", E, "A string in typographic quotes.", ""},
    {"unquoted-key", E, "A key without quotes.", ""},
    {"equals-for-colon", E, "'=' where a ':' belongs between a key and its value.", ""},
    {"literal-case", E, "true, false or null not written in lower case.", ""},
    {"invalid-escape", E, "A backslash that starts no JSON escape.", ""},
    {"tab-in-string", E, "A raw tab inside a string.", ""},
    {"unicode-space", E, "A Unicode space where JSON allows only plain whitespace.", ""},
    {"look-alike-punctuation", E, "A character that looks like JSON punctuation but is not.", ""},
    {"unclosed-container", E, "An object or array that is never closed.", ""},
    {"unmatched-closer", E, "A closing bracket or brace with nothing to close.", ""},
    {"legacy-encoding", E, "The file is not UTF-8 but a legacy encoding.", ""},
    {"number-form", E, "A number written as JSON5 allows and JSON does not (hexadecimal, '+', '.5', '5.').", ""},
    {"line-continuation", E, "A backslash that continues a string on the next line.", ""},
    {"control-in-string", E, "A raw control character inside a string.", ""},
    {"missing-opener", E, "The file lacks the '{' that opens its settings.", ""},
    {"quoted-boolean", E, "webserverSecure holds a quoted boolean.", ""},
    {"unquoted-number", E, "A text setting holds a number.", ""},
    {"near-miss-key", W, "A key that selects no setting is a misspelt setting.", ""},
    {"unknown-key", W, "A key selects no setting but is close to one.", ""},
    {"invalid-utf8", W, "A text holds bytes that are not UTF-8.", ""},
    {"duplicate-setting", W, "Two members select the same setting; the later one wins.", ""},
    {"control-character", W, "An escape puts a control character into a path-like text.", ""},
};

}  // namespace

// The span views the table itself and copies nothing. The array has static storage, so the span
// and references to its entries stay valid until the program ends. Entries come in table order,
// which puts "io" first.
std::span<const Rule> rules() noexcept
{
    return kRuleTable;
}

// The result points into the table, so the caller must not free it, and must test for null before
// reading through it.
const Rule* findRule(std::string_view id) noexcept
{
    // A linear scan that stops at the first equal id, so ids must stay unique: a second entry with
    // the same id would never be found here. The match is exact, case included: "comment" stops at
    // the sixth entry, while "Comment" runs to the end.
    const auto* found = std::find_if(std::begin(kRuleTable), std::end(kRuleTable),
                                     [id](const Rule& rule) { return rule.id == id; });
    // The end position is not an entry, so it becomes null here rather than reaching the caller as
    // a pointer that must not be read.
    return found == std::end(kRuleTable) ? nullptr : found;
}

}  // namespace kestrum
