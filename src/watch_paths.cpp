// Walks a path element by element as the kernel resolves it, noting each
// symbolic link and where the walk ends.
#include "watch_paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>

#include "kestrum/path.hpp"

namespace kestrum {
namespace {

constexpr int kMaxLinks = 40;

// Returns the target of the symbolic link at `path`, or nothing when it cannot be read.
std::optional<std::string> linkTarget(const std::string& path)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || std::size_t(n) >= target.size()) return std::nullopt;
    target.resize(std::size_t(n));
    return target;
}

// Returns `path` made absolute against the working directory, and cleaned.
std::string absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/') return cleanPath(path);
    std::string cwd(PATH_MAX, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return cleanPath("/" + path);
    cwd.resize(cwd.find('\0'));
    return joinPath({cwd, path});
}

// Splits a clean absolute path into its elements.
std::vector<std::string> elementsOf(const std::string& path)
{
    std::vector<std::string> elements;
    std::size_t start = 1;
    while (start < path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        elements.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return elements;
}

}  // namespace

std::vector<WatchPoint> watchPoints(const std::string& path)
{
    std::vector<WatchPoint> points;
    std::string walking = absolute(path);
    for (int links = 0; links <= kMaxLinks; ++links) {
        const std::vector<std::string> elements = elementsOf(walking);
        std::string directory = "/";
        std::optional<std::string> next;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const std::string entry = joinPath({directory, elements[i]});
            struct stat st {};
            const bool exists = ::lstat(entry.c_str(), &st) == 0;
            const bool last = i + 1 == elements.size();
            if (exists && S_ISLNK(st.st_mode)) {
                points.push_back({directory, elements[i]});
                const std::optional<std::string> target = linkTarget(entry);
                if (!target) return points;
                // The rest of the path continues from the link's target, which
                // is read relative to the link's own directory.
                std::string rest = target->empty() || (*target)[0] != '/' ? directory + "/" + *target : *target;
                for (std::size_t j = i + 1; j < elements.size(); ++j) rest += "/" + elements[j];
                next = cleanPath(rest);
                break;
            }
            if (!exists || last || !S_ISDIR(st.st_mode)) {
                points.push_back({directory, elements[i]});
                return points;
            }
            directory = entry;
        }
        if (!next) return points;
        walking = std::move(*next);
    }
    return points;
}

}  // namespace kestrum
