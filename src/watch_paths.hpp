// Where to watch for changes to the file that a path names, following each
// symbolic link on the way to the real file.
#pragma once

#include <string>
#include <vector>

namespace kestrum {

// A directory entry whose change can change what a path names: `name` in
// the directory `directory`.
struct WatchPoint {
    std::string directory;
    std::string name;

    bool operator==(const WatchPoint&) const = default;
};

// Returns the entries that decide what `path` names now, walking it from the
// root (a relative path from the working directory): each symbolic link met
// on the way, in whichever directory it lies, then the entry that ends the
// walk (the file itself, or the first element that does not exist or is not
// a directory, whose creation is awaited). Follows at most 40 links.
[[nodiscard]] std::vector<WatchPoint> watchPoints(const std::string& path);

}  // namespace kestrum
