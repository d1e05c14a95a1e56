// Lexical joining and cleaning of '/'-separated paths.
#include "kestrum/path.hpp"

namespace kestrum {

// cleanPath reads its input once, element by element, and builds the result in `out`; joinPath and
// directoryOf hand their text to it, so one set of rules decides what a path looks like. Only the
// text counts: no file is looked up, so ".." removes the name before it even where that name is a
// link.
std::string cleanPath(std::string_view path)
{
    if (path.empty()) return ".";
    const bool rooted = path.front() == '/';
    const std::size_t n = path.size();
    std::string out;
    out.reserve(n);
    std::size_t r = 0;
    // Where the part of `out` that ".." may remove begins.
    std::size_t floor = 0;
    if (rooted) {
        out.push_back('/');
        r = floor = 1;
    }
    while (r < n) {
        if (path[r] == '/') {
            ++r;
        } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == '/')) {
            ++r;
        } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == '/')) {
            r += 2;
            if (out.size() > floor) {
                // Drop the last ordinary element together with its separator.
                const std::size_t slash = out.find_last_of('/');
                out.resize(slash == std::string::npos || slash < floor ? floor : slash);
            } else if (!rooted) {
                if (!out.empty()) out.push_back('/');
                out += "..";
                // Moving floor keeps this ".." from being removed by the next: "a/../../b" empties
                // `out`, writes "..", sets floor to 2 and ends as "../b".
                floor = out.size();
            }
        } else {
            if (out.size() != (rooted ? 1 : 0)) out.push_back('/');
            while (r < n && path[r] != '/') out.push_back(path[r++]);
        }
    }
    if (out.empty()) return ".";
    return out;
}

std::string joinPath(std::initializer_list<std::string_view> elements)
{
    std::string joined;
    for (std::string_view element : elements) {
        if (element.empty()) continue;
        if (!joined.empty()) joined.push_back('/');
        joined += element;
    }
    // Cleaning would turn the empty text into ".".
    if (joined.empty()) return joined;
    return cleanPath(joined);
}

std::string directoryOf(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    // Keeping the slash makes "/a" give "/", while a bare name gives an empty view and so ".".
    return cleanPath(slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1));
}

}  // namespace kestrum
