// Resolves the FILE operands of check and fix.
#include "cli/operands.hpp"

#include <sys/stat.h>

namespace kestrum::tool {

std::string operandFile(const std::string& path)
{
    struct stat st {};
    if (path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return path;
    return path + (path.ends_with('/') ? "" : "/") + "config.json";
}

}  // namespace kestrum::tool
