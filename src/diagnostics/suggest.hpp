// Did-you-mean for top-level keys that select no setting: a key that is
// probably a misspelt setting is silently ignored by kestrum, so the tool
// names it and the setting it looks like.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "kestrum/config.hpp"

namespace kestrum::tool {

// A top-level member's key, as the file wrote it, and where it stands.
struct TopLevelKey {
    std::string_view raw;    // the bytes between the quotes, escapes and all
    std::size_t offset = 0;  // offset of the opening quote
};

// Hands `visit` the key of each member of the top-level object of the
// well-formed `document`, in document order; none when the top value is not
// an object.
void forEachTopLevelKey(std::string_view document, const std::function<void(const TopLevelKey&)>& visit);

// Returns the setting that the key `raw` (as written, escapes and all) most
// likely meant, if it is close to one: equal once ASCII case is folded and
// '_', '-', '.' and spaces are dropped, or within two edits (insert, delete,
// substitute, swap of neighbours) once ASCII case is folded. Keys shorter than
// four characters and keys starting with '$' are never close. The caller
// leaves out keys that do select a setting.
std::optional<Setting> likelySetting(std::string_view raw);

}  // namespace kestrum::tool
