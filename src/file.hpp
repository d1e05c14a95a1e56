// Reading a whole file into memory.
#pragma once

#include <string>
#include <string_view>

#include "kestrum/result.hpp"

namespace kestrum {

// Reads the whole file named by `path` (relative to the working directory
// unless absolute) into `bytes`. Any failure to open or read it, a directory
// included, gives an `io` result carrying the errno value; `bytes` is then
// unspecified.
ReadResult readWholeFile(std::string_view path, std::string& bytes);

}  // namespace kestrum
