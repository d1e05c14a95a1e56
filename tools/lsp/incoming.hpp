// Reads a client's message body as the server takes it: text that JSON
// cannot hold (a lone surrogate escape, a byte that is not UTF-8) becomes
// U+FFFD instead of costing the whole message, and nesting past a bound is
// cut off before anything walks it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lsp/rpc.hpp"

namespace kestrum::tool::lsp {

// The deepest nesting of arrays and objects taken in a message. No message of
// the protocol comes near it; a deeper part is dropped unread.
inline constexpr int kMaxMessageDepth = 64;

struct Incoming {
    Json message;          // discarded when the body is not JSON
    bool tooDeep = false;  // a part nested deeper than kMaxMessageDepth was dropped
};

// Returns `body` with each lone surrogate escape, and each byte of a string
// that is not UTF-8, replaced by U+FFFD; nothing when it has none.
[[nodiscard]] std::optional<std::string> mendText(std::string_view body);

// Parses one message body, mended and with its nesting bounded.
[[nodiscard]] Incoming readMessage(std::string_view body);

}  // namespace kestrum::tool::lsp
