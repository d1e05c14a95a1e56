// kestrum-config lsp: the language server on standard input and output.
#pragma once

#include <span>
#include <string_view>

namespace kestrum::tool {

// Runs `kestrum-config lsp` with the arguments after "lsp" (only --stdio,
// which clients add, is taken); returns the exit status: 0 after shutdown
// and exit, 1 when the client left without a shutdown, 2 on a usage error.
[[nodiscard]] int runLsp(std::span<const std::string_view> args);

}  // namespace kestrum::tool
