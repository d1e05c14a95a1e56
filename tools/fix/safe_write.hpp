// Replaces a file's bytes so that, whatever stops the write (a signal, a
// full disk, a failing device), the file holds either its old bytes or its
// new ones, never a mix and never nothing.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace kestrum::tool {

// The error of a replacement refused because the file changed after it was
// read: someone else's edit is not overwritten.
inline constexpr int kFileChanged = -1;

// How a replacement went: `error` is 0, kFileChanged or the errno value of
// the step that failed, `step` a constant text naming it; `replaced` tells
// whether the new bytes are in place (a failure to flush the directory comes
// after that).
struct [[nodiscard]] WriteResult {
    int error = 0;
    std::string_view step;
    bool replaced = false;

    bool ok() const { return error == 0; }
};

// Writes `bytes` to a temporary file created exclusively, under a name no one
// can guess, in the directory of `path` (a regular file, no symbolic link);
// gives it the permission bits of `original` (the file's status when it was
// read) and, when run as root, its owner and group; flushes it, renames it
// over `path` and flushes the directory. Refuses when `path` is no longer
// the file that `original` describes. Signals that end the program by
// default wait until the temporary file is renamed or removed.
WriteResult replaceFile(const std::string& path, const struct stat& original, std::string_view bytes);

}  // namespace kestrum::tool
