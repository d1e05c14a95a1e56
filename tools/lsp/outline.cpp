// Walks the tree's nodes once in document order, keeping each symbol's
// parent, then builds the nested answer from the innermost symbols out.
#include "lsp/outline.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "lsp/hover.hpp"
#include "syntax/members.hpp"

namespace kestrum::tool::lsp {
namespace {

using syntax::NodeKind;
using syntax::ValueShape;

// The protocol's SymbolKinds for the kinds of JSON value.
enum SymbolKind { kString = 15, kNumber = 16, kBoolean = 17, kArray = 18, kObject = 19, kKey = 20, kNull = 21 };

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

// One symbol before it is put into its parent.
struct Entry {
    std::optional<std::size_t> parent;  // the entry of the enclosing symbol
    std::size_t depth = 1;
    std::size_t offsets = 0;            // where its four offsets start in the list of offsets
    Json symbol;
};

}  // namespace

Json documentSymbols(const syntax::Tree& tree, Encoding encoding)
{
    std::vector<Entry> entries;
    std::vector<std::size_t> offsets;
    // For each node: the entry of the symbol it is, or of the nearest one
    // around it; for an array: how many elements it has had so far.
    std::vector<std::optional<std::size_t>> entryOf(tree.nodes.size());
    std::vector<syntax::Index> elements(tree.nodes.size(), 0);
    const std::optional<std::size_t> top = syntax::topValue(tree);
    for (std::size_t n = 1; n < tree.nodes.size(); ++n) {
        const syntax::Node& node = tree.nodes[n];
        const std::size_t parent = node.parent;
        entryOf[n] = entryOf[parent];
        std::optional<std::size_t> index;
        if (tree.nodes[parent].kind == NodeKind::array && node.kind != NodeKind::error) index = elements[parent]++;
        const bool element = index && (node.kind == NodeKind::object || node.kind == NodeKind::array);
        if (node.kind != NodeKind::member && !element) continue;
        const std::size_t depth = entryOf[parent] ? entries[*entryOf[parent]].depth + 1 : 1;
        if (depth > kOutlineDepth) {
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
        if (element) {
            name = std::to_string(*index);
        } else {
            const std::optional<std::size_t> value = syntax::valueOf(tree, n);
            kind = value ? kindOf(syntax::shapeOf(tree, *value)) : kKey;
            if ((node.flags & syntax::missingKey) != 0) {
                name = "(no key)";
                if (value) selected = tree.nodes[*value].firstToken;
            } else {
                name = syntax::decodedText(tree.tokenText(node.firstToken));
                // A symbol needs a name: an empty key is shown as written.
                if (name.empty()) name = tree.tokenText(node.firstToken);
            }
        }
        entry.symbol = {{"name", std::move(name)}, {"kind", kind}, {"children", Json::array()}};
        if (top && parent == *top && node.kind == NodeKind::member) {
            const std::optional<Setting> setting = node.flags & syntax::missingKey
                                                       ? std::nullopt
                                                       : syntax::settingOfKey(tree.tokenText(node.firstToken));
            entry.symbol["detail"] = setting ? "setting " + fieldName(*setting) : "selects no setting";
        }
        offsets.insert(offsets.end(), {tree.nodeBegin(n), tree.nodeEnd(n), tree.tokenStart(selected),
                                       node.endToken > node.firstToken ? tree.tokenEnd(selected) : tree.nodeEnd(n)});
        entryOf[n] = entries.size();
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
        Json& into = entry.parent ? entries[*entry.parent].symbol["children"] : roots;
        into.push_back(std::move(entry.symbol));
    }
    std::reverse(roots.begin(), roots.end());
    return roots;
}

}  // namespace kestrum::tool::lsp
