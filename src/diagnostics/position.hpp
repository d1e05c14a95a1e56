// Lines and columns of byte offsets, for naming places in a report's words. A
// line ends at LF, at CRLF or at a bare CR.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kestrum/diagnostics.hpp"

namespace kestrum {

// Walks a document forward, turning offsets asked for in increasing order
// into positions at the cost of one pass over the document in all.
class LineCursor {
public:
    explicit LineCursor(std::string_view document) noexcept : d_(document) {}

    // Returns the position of `offset` (clamped to the document), which is
    // not before the offset asked for last.
    Position at(std::size_t offset) noexcept;

private:
    std::string_view d_;
    std::size_t position_ = 0;
    std::size_t lineStart_ = 0;
    std::size_t line_ = 1;
};

// Counts columns in code points for positions that come in document order:
// from the last position asked for when it is on the same line, so that many
// findings on one long line cost one pass over it.
class CharacterColumns {
public:
    explicit CharacterColumns(std::string_view document) noexcept : d_(document) {}

    // Returns the column of `p` in code points.
    std::size_t at(const Position& p) noexcept;

    // Returns the column of `end`, which lies at or after `begin` (at column `column`).
    std::size_t end(const Position& begin, std::size_t column, const Position& end) const noexcept;

private:
    std::string_view d_;
    Position last_;
    std::size_t lastColumn_ = 0;
};

}  // namespace kestrum

namespace kestrum::tool {

// A 1-based line and byte column.
struct Position {
    std::size_t line = 1;
    std::size_t column = 1;
};

// Returns the line and column of `offset` in `document`.
inline Position positionOf(std::string_view document, std::size_t offset)
{
    const kestrum::Position p = kestrum::positionOf(document, offset);
    return {p.line, p.column};
}

// Returns "line L, column C" for `offset` in `document`, the column in
// characters (code points), as every place a person reads is counted.
inline std::string placeOf(std::string_view document, std::size_t offset)
{
    const kestrum::Position p = kestrum::positionOf(document, offset);
    return "line " + std::to_string(p.line) + ", column " +
           std::to_string(kestrum::columnIn(document, p, kestrum::ColumnUnit::codePoints));
}

}  // namespace kestrum::tool
