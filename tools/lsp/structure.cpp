// Reads the params of the structure requests and hands the tree to the
// feature that answers each.
#include "lsp/structure.hpp"

#include <vector>

#include "lsp/folding.hpp"
#include "lsp/outline.hpp"
#include "lsp/selection.hpp"
#include "syntax/tree.hpp"

namespace kestrum::tool::lsp {

bool isStructureRequest(std::string_view method) noexcept
{
    return method == "textDocument/documentSymbol" || method == "textDocument/foldingRange" ||
           method == "textDocument/selectionRange";
}

std::optional<Json> structureRequest(std::string_view method, const Json& params, Documents& documents,
                                     Encoding encoding)
{
    const Json* item = objectAt(params, "textDocument");
    const std::optional<std::string> uri = item != nullptr ? stringAt(*item, "uri") : std::nullopt;
    if (!uri) return std::nullopt;
    std::vector<TextPosition> positions;
    if (method == "textDocument/selectionRange") {
        const Json* given = arrayAt(params, "positions");
        if (given == nullptr) return std::nullopt;
        for (const Json& position : *given) {
            const std::optional<TextPosition> at = readPosition(position);
            if (!at) return std::nullopt;
            positions.push_back(*at);
        }
    }
    const Document* document = documents.find(*uri);
    if (document == nullptr) return Json::array();
    const syntax::Tree tree = syntax::parse(document->text());
    if (method == "textDocument/documentSymbol") return documentSymbols(tree, encoding);
    if (method == "textDocument/foldingRange") return foldingRanges(tree, encoding);
    std::vector<std::size_t> offsets;
    offsets.reserve(positions.size());
    for (const TextPosition& at : positions) offsets.push_back(offsetAt(document->text(), at, encoding));
    return selectionRanges(tree, offsets, encoding);
}

}  // namespace kestrum::tool::lsp
