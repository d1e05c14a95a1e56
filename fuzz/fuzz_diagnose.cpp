// Fuzzes the diagnostics engine: any bytes as a document, and its promises
// checked: it decodes as the reader does and names the verdict's fault once;
// every diagnostic lies inside the document, in document order, placed as
// positionOf places it, under a rule of the table; and the safe fixes, made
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

bool samePosition(const Position& a, const Position& b)
{
    return a.offset == b.offset && a.line == b.line && a.column == b.column;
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

    std::size_t stops = 0;
    std::size_t previous = 0;
    for (const Diagnostic& d : diagnosis.diagnostics) {
        require(findRule(d.rule) != nullptr && findRule(d.rule)->severity == d.severity);
        require(!d.message.empty());
        require(d.begin.offset <= d.end.offset && d.end.offset <= document.size());
        require(d.begin.offset >= previous);
        previous = d.begin.offset;
        require(samePosition(d.begin, positionOf(document, d.begin.offset)));
        require(samePosition(d.end, positionOf(document, d.end.offset)));
        require(columnIn(document, d.begin, ColumnUnit::bytes) == d.begin.column);
        require(columnIn(document, d.begin, ColumnUnit::utf16) <= d.begin.column);
        require(columnIn(document, d.begin, ColumnUnit::codePoints) <= columnIn(document, d.begin, ColumnUnit::utf16));
        stops += d.readerStop ? 1 : 0;
    }
    require(stops == (verdict.ok() ? 0 : 1));
    require(withSafeFixes(document, diagnosis.diagnostics) == tool::repairDocument(document, false).document);
    return 0;
}
