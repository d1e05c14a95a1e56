// Binary search over the token starts, and one descent from the document node.
#include "syntax/locate.hpp"

#include <algorithm>

namespace kestrum::syntax {

std::size_t tokenAt(const Tree& tree, std::size_t offset) noexcept
{
    if (tree.starts.empty()) return tree.tokenCount();
    const auto after = std::upper_bound(tree.starts.begin(), tree.starts.end(), offset);
    return after == tree.starts.begin() ? 0 : std::size_t(after - tree.starts.begin()) - 1;
}

std::size_t innermostNode(const Tree& tree, std::size_t token) noexcept
{
    // Each step goes down one level among the children of the node reached,
    // so the descent visits each node at most once.
    std::size_t at = 0;
    std::size_t child = 1;
    while (child < tree.nodes[at].subtreeEnd) {
        const Node& node = tree.nodes[child];
        if (node.firstToken <= token && token < node.endToken) {
            at = child;
            child = child + 1;
        } else {
            child = tree.nextSibling(child);
        }
    }
    return at;
}

}  // namespace kestrum::syntax
