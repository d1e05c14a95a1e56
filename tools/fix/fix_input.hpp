// Reading one FILE for kestrum-config fix: only regular files (through
// symbolic links) and standard input, of a size a configuration can have,
// that hold text.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace kestrum::tool {

// The most bytes fix takes in one document.
inline constexpr std::size_t kMaxFixBytes = std::size_t(32) << 20;

// One FILE as read: its bytes, or why it cannot be fixed.
struct FixInput {
    std::string name;    // as given, or "<stdin>"
    std::string target;  // the file behind every symbolic link; empty for standard input
    struct stat status {};  // of `target` as it was read
    std::string bytes;
    std::string error;  // empty when the bytes are there to fix
};

// Reads `file` ("-" for standard input) whole: a missing, unreadable or
// non-regular file, one larger than kMaxFixBytes, an empty one and one that
// holds a NUL byte (no text document does) come back with `error` set.
FixInput readFixInput(const std::string& file);

}  // namespace kestrum::tool
