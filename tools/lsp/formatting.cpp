// Formatting through the library's layout edits, placed in the negotiated unit.
#include "lsp/formatting.hpp"

#include <vector>

#include "syntax/format.hpp"

namespace kestrum::tool::lsp {

Json formattingEdits(Document& document, Encoding encoding, std::optional<std::pair<std::size_t, std::size_t>> range)
{
    Json out = Json::array();
    const ReadCode code = document.analysis().diagnosis.verdict.code;
    if (code != ReadCode::ok && code != ReadCode::wrongType) return out;
    const std::string_view text = document.text();
    std::optional<std::vector<syntax::TextEdit>> edits = syntax::formatEdits(syntax::parse(text));
    if (!edits) return out;
    if (range) edits = syntax::editsWithin(*edits, range->first, range->second);
    std::vector<std::size_t> offsets;
    offsets.reserve(edits->size() * 2);
    for (const syntax::TextEdit& edit : *edits) {
        offsets.push_back(edit.offset);
        offsets.push_back(edit.offset + edit.length);
    }
    const std::vector<TextPosition> positions = positionsOf(text, offsets, encoding);
    for (std::size_t i = 0; i < edits->size(); ++i) {
        out.push_back({{"range", rangeJson(positions[2 * i], positions[2 * i + 1])},
                       {"newText", (*edits)[i].replacement}});
    }
    return out;
}

}  // namespace kestrum::tool::lsp
