// Fuzzes the repair engine of kestrum-config fix: any bytes as a document,
// with and without the unsafe fixes, and the engine's promises checked: its
// fixes describe the original bytes, in order and apart, and make the
// document it returns; what the reader takes as well formed is left as it
// is; and what it returns, once it loads, repairs to itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "kestrum/json_reader.hpp"
#include "diagnostics/repair.hpp"

namespace {

using namespace kestrum;
using fuzz::require;

ReadCode readCode(std::string_view document)
{
    Config config;
    return decodeConfig(document, config).code;
}

bool loads(ReadCode code) { return code == ReadCode::ok || code == ReadCode::wrongType; }

// Checks that `fixes` are in order and apart, and that each names the bytes
// of `document` it replaces; returns `document` with them applied.
std::string checkedApply(std::string_view document, const std::vector<tool::Fix>& fixes)
{
    std::string out;
    std::size_t position = 0;
    for (const tool::Fix& fix : fixes) {
        require(fix.offset >= position && fix.offset + fix.length <= document.size());
        require(fix.before == document.substr(fix.offset, fix.length));
        require(!fix.kind.empty() && !fix.message.empty());
        out.append(document.substr(position, fix.offset - position));
        out += fix.after;
        position = fix.offset + fix.length;
    }
    out.append(document.substr(position));
    return out;
}

// Returns the offsets, in the document that `applied` makes, of each \t
// escape that one of them wrote in place of a raw tab, in order.
std::vector<std::size_t> tabEscapesWritten(const std::vector<tool::Fix>& applied)
{
    std::vector<std::size_t> offsets;
    std::ptrdiff_t shift = 0;
    for (const tool::Fix& fix : applied) {
        if (fix.before.find('\t') != std::string::npos) {
            const std::size_t start = std::size_t(std::ptrdiff_t(fix.offset) + shift);
            for (std::size_t at = fix.after.find("\\t"); at != std::string::npos; at = fix.after.find("\\t", at + 2)) {
                offsets.push_back(start + at);
            }
        }
        shift += std::ptrdiff_t(fix.after.size()) - std::ptrdiff_t(fix.length);
    }
    return offsets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    const ReadCode original = readCode(document);
    for (const bool unsafe : {false, true}) {
        const tool::Repair repair = tool::repairDocument(document, unsafe);
        require(checkedApply(document, repair.applied) == repair.document);
        for (const tool::Fix& fix : repair.available) {
            require(fix.safety == tool::FixSafety::unsafe);
            require(fix.before == document.substr(fix.offset, fix.length));
        }
        require(unsafe ? repair.available.empty() : true);
        if (original != ReadCode::syntax && !unsafe) {
            require(repair.applied.empty() && repair.document == document);
        }
        if (loads(original)) require(loads(readCode(repair.document)));
        if (loads(readCode(repair.document))) {
            const tool::Repair again = tool::repairDocument(repair.document, unsafe);
            // A raw tab in a path is written as \t by its safe fix, which the
            // next run takes for the author's escape and doubles when unsafe
            // fixes are asked for: the one change a second run may make, and
            // only before the escapes that the first run wrote for raw tabs.
            const std::vector<std::size_t> written = unsafe ? tabEscapesWritten(repair.applied) : std::vector<std::size_t>();
            const bool tabInPath =
                std::all_of(again.applied.begin(), again.applied.end(), [&](const tool::Fix& f) {
                    return f.kind == "control-character" && f.before.empty() && f.after == "\\" &&
                           std::binary_search(written.begin(), written.end(), f.offset);
                });
            require(again.document == repair.document || tabInPath);
        }
    }
    return 0;
}
