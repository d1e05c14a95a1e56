// kestrum-config fix: mends the mistakes that the repair engine recognises
// in each FILE and prints, diffs or writes the result, never keeping a
// document that does not load.
#pragma once

#include <span>
#include <string_view>

namespace kestrum::tool {

// Runs `kestrum-config fix` with the arguments after "fix"; returns the exit
// status: 0 when every FILE loads afterwards (or already did), 1 when one
// does not or --diff shows a change, 2 on a usage error.
[[nodiscard]] int runFix(std::span<const std::string_view> args);

}  // namespace kestrum::tool
