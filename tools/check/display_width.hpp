// How many terminal columns a character takes, as wcwidth tells it, for the
// caret under a problem: two for the wide characters of East Asian scripts
// and emoji, none for combining marks, one for the rest.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrum::tool {

// Returns the columns that the code point `c` takes on a terminal.
[[nodiscard]] std::size_t columnsOf(char32_t c);

// Returns the code point that starts `bytes` (well-formed UTF-8 of `length`
// bytes, 1 to 4), or U+FFFD when it starts no well-formed sequence.
[[nodiscard]] char32_t codePointOf(std::string_view bytes, std::size_t length);

}  // namespace kestrum::tool
