// Reading a whole file into memory.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "kestrum/result.hpp"

namespace kestrum {

// Reads the whole file named by `path` (relative to the working directory
// unless absolute) into `bytes`. Any failure to open or read it, a directory
// included, gives an `io` result carrying the errno value; `bytes` is then
// unspecified.
ReadResult readWholeFile(std::string_view path, std::string& bytes);

// Reads `fd` to its end into `bytes`, retrying reads that a signal
// interrupted, and stops once more than `limit` bytes are in (the caller
// tells a document too large by its size). Returns 0 or an errno value (EISDIR
// for a directory); on failure `bytes` is unspecified.
[[nodiscard]] int readDescriptor(int fd, std::string& bytes, std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace kestrum
