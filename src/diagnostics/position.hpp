// Lines and columns of byte offsets, for naming places in a report's words.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrum::tool {

// A 1-based line and byte column.
struct Position {
    std::size_t line = 1;
    std::size_t column = 1;
};

// Returns the line and column of `offset` in `document`.
inline Position positionOf(std::string_view document, std::size_t offset)
{
    offset = std::min(offset, document.size());
    // LF, CRLF and a CR alone each end one line.
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        const char c = document[i];
        if (c == '\n' || (c == '\r' && (i + 1 == document.size() || document[i + 1] != '\n'))) {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, offset - lineStart + 1};
}

// Returns "line L, column C" for `offset` in `document`.
inline std::string placeOf(std::string_view document, std::size_t offset)
{
    const Position p = positionOf(document, offset);
    return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
}

}  // namespace kestrum::tool
