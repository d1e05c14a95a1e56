// Fuzzes the repair engine of kestrum-config fix: any bytes as a document,
// with and without the unsafe fixes, and the engine's promises checked: its
// fixes describe the original bytes, in order and apart, and make the
// document it returns; what the reader takes as well formed is left as it
// is; and what it returns, once it loads, repairs to itself.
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
            // One run settles the document, unsafe fixes and all.
            require(tool::repairDocument(repair.document, unsafe).document == repair.document);
        }
    }
    return 0;
}
