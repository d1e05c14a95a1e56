// Positions of byte offsets: lines ended by LF, CRLF or a bare CR, and
// columns counted in bytes, code points or UTF-16 code units.
#include "diagnostics/position.hpp"

#include <algorithm>

#include "utf8.hpp"

namespace kestrum {

Position LineCursor::at(std::size_t offset) noexcept
{
    offset = std::min(offset, d_.size());
    for (; position_ < offset; ++position_) {
        const char c = d_[position_];
        // A CR followed by LF ends its line at the LF.
        if (c == '\n' || (c == '\r' && (position_ + 1 == d_.size() || d_[position_ + 1] != '\n'))) {
            ++line_;
            lineStart_ = position_ + 1;
        }
    }
    return {offset, line_, offset - lineStart_ + 1};
}

Position positionOf(std::string_view document, std::size_t offset) noexcept
{
    return LineCursor(document).at(offset);
}

std::size_t columnIn(std::string_view document, const Position& position, ColumnUnit unit) noexcept
{
    const std::size_t offset = std::min(position.offset, document.size());
    const std::size_t lineStart = offset - std::min(offset, position.column - 1);
    if (unit == ColumnUnit::bytes) return offset - lineStart + 1;
    const auto* p = reinterpret_cast<const unsigned char*>(document.data()) + lineStart;
    const auto* const stop = reinterpret_cast<const unsigned char*>(document.data()) + offset;
    const auto* const end = reinterpret_cast<const unsigned char*>(document.data()) + document.size();
    std::size_t column = 1;
    while (p < stop) {
        const std::size_t n = utf8SequenceLength(p, end);
        // A byte that starts no well-formed sequence counts as one character.
        column += unit == ColumnUnit::utf16 && n == 4 ? 2 : 1;
        p += n == 0 ? 1 : n;
    }
    return column;
}

std::size_t CharacterColumns::at(const Position& p) noexcept
{
    std::size_t column;
    if (p.line == last_.line && p.offset >= last_.offset && lastColumn_ != 0) {
        const std::size_t span = p.offset - last_.offset;
        column = lastColumn_ + columnIn(d_.substr(last_.offset), {span, 1, span + 1}, ColumnUnit::codePoints) - 1;
    } else {
        column = columnIn(d_, p, ColumnUnit::codePoints);
    }
    last_ = p;
    lastColumn_ = column;
    return column;
}

std::size_t CharacterColumns::end(const Position& begin, std::size_t column, const Position& end) const noexcept
{
    if (end.line != begin.line) return columnIn(d_, end, ColumnUnit::codePoints);
    const std::size_t span = end.offset - begin.offset;
    return column + columnIn(d_.substr(begin.offset), {span, 1, span + 1}, ColumnUnit::codePoints) - 1;
}

}  // namespace kestrum
