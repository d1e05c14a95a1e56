// Recognises a document saved in UTF-16 or UTF-32, which a configuration is
// not read in, and turns one that starts with its byte-order mark into UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum::tool {

enum class WideEncoding : std::uint8_t { none, utf16le, utf16be, utf32le, utf32be };

// What the first bytes of a document tell of its encoding.
struct WideStart {
    WideEncoding encoding = WideEncoding::none;
    std::size_t markLength = 0;  // of its byte-order mark; 0 when it has none
};

// Returns the UTF-16 or UTF-32 encoding that `d` starts in: by its
// byte-order mark, or, without one, by the NUL bytes beside its first ASCII
// character; none when it looks like neither.
[[nodiscard]] WideStart wideStartOf(std::string_view d) noexcept;

// Returns the name of `encoding`, such as "UTF-16 (little-endian)".
[[nodiscard]] std::string_view wideEncodingName(WideEncoding encoding) noexcept;

// Returns the advice for a file in `encoding` (not none): how to save it as UTF-8.
[[nodiscard]] std::string_view wideAdvice(WideEncoding encoding) noexcept;

// Returns `d`, a document in `encoding` after a byte-order mark
// `markLength` bytes long, as UTF-8 without the mark; nothing when its bytes
// are no text of that encoding (a length that is no multiple of its unit, a
// surrogate unpaired, a NUL character or one beyond U+10FFFF).
[[nodiscard]] std::optional<std::string> wideToUtf8(std::string_view d, WideStart start);

}  // namespace kestrum::tool
