// Fuzzes the diagnostics engine: any bytes as a document, and its promises
// checked: it decodes as the reader does and names the verdict's fault once;
// every diagnostic lies inside the document, in document order, at the line
// and column its offset has, under a rule of the table; and the safe fixes, made
// together, give what kestrum-config fix prints.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/repair.hpp"
#include "fuzz_support.hpp"
#include "kestrum/diagnostics.hpp"
#include "kestrum/json_reader.hpp"

namespace {

using namespace kestrum;
using fuzz::require;

// Returns the offset where each line of `document` starts: after LF, after
// CRLF, after a CR that no LF follows.
std::vector<std::size_t> lineStarts(std::string_view document)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < document.size(); ++i) {
        if (document[i] == '\n' || (document[i] == '\r' && (i + 1 == document.size() || document[i + 1] != '\n'))) {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

// Tells whether `p` is the place of its offset in the document whose lines start at `starts`.
bool placedRight(const Position& p, const std::vector<std::size_t>& starts)
{
    const auto line = std::size_t(std::upper_bound(starts.begin(), starts.end(), p.offset) - starts.begin());
    return p.line == line && p.column == p.offset - starts[line - 1] + 1;
}

// Returns `document` with every safe fix of `diagnostics` made, each checked
// to lie inside it and apart from the others.
std::string withSafeFixes(std::string_view document, const std::vector<Diagnostic>& diagnostics)
{
    std::vector<const Fix*> fixes;
    for (const Diagnostic& d : diagnostics) {
        for (const Fix& fix : d.fixes) {
            require(fix.offset <= document.size() && fix.length <= document.size() - fix.offset);
            require(!fix.message.empty());
            if (fix.safety == FixSafety::safe) fixes.push_back(&fix);
        }
    }
    std::stable_sort(fixes.begin(), fixes.end(), [](const Fix* a, const Fix* b) {
        return a->offset < b->offset || (a->offset == b->offset && a->length == 0 && b->length != 0);
    });
    std::string out;
    std::size_t position = 0;
    for (const Fix* fix : fixes) {
        require(fix->offset >= position);
        out.append(document.substr(position, fix->offset - position));
        out += fix->replacement;
        position = fix->offset + fix->length;
    }
    out.append(document.substr(position));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    Config read;
    fuzz::fill(read, "r");
    const ReadResult verdict = decodeConfig(document, read);
    Config diagnosed;
    fuzz::fill(diagnosed, "r");
    const Diagnosis diagnosis = diagnose(document, diagnosed);
    require(diagnosis.verdict.code == verdict.code && diagnosis.verdict.offset == verdict.offset &&
            diagnosis.verdict.message == verdict.message);
    require(fuzz::sameSettings(read, diagnosed));

    const std::vector<std::size_t> starts = lineStarts(document);
    std::size_t stops = 0;
    std::size_t previous = 0;
    // Counting a column in other units walks its line: a few suffice, and
    // many on one long line would make the run quadratic.
    std::size_t columnsCounted = 0;
    for (const Diagnostic& d : diagnosis.diagnostics) {
        require(findRule(d.rule) != nullptr && findRule(d.rule)->severity == d.severity);
        require(!d.message.empty());
        require(d.begin.offset <= d.end.offset && d.end.offset <= document.size());
        require(d.begin.offset >= previous);
        previous = d.begin.offset;
        require(placedRight(d.begin, starts) && placedRight(d.end, starts));
        if (++columnsCounted <= 16) {
            require(columnIn(document, d.begin, ColumnUnit::bytes) == d.begin.column);
            const std::size_t utf16 = columnIn(document, d.begin, ColumnUnit::utf16);
            require(utf16 <= d.begin.column && columnIn(document, d.begin, ColumnUnit::codePoints) <= utf16);
        }
        stops += d.readerStop ? 1 : 0;
    }
    require(stops == (verdict.ok() ? 0 : 1));
    require(withSafeFixes(document, diagnosis.diagnostics) == tool::repairDocument(document, false).document);
    return 0;
}
