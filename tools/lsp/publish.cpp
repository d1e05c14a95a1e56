// Turns the engine's diagnostics into the protocol's, ranges counted in the
// negotiated unit.
#include "lsp/publish.hpp"

#include <algorithm>
#include <optional>

#include "utf8.hpp"

namespace kestrum::tool::lsp {
namespace {

// These numbers go onto the wire as they stand: the protocol counts severities from 1, the most
// serious first.
enum ProtocolSeverity { kError = 1, kWarning = 2, kInformation = 3 };

// Returns the diagnostic at 1:1 that says where the file stands.
Json standingDiagnostic(std::string_view text, const Standing& standing, Encoding encoding)
{
    // The range covers the first character of the text, so that an editor has something to
    // underline. The max keeps it at least one byte long even if the sequence length comes back as
    // 0. An empty text has no byte to measure and gets the empty range from 0 to 0.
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

// Returns the engine's diagnostic of a byte-order mark, at 1:1 of a text that
// does not show it: the mark is on disk, and the editor hid it.
const Json& hiddenMarkDiagnostic()
{
    static const Json shown = [] {
        Document marked;
        marked.reset(std::string(kByteOrderMark) + "{}");
        for (const Diagnostic& d : marked.analysis().diagnosis.diagnostics) {
            if (d.rule != "byte-order-mark") continue;
            Json diagnostic = protocolDiagnostic(d, rangeJson({0, 0}, {0, 0}), marked, Encoding::utf8);
            diagnostic["message"] = diagnostic["message"].get<std::string>() +
                                    "\n(the editor does not show the mark, but it is in the file on disk)";
            return diagnostic;
        }
        return Json(nullptr);
    }();
    return shown;
}

}  // namespace

std::string placesIn(std::string text, const Document& document, Encoding encoding)
{
    constexpr std::string_view kLine = "line ";
    constexpr std::string_view kColumn = ", column ";
    if (encoding == Encoding::utf8 || text.find(kColumn) == std::string::npos) return text;
    const auto number = [&](std::size_t& at) -> std::optional<std::size_t> {
        std::size_t value = 0;
        const std::size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - from < 9) {
            value = value * 10 + std::size_t(text[at++] - '0');
        }
        return at == from ? std::nullopt : std::optional(value);
    };
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '"') quoted = !quoted;
        if (quoted || text.compare(i, kLine.size(), kLine) != 0) {
            out += text[i++];
            continue;
        }
        std::size_t at = i + kLine.size();
        const std::optional<std::size_t> line = number(at);
        if (!line || *line == 0 || text.compare(at, kColumn.size(), kColumn) != 0) {
            out += text[i++];
            continue;
        }
        at += kColumn.size();
        const std::optional<std::size_t> column = number(at);
        const std::size_t lineStart = document.offsetOf({std::uint32_t(*line - 1), 0}, encoding);
        if (!column || *column == 0 || lineStart + *column - 1 > document.text().size()) {
            out += text[i++];
            continue;
        }
        const Position place{lineStart + *column - 1, *line, *column};
        out += "line " + std::to_string(*line) + ", column " +
               std::to_string(columnIn(document.text(), place, unitOf(encoding)));
        i = at;
    }
    return out;
}

Json protocolDiagnostic(const Diagnostic& diagnostic, const Json& range, const Document& document, Encoding encoding)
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
            {"message", placesIn(std::move(message), document, encoding)}};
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
    if (const Json& mark = hiddenMarkDiagnostic(); document.hiddenMark && !mark.is_null()) list.push_back(mark);
    for (std::size_t i = 0; i < shown; ++i) {
        list.push_back(protocolDiagnostic(found[i], rangeJson(at[2 * i], at[2 * i + 1]), document, encoding));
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
