// The FILE operands of check and fix: a directory stands for the config.json
// in it, as kestrum looks for its configuration in a directory.
#pragma once

#include <string>

namespace kestrum::tool {

// Returns the file that the operand `path` names: `path` itself, or, when it
// is a directory, the config.json in it ("conf/" and "conf" are both
// "conf/config.json"). "-" (standard input) stays as it is.
[[nodiscard]] std::string operandFile(const std::string& path);

}  // namespace kestrum::tool
