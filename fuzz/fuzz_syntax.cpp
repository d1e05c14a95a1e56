// Fuzzes the syntax tree: any bytes as a document, and its promises checked:
// the tokens give the input back, none is empty, every node's tokens and
// subtree lie within its parent's, and a document that the reader loads has
// one member in the tree for each member the reader reports.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "kestrum/json_reader.hpp"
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
    require(!tree.nodes.empty() && tree.nodes[0].subtreeEnd == tree.nodes.size());
    for (std::size_t n = 1; n < tree.nodes.size(); ++n) {
        const syntax::Node& node = tree.nodes[n];
        const syntax::Node& parent = tree.nodes[node.parent];
        require(node.parent < n && n < node.subtreeEnd && node.subtreeEnd <= parent.subtreeEnd);
        require(parent.firstToken <= node.firstToken && node.firstToken <= node.endToken);
        require(node.endToken <= tree.tokenCount());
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
