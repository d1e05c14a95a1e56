// Hints for the mistakes people make when they edit JSON by hand, found from
// the bytes around a problem once the reader has reported it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrum/config.hpp"
#include "kestrum/result.hpp"

namespace kestrum::tool {

// Returns a short hint with the likely fix for the syntax error that
// `result` reports at its offset in `document`, or nothing when the bytes
// there show no likely mistake.
std::optional<std::string> syntaxHint(std::string_view document, const ReadResult& result);

// Returns a hint for a top-level value, at `offset` in `document`, that is
// neither an object nor null, when it looks like the settings' object wrapped
// in an array.
std::optional<std::string> topLevelHint(std::string_view document, std::size_t offset);

// Returns a hint for the value of the wrong type that starts at `offset` in
// `document` and was given to `setting`, when the fix is plain (a quoted
// true, a number for a text).
std::optional<std::string> typeHint(std::string_view document, std::size_t offset, Setting setting);

}  // namespace kestrum::tool
