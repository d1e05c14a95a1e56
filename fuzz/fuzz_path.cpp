// Fuzzes lexical path cleaning: whatever the input, the result is clean.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kestrum/path.hpp"

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

// Checks that `path` is in clean form.
void requireClean(const std::string& path)
{
    require(!path.empty());
    require(kestrum::cleanPath(path) == path);
    if (path == "/" || path == ".") return;
    require(path.back() != '/');
    const bool rooted = path.front() == '/';
    std::size_t start = rooted ? 1 : 0;
    bool ordinarySeen = false;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string_view element(path.data() + start, slash - start);
        require(!element.empty());
        require(element != ".");
        if (element == "..") {
            require(!rooted);
            require(!ordinarySeen);
        } else {
            ordinarySeen = true;
        }
        start = slash + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    requireClean(kestrum::cleanPath(input));

    // Split the input in two at its first byte's value and join the halves.
    if (size > 1) {
        const std::size_t cut = 1 + data[0] % (size - 1);
        const std::string joined = kestrum::joinPath({input.substr(1, cut - 1), input.substr(cut)});
        if (!joined.empty()) requireClean(joined);
    }
    return 0;
}
