// The server loop: frames from standard input to the server, its answers to
// standard output, notes on what it skipped to standard error.
#include "lsp/lsp_command.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "kestrum/search.hpp"
#include "lsp/framing.hpp"
#include "lsp/server.hpp"

namespace kestrum::tool {
namespace {

bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

void note(std::string_view text)
{
    const std::string line = "kestrum-config lsp: " + std::string(text) + "\n";
    (void)writeAll(STDERR_FILENO, line);
}

}  // namespace

int runLsp(std::span<const std::string_view> args)
{
    for (const std::string_view arg : args) {
        if (arg != "--stdio") {
            note("unknown argument '" + std::string(arg) + "': lsp talks on standard input and output\n"
                 "Try 'kestrum-config --help'.");
            return 2;
        }
    }
    // A client that goes away shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    SystemFacts system;
    lsp::Server server({std::nullopt, system.environmentVariable("LOCALAPPDATA"), system.homeDirectory()});
    lsp::DescriptorSource input(STDIN_FILENO);
    lsp::FrameReader reader(input);
    for (;;) {
        const lsp::Frame frame = reader.next();
        if (frame.kind == lsp::FrameKind::end) return server.shutDown() ? 0 : 1;
        if (frame.kind == lsp::FrameKind::badHeader) note("skipped a header without a usable Content-Length");
        for (const std::string& message : server.handle(frame)) {
            if (!writeAll(STDOUT_FILENO, lsp::frame(message))) return 1;
        }
        if (const std::optional<int> status = server.exitStatus()) return *status;
    }
}

}  // namespace kestrum::tool
