// Binary search over the token starts, and descents from the document node.
#include "syntax/locate.hpp"

namespace kestrum::syntax {

std::size_t tokenAt(const Tree& tree, std::size_t offset) noexcept
{
    std::size_t low = 0, high = tree.tokenCount();
    if (high == 0) return high;
    // The first token that starts after `offset`, in [low, high].
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (tree.tokenStart(mid) <= offset) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low == 0 ? 0 : low - 1;
}

std::size_t innermostNode(const Tree& tree, std::size_t token) noexcept
{
    // Each step goes down one level among the children of the node reached,
    // so the descent visits each node at most once.
    std::size_t at = 0;
    std::size_t child = 1;
    while (child < tree.node(at).subtreeEnd) {
        const Node node = tree.node(child);
        if (node.firstToken <= token && token < node.endToken) {
            at = child;
            child = child + 1;
        } else {
            child = tree.nextSibling(child);
        }
    }
    return at;
}

std::vector<std::size_t> ancestorsOf(const Tree& tree, std::size_t n)
{
    std::vector<std::size_t> path;
    if (n == 0) return path;
    // As in innermostNode, each node is visited at most once.
    std::size_t child = 1;
    path.push_back(0);
    while (child != n) {
        if (n < tree.nextSibling(child)) {
            path.push_back(child);
            ++child;
        } else {
            child = tree.nextSibling(child);
        }
    }
    return path;
}

}  // namespace kestrum::syntax
