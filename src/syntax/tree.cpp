// The syntax tree's compact storage: token starts by block, and nodes as
// three indices beside a byte of kind and flags.
#include "syntax/tree.hpp"

namespace kestrum::syntax {

std::size_t Tree::closerAt(std::size_t n) const noexcept
{
    const Span& s = spans_[n];
    const std::size_t last = s.endToken - 1;
    // A comma that ends the container is its own unless its last child holds it.
    std::size_t lastChild = n;
    for (std::size_t c = n + 1; c < s.subtreeEnd; c = nextSibling(c)) lastChild = c;
    const bool ownComma = kinds_[last] == TokenKind::comma && (lastChild == n || spans_[lastChild].endToken <= last);
    return ownComma ? tokenStart(last) : tokenEnd(last);
}

std::size_t Tree::storageBytes() const noexcept
{
    return kinds_.capacity() * sizeof(TokenKind) + offsets_.capacity() * sizeof(std::uint16_t) +
           bases_.capacity() * sizeof(Index) + wide_.capacity() * sizeof(Index) + spans_.capacity() * sizeof(Span) +
           tags_.capacity();
}

void Tree::clearTokens()
{
    kinds_.clear();
    offsets_.clear();
    bases_.clear();
    wide_.clear();
    // Fewer reallocations as the list grows; the spare room goes at fitTokens.
    const std::size_t expected = document.size() / 8 + 16;
    kinds_.reserve(expected);
    offsets_.reserve(expected);
    bases_.reserve(expected / kBlock + 1);
    blockBase_ = 0;
    blockLimit_ = 0;
}

void Tree::addTokenAside(std::size_t start, TokenKind kind)
{
    const std::size_t i = kinds_.size();
    kinds_.push_back(kind);
    const std::size_t block = i / kBlock;
    const std::size_t first = block * kBlock;
    if (i == first) {
        bases_.push_back(Index(start));
        offsets_.push_back(0);
        blockBase_ = start;
        blockLimit_ = start + kWide;
        return;
    }
    if (blockLimit_ != 0) {
        // The block spans 64 KiB or more: its starts so far move aside, whole.
        const std::size_t at = wide_.size();
        wide_.resize(at + kBlock);
        for (std::size_t j = first; j < i; ++j) {
            wide_[at + (j - first)] = bases_[block] + offsets_[j];
            offsets_[j] = kWide;
        }
        bases_[block] = Index(at);
        blockLimit_ = 0;
    }
    wide_[bases_[block] + (i - first)] = Index(start);
    offsets_.push_back(kWide);
}

void Tree::clearNodes(std::size_t expected)
{
    spans_.clear();
    tags_.clear();
    spans_.reserve(expected);
    tags_.reserve(expected);
}

void Tree::fitTokens()
{
    kinds_.shrink_to_fit();
    offsets_.shrink_to_fit();
    bases_.shrink_to_fit();
    wide_.shrink_to_fit();
}

void Tree::fitNodes()
{
    spans_.shrink_to_fit();
    tags_.shrink_to_fit();
}

}  // namespace kestrum::syntax
