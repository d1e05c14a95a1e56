// Turns the engine's diagnostics into the protocol's, ranges counted in the
// negotiated unit.
#include "lsp/publish.hpp"

#include <algorithm>

#include "utf8.hpp"

namespace kestrum::tool::lsp {
namespace {

enum ProtocolSeverity { kError = 1, kWarning = 2, kInformation = 3 };

// Returns the diagnostic at 1:1 that says where the file stands.
Json standingDiagnostic(std::string_view text, const Standing& standing, Encoding encoding)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t first =
        text.empty() ? 0 : std::max<std::size_t>(1, utf8SequenceLength(bytes, bytes + text.size()));
    const std::size_t offsets[] = {0, first};
    const std::vector<TextPosition> at = positionsOf(text, offsets, encoding);
    return {{"range", rangeJson(at[0], at[1])},
            {"severity", standing.shadowedBy != 0 ? kWarning : kInformation},
            {"code", standing.shadowedBy != 0 ? "shadowed-candidate" : "search-candidate"},
            {"source", kSource},
            {"message", standing.summary()}};
}

}  // namespace

Json protocolDiagnostic(const Diagnostic& diagnostic, const Json& range)
{
    // The hint follows the message on a line of its own, unless it already
    // opens with the message's words.
    std::string message = diagnostic.message;
    if (diagnostic.hint.starts_with(diagnostic.message)) {
        message = diagnostic.hint;
    } else if (!diagnostic.hint.empty()) {
        message += "\n" + diagnostic.hint;
    }
    return {{"range", range},
            {"severity", diagnostic.severity == Severity::error ? kError : kWarning},
            {"code", std::string(diagnostic.rule)},
            {"source", kSource},
            {"message", std::move(message)}};
}

Json documentDiagnostics(Document& document, Encoding encoding, const Standing* standing)
{
    const std::vector<Diagnostic>& found = document.analysis().diagnosis.diagnostics;
    const std::size_t shown = std::min(found.size(), kMaxDiagnostics);
    std::vector<std::size_t> offsets;
    offsets.reserve(shown * 2 + 2);
    for (std::size_t i = 0; i < shown; ++i) {
        offsets.push_back(found[i].begin.offset);
        offsets.push_back(found[i].end.offset);
    }
    if (shown < found.size()) {
        offsets.push_back(found[shown].begin.offset);
        offsets.push_back(found[shown].end.offset);
    }
    const std::vector<TextPosition> at = positionsOf(document.text(), offsets, encoding);
    Json list = Json::array();
    for (std::size_t i = 0; i < shown; ++i) {
        list.push_back(protocolDiagnostic(found[i], rangeJson(at[2 * i], at[2 * i + 1])));
    }
    if (shown < found.size()) {
        const std::size_t rest = found.size() - shown;
        list.push_back({{"range", rangeJson(at[2 * shown], at[2 * shown + 1])},
                        {"severity", kInformation},
                        {"code", "more-faults"},
                        {"source", kSource},
                        {"message", std::to_string(rest) + " more fault" + (rest == 1 ? "" : "s") +
                                        " from here on are not listed: the editor is shown the first " +
                                        std::to_string(kMaxDiagnostics) + ". kestrum-config check lists them all."}});
    }
    if (standing != nullptr && standing->candidate != 0) {
        list.push_back(standingDiagnostic(document.text(), *standing, encoding));
    }
    return list;
}

}  // namespace kestrum::tool::lsp
