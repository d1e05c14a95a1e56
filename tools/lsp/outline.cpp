// Walks the tree's nodes in document order twice: once to count the symbols
// of each level and choose how deep the outline goes, once to make them with
// each one's parent; then nests them from the innermost out.
#include "lsp/outline.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "lsp/hover.hpp"
#include "syntax/members.hpp"

namespace kestrum::tool::lsp {
namespace {

using syntax::Index;
using syntax::NodeKind;
using syntax::ValueShape;

// The protocol's SymbolKinds for the kinds of JSON value.
enum SymbolKind { kString = 15, kNumber = 16, kBoolean = 17, kArray = 18, kObject = 19, kKey = 20, kNull = 21 };

constexpr Index kNoEntry = ~Index(0);

int kindOf(ValueShape shape)
{
    switch (shape) {
    case ValueShape::none: return kKey;
    case ValueShape::number: return kNumber;
    case ValueShape::trueValue:
    case ValueShape::falseValue: return kBoolean;
    case ValueShape::null: return kNull;
    case ValueShape::object: return kObject;
    case ValueShape::array: return kArray;
    default: return kString;
    }
}

// Tells whether node `n`, a child of `parent`, is a symbol: a member, or an
// object or array that is an element of an array.
bool isSymbol(const syntax::Tree& tree, std::size_t n, std::size_t parent)
{
    const NodeKind kind = tree.nodeKind(n);
    if (kind == NodeKind::member) return true;
    return (kind == NodeKind::object || kind == NodeKind::array) && tree.nodeKind(parent) == NodeKind::array;
}

// Returns the parent of node `n`, visited in document order after its
// ancestors, which `open` holds: the nodes whose subtrees were entered.
std::size_t parentIn(const syntax::Tree& tree, std::vector<Index>& open, std::size_t n)
{
    while (tree.nextSibling(open.back()) <= n) open.pop_back();
    const std::size_t parent = open.back();
    open.push_back(Index(n));
    return parent;
}

// Returns how many levels of symbols the outline lists: the most, up to
// kOutlineDepth, whose symbols number kOutlineSymbols or fewer (at least one).
std::size_t levelsListed(const syntax::Tree& tree)
{
    std::array<std::size_t, kOutlineDepth + 1> perLevel{};
    std::vector<Index> level(tree.nodeCount(), 0);
    std::vector<Index> open{0};
    for (std::size_t n = 1; n < tree.nodeCount(); ++n) {
        const std::size_t parent = parentIn(tree, open, n);
        level[n] = level[parent];
        if (!isSymbol(tree, n, parent)) continue;
        if (++level[n] > kOutlineDepth) {
            n = tree.node(n).subtreeEnd - 1;
            continue;
        }
        ++perLevel[level[n]];
    }
    std::size_t levels = 1;
    std::size_t listed = perLevel[1];
    while (levels < kOutlineDepth && listed + perLevel[levels + 1] <= kOutlineSymbols) {
        listed += perLevel[++levels];
    }
    return levels;
}

// One symbol before it is put into its parent.
struct Entry {
    Index parent = kNoEntry;  // the entry of the enclosing symbol
    std::size_t depth = 1;
    std::size_t offsets = 0;  // where its four offsets start in the list of offsets
    Json symbol;
};

}  // namespace

Json documentSymbols(const syntax::Tree& tree, Encoding encoding)
{
    const std::size_t levels = levelsListed(tree);
    std::vector<Entry> entries;
    std::vector<std::size_t> offsets;
    // For each node: the entry of the symbol it is, or of the nearest one
    // around it; for an array: how many elements it has had so far.
    std::vector<Index> entryOf(tree.nodeCount(), kNoEntry);
    std::vector<Index> elements(tree.nodeCount(), 0);
    const std::optional<std::size_t> top = syntax::topValue(tree);
    std::vector<Index> open{0};
    for (std::size_t n = 1; n < tree.nodeCount() && entries.size() < kOutlineSymbols; ++n) {
        const syntax::Node node = tree.node(n);
        const std::size_t parent = parentIn(tree, open, n);
        entryOf[n] = entryOf[parent];
        std::optional<std::size_t> index;
        if (tree.nodeKind(parent) == NodeKind::array && node.kind != NodeKind::error) index = elements[parent]++;
        if (!isSymbol(tree, n, parent)) continue;
        const std::size_t depth = entryOf[parent] == kNoEntry ? 1 : entries[entryOf[parent]].depth + 1;
        if (depth > levels) {
            n = node.subtreeEnd - 1;
            continue;
        }
        Entry entry;
        entry.parent = entryOf[parent];
        entry.depth = depth;
        entry.offsets = offsets.size();
        std::string name;
        std::size_t selected = node.firstToken;
        int kind = kindOf(syntax::shapeOf(tree, n));
        if (node.kind != NodeKind::member) {
            name = std::to_string(*index);
        } else {
            const std::optional<std::size_t> value = syntax::valueOf(tree, n);
            kind = value ? kindOf(syntax::shapeOf(tree, *value)) : kKey;
            if ((node.flags & syntax::missingKey) != 0) {
                name = "(no key)";
                if (value) selected = tree.node(*value).firstToken;
            } else {
                name = syntax::decodedText(tree.tokenText(node.firstToken));
                // A symbol needs a name: an empty key is shown as written.
                if (name.empty()) name = tree.tokenText(node.firstToken);
            }
            if (top && parent == *top) {
                const std::optional<Setting> setting = (node.flags & syntax::missingKey) != 0
                                                           ? std::nullopt
                                                           : syntax::settingOfKey(tree.tokenText(node.firstToken));
                entry.symbol["detail"] = setting ? "setting " + fieldName(*setting) : "selects no setting";
            }
        }
        entry.symbol["name"] = std::move(name);
        entry.symbol["kind"] = kind;
        entry.symbol["children"] = Json::array();
        offsets.insert(offsets.end(), {tree.nodeBegin(n), tree.nodeEnd(n), tree.tokenStart(selected),
                                       node.endToken > node.firstToken ? tree.tokenEnd(selected) : tree.nodeEnd(n)});
        entryOf[n] = Index(entries.size());
        entries.push_back(std::move(entry));
    }
    const std::vector<TextPosition> at = positionsOf(tree.document, offsets, encoding);
    Json roots = Json::array();
    // In reverse document order each symbol comes after its children, which
    // it has gathered last first.
    for (std::size_t e = entries.size(); e-- > 0;) {
        Entry& entry = entries[e];
        Json& children = entry.symbol["children"];
        std::reverse(children.begin(), children.end());
        const std::size_t o = entry.offsets;
        entry.symbol["range"] = rangeJson(at[o], at[o + 1]);
        entry.symbol["selectionRange"] = rangeJson(at[o + 2], at[o + 3]);
        Json& into = entry.parent == kNoEntry ? roots : entries[entry.parent].symbol["children"];
        into.push_back(std::move(entry.symbol));
    }
    std::reverse(roots.begin(), roots.end());
    return roots;
}

}  // namespace kestrum::tool::lsp
