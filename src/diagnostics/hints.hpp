// Hints for the mistakes people make when they edit JSON by hand, found from
// the syntax tree and the bytes around a problem once the reader has reported it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "kestrum/config.hpp"
#include "kestrum/result.hpp"
#include "syntax/tree.hpp"

namespace kestrum::tool {

// Byte ranges [begin, end) of a document, sorted and disjoint.
using ByteRanges = std::span<const std::pair<std::size_t, std::size_t>>;

// Returns a short hint with the likely fix for the syntax error that
// `result` reports at its offset in `document`, or nothing when the bytes
// there show no likely mistake. `tree` is the tree of `document` as written;
// `document` may be a copy of it with the bytes of `masked` set aside
// (blanked, line breaks kept, with a comma or a placeholder value left here
// and there), every offset kept.
std::optional<std::string> syntaxHint(const syntax::Tree& tree, std::string_view document, const ReadResult& result,
                                      ByteRanges masked = {});

// Returns a hint for a top-level value, at `offset` in `document`, that is
// neither an object nor null, when it looks like the settings' object wrapped
// in an array.
std::optional<std::string> topLevelHint(std::string_view document, std::size_t offset);

// Returns a hint for the value of the wrong type that starts at `offset` in
// `document` and was given to `setting`, when the fix is plain (a quoted
// true, a number for a text).
std::optional<std::string> typeHint(std::string_view document, std::size_t offset, Setting setting);

}  // namespace kestrum::tool
