// Fuzzes the syntax tree: any bytes as a document, and its promises checked:
// the tokens give the input back, none is empty, every node's tokens and
// subtree lie within its parent's, a missing closer belongs within its
// container, and a document that the reader loads has
// one member in the tree for each member the reader reports.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "kestrum/json_reader.hpp"
#include "syntax/locate.hpp"
#include "syntax/members.hpp"
#include "syntax/tree.hpp"

namespace {

using namespace kestrum;
using fuzz::require;

// Counts the members that the reader reports.
class Members final : public Observer {
public:
    void member(const MemberEvent& event) override { offsets.push_back(event.keyOffset); }
    std::vector<std::size_t> offsets;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    const syntax::Tree tree = syntax::parse(document);
    std::string printed;
    for (std::size_t i = 0; i < tree.tokenCount(); ++i) {
        require(tree.tokenStart(i) < tree.tokenEnd(i));
        printed += tree.tokenText(i);
    }
    require(printed == document);
    require(tree.nodeCount() > 0 && tree.node(0).subtreeEnd == tree.nodeCount());
    // The nodes whose subtrees hold node n are its ancestors, its parent last.
    std::vector<std::size_t> open{0};
    for (std::size_t n = 1; n < tree.nodeCount(); ++n) {
        while (tree.nextSibling(open.back()) <= n) open.pop_back();
        const syntax::Node node = tree.node(n);
        const syntax::Node parent = tree.node(open.back());
        require(n < node.subtreeEnd && node.subtreeEnd <= parent.subtreeEnd);
        require(parent.firstToken <= node.firstToken && node.firstToken <= node.endToken);
        require(node.endToken <= tree.tokenCount());
        if ((node.flags & syntax::missingCloser) != 0) {
            require(node.endToken > node.firstToken && tree.closerAt(n) >= tree.nodeBegin(n) &&
                    tree.closerAt(n) <= tree.nodeEnd(n));
        }
        open.push_back(n);
    }
    // The descent to the last node finds the ancestors that hold it.
    if (tree.nodeCount() > 1) {
        open.pop_back();
        require(syntax::ancestorsOf(tree, tree.nodeCount() - 1) == open);
    }
    // Where the reader loads the document, the tree holds exactly the members it reads.
    Config config;
    Members read;
    const ReadResult result = decodeConfig(document, config, &read);
    if (result.code == ReadCode::ok || result.code == ReadCode::wrongType) {
        std::vector<std::size_t> selecting;
        for (const syntax::MemberFacts& m : syntax::topLevelMembers(tree)) {
            require(m.keyToken && m.value);
            if (m.setting) selecting.push_back(tree.tokenStart(*m.keyToken));
        }
        require(selecting == read.offsets);
    }
    return 0;
}
