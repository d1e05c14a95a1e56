// Converts between byte offsets and the protocol's line and column, with the
// library's line rule (LF, CRLF or a bare CR ends a line) and its columns.
#include "lsp/text.hpp"

#include <algorithm>

#include "utf8.hpp"

namespace kestrum::tool::lsp {
namespace {

// Returns how many units `encoding` counts from `from` to `to`, both on one
// line of `text`.
std::size_t unitsBetween(std::string_view text, std::size_t from, std::size_t to, Encoding encoding) noexcept
{
    if (encoding == Encoding::utf8) return to - from;
    const std::size_t length = to - from;
    // Treats the slice as a line of its own with the position just past its last byte. Columns
    // count from 1, hence the subtraction: a two-byte "é" ends at UTF-16 column 2, which is 1
    // unit.
    const Position here{length, 1, length + 1};
    return columnIn(text.substr(from, length), here, unitOf(encoding)) - 1;
}

bool endsLine(std::string_view text, std::size_t i) noexcept
{
    // In a CRLF pair only the LF ends the line, so the pair counts once.
    return text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
}

// Returns the offset of column `character` of the line that starts at `i`; a
// column inside a character is that character's start.
std::size_t offsetInLine(std::string_view text, std::size_t i, std::uint32_t character, Encoding encoding) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t units = 0;
    while (i < text.size() && text[i] != '\n' && text[i] != '\r') {
        const std::size_t length = std::max<std::size_t>(1, utf8SequenceLength(bytes + i, bytes + text.size()));
        const std::size_t width = encoding == Encoding::utf8 ? length : length == 4 ? 2 : 1;
        if (units + width > character) break;
        units += width;
        i += length;
    }
    return i;
}

}  // namespace

std::size_t offsetAt(std::string_view text, TextPosition position, Encoding encoding) noexcept
{
    std::size_t i = 0;
    for (std::uint32_t line = 0; line < position.line; ++line) {
        while (i < text.size() && !endsLine(text, i)) ++i;
        if (i == text.size()) return i;
        ++i;
    }
    return offsetInLine(text, i, position.character, encoding);
}

void LineIndex::rebuild(std::string_view text)
{
    starts_.assign(1, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (endsLine(text, i)) starts_.push_back(i + 1);
    }
}

void LineIndex::replaced(GapText& text, std::size_t begin, std::size_t end, std::size_t inserted)
{
    // Only the line breaks from the byte before the change to the byte after
    // it can have changed: a CR's meaning depends on the byte that follows.
    const auto first = std::lower_bound(starts_.begin() + 1, starts_.end(), std::max<std::size_t>(begin, 1));
    const auto last = std::upper_bound(first, starts_.end(), end + 1);
    const std::ptrdiff_t delta = std::ptrdiff_t(inserted) - std::ptrdiff_t(end - begin);
    for (auto it = last; it != starts_.end(); ++it) *it = std::size_t(std::ptrdiff_t(*it) + delta);
    const std::size_t from = begin == 0 ? 0 : begin - 1;
    const std::size_t stop = std::min(begin + inserted + 1, text.size());
    // One byte more, for what follows a CR at the end of the window.
    const std::string_view window = text.span(from, std::min(stop + 1, text.size()));
    const bool atEnd = stop == text.size();
    std::vector<std::size_t> fresh;
    for (std::size_t i = 0; i < stop - from; ++i) {
        const char c = window[i];
        const bool breaks = c == '\n' || (c == '\r' && (i + 1 == window.size() ? atEnd : window[i + 1] != '\n'));
        if (breaks) fresh.push_back(from + i + 1);
    }
    const auto at = starts_.erase(first, last);
    starts_.insert(at, fresh.begin(), fresh.end());
}

std::size_t LineIndex::offsetAt(GapText& text, TextPosition position, Encoding encoding) const
{
    if (position.line >= starts_.size()) return text.size();
    const std::size_t start = starts_[position.line];
    const std::size_t end = position.line + 1 < starts_.size() ? starts_[position.line + 1] : text.size();
    return start + offsetInLine(text.span(start, end), 0, position.character, encoding);
}

TextPosition PositionMap::at(std::size_t offset) noexcept
{
    offset = std::min(offset, text_.size());
    // The state only moves forward, so an earlier offset clears it and rescans from the start.
    if (offset < offset_) offset_ = line_ = lineStart_ = units_ = 0;
    // Bytes before this point are already counted in units_; a line end moves it on and resets
    // that count.
    std::size_t from = offset_;
    for (std::size_t i = offset_; i < offset; ++i) {
        if (endsLine(text_, i)) {
            ++line_;
            lineStart_ = i + 1;
            from = lineStart_;
            units_ = 0;
        }
    }
    units_ += unitsBetween(text_, from, offset, encoding_);
    offset_ = offset;
    return {std::uint32_t(line_), std::uint32_t(units_)};
}

std::vector<TextPosition> positionsOf(std::string_view text, std::span<const std::size_t> offsets, Encoding encoding)
{
    std::vector<std::size_t> order(offsets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices rather than offsets, so the map never has to go back and each result still
    // lands in its caller's slot: offsets {9, 2} are visited as 1, 0.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
    std::vector<TextPosition> positions(offsets.size());
    PositionMap map(text, encoding);
    for (const std::size_t i : order) positions[i] = map.at(offsets[i]);
    return positions;
}

}  // namespace kestrum::tool::lsp
