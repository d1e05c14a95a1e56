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

// Returns "line L, column C" for `offset` in `document`.
inline std::string placeOf(std::string_view document, std::size_t offset)
{
    const Position p = positionOf(document, offset);
    return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
}

}  // namespace kestrum::tool
