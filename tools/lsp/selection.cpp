// Climbs from the innermost node at each position to the document by the
// nodes' parents, each range strictly larger than the one inside it.
#include "lsp/selection.hpp"

#include <utility>
#include <vector>

#include "syntax/locate.hpp"

namespace kestrum::tool::lsp {
namespace {

using Span = std::pair<std::size_t, std::size_t>;

// Returns the spans around `offset`, innermost first, the document's last.
std::vector<Span> spansAt(const syntax::Tree& tree, std::size_t offset)
{
    std::vector<Span> spans;
    const auto add = [&](Span span) {
        if (spans.empty() || span.first < spans.back().first || span.second > spans.back().second) {
            spans.push_back(span);
        }
    };
    std::size_t token = syntax::tokenAt(tree, offset);
    if (token < tree.tokenCount()) {
        // A cursor just after a word or a text means that one, not the space after it.
        if (syntax::isTrivia(tree.kind(token)) && token > 0 && tree.tokenStart(token) == offset &&
            !syntax::isTrivia(tree.kind(token - 1))) {
            --token;
        }
        add({tree.tokenStart(token), tree.tokenEnd(token)});
        const std::size_t innermost = syntax::innermostNode(tree, token);
        std::vector<std::size_t> around = syntax::ancestorsOf(tree, innermost);
        around.push_back(innermost);
        for (std::size_t i = around.size(); i-- > 1;) {
            const std::size_t n = around[i];
            if (tree.node(n).endToken > tree.node(n).firstToken) add({tree.nodeBegin(n), tree.nodeEnd(n)});
        }
    }
    add({0, tree.document.size()});
    if (spans.size() > kSelectionDepth) {
        spans[kSelectionDepth - 1] = spans.back();
        spans.resize(kSelectionDepth);
    }
    return spans;
}

}  // namespace

Json selectionRanges(const syntax::Tree& tree, std::span<const std::size_t> offsets, Encoding encoding)
{
    std::vector<std::vector<Span>> chains;
    std::vector<std::size_t> all;
    for (const std::size_t offset : offsets) {
        chains.push_back(spansAt(tree, offset));
        for (const Span& span : chains.back()) all.insert(all.end(), {span.first, span.second});
    }
    const std::vector<TextPosition> at = positionsOf(tree.document, all, encoding);
    Json answer = Json::array();
    std::size_t next = 0;
    for (const std::vector<Span>& chain : chains) {
        const std::size_t first = next;
        next += 2 * chain.size();
        Json range = {{"range", rangeJson(at[next - 2], at[next - 1])}};
        for (std::size_t i = next - 2; i > first;) {
            i -= 2;
            range = Json{{"range", rangeJson(at[i], at[i + 1])}, {"parent", std::move(range)}};
        }
        answer.push_back(std::move(range));
    }
    return answer;
}

}  // namespace kestrum::tool::lsp
