// Keeps the gap of a GapText where the edits are, growing it by a share of
// the text when an insertion does not fit, so that insertions cost amortised
// constant time beside the distance the gap moves.
#include "lsp/gap_text.hpp"

#include <algorithm>
#include <cstring>

namespace kestrum::tool::lsp {

void GapText::assign(std::string text)
{
    buffer_ = std::move(text);
    gapStart_ = gapEnd_ = buffer_.size();
}

void GapText::moveGap(std::size_t at)
{
    if (at < gapStart_) {
        const std::size_t n = gapStart_ - at;
        std::memmove(buffer_.data() + gapEnd_ - n, buffer_.data() + at, n);
        gapStart_ -= n;
        gapEnd_ -= n;
    } else if (at > gapStart_) {
        const std::size_t n = at - gapStart_;
        std::memmove(buffer_.data() + gapStart_, buffer_.data() + gapEnd_, n);
        gapStart_ += n;
        gapEnd_ += n;
    }
}

void GapText::replace(std::size_t begin, std::size_t end, std::string_view with)
{
    moveGap(begin);
    gapEnd_ += end - begin;
    if (gapEnd_ - gapStart_ < with.size()) {
        const std::size_t grow = std::max({with.size(), size() / 16, std::size_t(4096)});
        buffer_.insert(gapEnd_, grow, '\0');
        gapEnd_ += grow;
    }
    std::memcpy(buffer_.data() + gapStart_, with.data(), with.size());
    gapStart_ += with.size();
}

std::string_view GapText::span(std::size_t begin, std::size_t end)
{
    if (begin < gapStart_ && gapStart_ < end) moveGap(end);
    const std::size_t at = begin < gapStart_ ? begin : begin + (gapEnd_ - gapStart_);
    return {buffer_.data() + at, end - begin};
}

}  // namespace kestrum::tool::lsp
