// kestrum-config set, unset, get and format: change, read and lay out a
// configuration file from a script, through the document's syntax tree.
#pragma once

#include <span>
#include <string_view>

namespace kestrum::tool {

// Runs kestrum-config set with `args` (the arguments after "set"); returns
// the exit status.
int runSet(std::span<const std::string_view> args);

// Runs kestrum-config unset.
int runUnset(std::span<const std::string_view> args);

// Runs kestrum-config get.
int runGet(std::span<const std::string_view> args);

// Runs kestrum-config format.
int runFormat(std::span<const std::string_view> args);

}  // namespace kestrum::tool
