// Places in a document as the protocol counts them: 0-based lines and
// columns in the negotiated unit (UTF-16 code units, or UTF-8 bytes), turned
// into byte offsets and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kestrum/diagnostics.hpp"
#include "lsp/gap_text.hpp"

namespace kestrum::tool::lsp {

enum class Encoding : std::uint8_t { utf16, utf8 };

// A protocol position: 0-based line, and column in the negotiated unit.
struct TextPosition {
    std::uint32_t line = 0;
    std::uint32_t character = 0;
};

// Returns the column unit that `encoding` counts in.
[[nodiscard]] constexpr ColumnUnit unitOf(Encoding encoding) noexcept
{
    return encoding == Encoding::utf8 ? ColumnUnit::bytes : ColumnUnit::utf16;
}

// Returns the byte offset of `position` in `text`. A line past the last is the
// end of the text; a column past the end of its line is the line's end; a
// column inside a character is that character's start.
[[nodiscard]] std::size_t offsetAt(std::string_view text, TextPosition position, Encoding encoding) noexcept;

// The starts of a text's lines, kept up to date through edits, so that finding
// a position costs the length of its line rather than the text before it.
class LineIndex {
public:
    LineIndex() = default;
    explicit LineIndex(std::string_view text) { rebuild(text); }

    // Indexes `text` afresh.
    void rebuild(std::string_view text);
    // Updates the index after the bytes [begin, end) of the old text were
    // replaced by `inserted` bytes, making `text`.
    void replaced(GapText& text, std::size_t begin, std::size_t end, std::size_t inserted);
    // Returns the byte offset of `position` in the indexed `text`, as offsetAt does.
    [[nodiscard]] std::size_t offsetAt(GapText& text, TextPosition position, Encoding encoding) const;

private:
    std::vector<std::size_t> starts_{0};
};

// Turns byte offsets of one text into protocol positions. Asked in increasing
// order, all the offsets of a text cost one pass over it; an offset before
// the last one asked starts again from the top.
class PositionMap {
public:
    PositionMap(std::string_view text, Encoding encoding) noexcept : text_(text), encoding_(encoding) {}

    // Returns the position of `offset` (past the end: the end).
    [[nodiscard]] TextPosition at(std::size_t offset) noexcept;

private:
    std::string_view text_;
    Encoding encoding_;
    std::size_t offset_ = 0;     // the last offset asked for
    std::size_t line_ = 0;       // its 0-based line
    std::size_t lineStart_ = 0;  // where that line starts
    std::size_t units_ = 0;      // units from lineStart_ to offset_
};

// Returns the position of each of `offsets` in `text`, in their order, in one
// pass over the text whatever that order is.
[[nodiscard]] std::vector<TextPosition> positionsOf(std::string_view text, std::span<const std::size_t> offsets,
                                                    Encoding encoding);

}  // namespace kestrum::tool::lsp
