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

}  // namespace

std::size_t offsetAt(std::string_view text, TextPosition position, Encoding encoding) noexcept
{
    std::size_t i = 0;
    for (std::uint32_t line = 0; line < position.line; ++line) {
        while (i < text.size() && !endsLine(text, i)) ++i;
        if (i == text.size()) return i;
        // Steps over the terminator, on to the first byte of the next line.
        ++i;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t units = 0;
    while (i < text.size() && text[i] != '\n' && text[i] != '\r') {
        std::size_t length = 1;
        std::size_t width = 1;
        if (encoding == Encoding::utf16) {
            // Advances at least one byte even if the sequence length comes back as 0, so the loop
            // cannot stall.
            length = std::max<std::size_t>(1, utf8SequenceLength(bytes + i, bytes + text.size()));
            // A four-byte UTF-8 sequence is a surrogate pair in UTF-16, hence two units.
            width = length == 4 ? 2 : 1;
        }
        // With a four-byte character at the line start and column 1 asked for, 0 + 2 > 1 stops
        // before it.
        if (units + width > position.character) break;
        units += width;
        i += length;
    }
    return i;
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
