// `kestrum-config lsp` in a build made without nlohmann's JSON library, which
// the language server speaks JSON-RPC through: it says so and what to install.
#include <cstdio>

#include "lsp/lsp_command.hpp"

namespace kestrum::tool {

int runLsp(std::span<const std::string_view>)
{
    std::fputs("kestrum-config: this build has no language server: it was built without nlohmann-json3-dev; "
               "install it and build again\n",
               stderr);
    return 2;
}

}  // namespace kestrum::tool
