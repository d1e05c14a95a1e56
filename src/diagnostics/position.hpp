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
    const std::string_view before = document.substr(0, offset);
    const std::size_t lineStart = before.rfind('\n');
    const auto lines = std::size_t(std::count(before.begin(), before.end(), '\n'));
    return {lines + 1, lineStart == std::string_view::npos ? offset + 1 : offset - lineStart};
}

// Returns "line L, column C" for `offset` in `document`.
inline std::string placeOf(std::string_view document, std::size_t offset)
{
    const Position p = positionOf(document, offset);
    return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
}

}  // namespace kestrum::tool
