// The server loop: frames from standard input to the server, its answers to
// standard output, notes on what it skipped to standard error.
#include "lsp/lsp_command.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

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

// A batch ends after this many frames or bytes, so that it holds a bounded
// amount of memory and a long burst still gets diagnostics now and then.
constexpr std::size_t kBatchFrames = 4096;
constexpr std::size_t kBatchBytes = std::size_t(64) << 20;

// The pause in the client's messages after which the changed documents are
// analysed, and the longest a change waits for one.
using Clock = std::chrono::steady_clock;
constexpr int kPauseMs = 25;
constexpr auto kLongestWait = std::chrono::milliseconds(1000);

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
    const auto sendAll = [](const std::vector<std::string>& messages) {
        for (const std::string& message : messages) {
            if (!writeAll(STDOUT_FILENO, lsp::frame(message))) return false;
        }
        return true;
    };
    std::vector<lsp::Frame> batch;
    std::optional<Clock::time_point> waitingSince;  // when the oldest change not yet published came
    for (;;) {
        // What has arrived is taken as one batch, so that a burst of changes
        // is analysed once and a cancellation reaches the request before it.
        batch.clear();
        std::size_t bytes = 0;
        bool ended = false;
        do {
            lsp::Frame frame = reader.next();
            if (frame.kind == lsp::FrameKind::end) {
                ended = true;
                break;
            }
            if (frame.kind == lsp::FrameKind::badHeader) note("skipped a header without a usable Content-Length");
            bytes += frame.body.size();
            batch.push_back(std::move(frame));
        } while (batch.size() < kBatchFrames && bytes < kBatchBytes && reader.more());
        if (!sendAll(server.answer(batch))) return 1;
        if (const std::optional<int> status = server.exitStatus()) return *status;
        if (ended) {
            if (!sendAll(server.publishPending())) return 1;
            return server.shutDown() ? 0 : 1;
        }
        // While changes keep coming, the analysis waits for a pause, so that
        // requests in a burst are not held up behind it; a burst that never
        // pauses still gets diagnostics now and then.
        if (!server.pending()) {
            waitingSince.reset();
            continue;
        }
        if (!waitingSince) waitingSince = Clock::now();
        if (Clock::now() - *waitingSince < kLongestWait && reader.more(kPauseMs)) continue;
        if (!sendAll(server.publishPending())) return 1;
        waitingSince.reset();
    }
}

}  // namespace kestrum::tool
