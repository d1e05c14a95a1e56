// Takes the containers from the tree's nodes and the block comments from its
// tokens, and counts their lines in one pass over the text.
#include "lsp/folding.hpp"

#include <algorithm>
#include <vector>

namespace kestrum::tool::lsp {
namespace {

using syntax::TokenKind;

// A fold before its lines are known: the offsets of its first and last lines.
struct Fold {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool comment = false;
    bool keepsLastLine = false;  // a closer that starts its line stays in view
};

}  // namespace

Json foldingRanges(const syntax::Tree& tree, Encoding encoding)
{
    std::vector<Fold> folds;
    for (std::size_t n = 1; n < tree.nodeCount(); ++n) {
        const syntax::Node node = tree.node(n);
        if (node.kind != syntax::NodeKind::object && node.kind != syntax::NodeKind::array) continue;
        Fold fold{tree.nodeBegin(n), tree.nodeEnd(n), false, false};
        if ((node.flags & syntax::missingCloser) == 0) {
            const std::size_t closer = node.endToken - 1;
            fold.end = tree.tokenStart(closer);
            const std::size_t lineStart = tree.document.find_last_of('\n', fold.end == 0 ? 0 : fold.end - 1);
            const std::size_t from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
            fold.keepsLastLine = tree.document.find_first_not_of(" \t\r", from) == fold.end;
        } else if (fold.end > fold.begin) {
            --fold.end;  // its last byte, not the line after it
        }
        folds.push_back(fold);
    }
    for (std::size_t t = 0; t < tree.tokenCount(); ++t) {
        const TokenKind kind = tree.kind(t);
        if (kind != TokenKind::blockComment && kind != TokenKind::unclosedComment) continue;
        folds.push_back({tree.tokenStart(t), tree.tokenEnd(t) - 1, true, false});
    }
    std::stable_sort(folds.begin(), folds.end(), [](const Fold& a, const Fold& b) { return a.begin < b.begin; });
    std::vector<std::size_t> offsets;
    offsets.reserve(folds.size() * 2);
    for (const Fold& fold : folds) offsets.insert(offsets.end(), {fold.begin, fold.end});
    const std::vector<TextPosition> at = positionsOf(tree.document, offsets, encoding);
    Json ranges = Json::array();
    for (std::size_t i = 0; i < folds.size(); ++i) {
        const std::uint32_t first = at[2 * i].line;
        const std::uint32_t last = at[2 * i + 1].line - (folds[i].keepsLastLine ? 1 : 0);
        if (at[2 * i + 1].line <= first || last <= first) continue;
        Json range = {{"startLine", first}, {"endLine", last}};
        if (folds[i].comment) range["kind"] = "comment";
        ranges.push_back(std::move(range));
    }
    return ranges;
}

}  // namespace kestrum::tool::lsp
