// Did-you-mean for top-level keys that select no setting: a key that is
// probably a misspelt setting is silently ignored by kestrum, so the tool
// names it and the setting it looks like.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "kestrum/config.hpp"

namespace kestrum::tool {

// Returns the setting that the key `raw` (as written, escapes and all) most
// likely meant, if it is close to one: equal once ASCII case is folded and
// '_', '-', '.' and spaces are dropped, or within two edits (insert, delete,
// substitute, swap of neighbours) once ASCII case is folded. Keys shorter than
// four characters and keys starting with '$' are never close. The caller
// leaves out keys that do select a setting.
std::optional<Setting> likelySetting(std::string_view raw);

}  // namespace kestrum::tool
