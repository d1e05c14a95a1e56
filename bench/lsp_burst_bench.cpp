// Times kestrum-config lsp as a person types fast into a large document: a
// document of MB megabytes (default 5) is opened, then EDITS changes (default
// 2,000) of one character each are written as fast as the pipe takes them,
// with a completion request after the first quarter. Printed for each of
// three rounds: the time from the last change written to the diagnostics of
// the last version arriving, the time from the completion written to its
// answer, how many versions were published, and the whole burst.
//
// usage: lsp_burst_bench KESTRUM_CONFIG [MB] [EDITS]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lsp/framing.hpp"
#include "lsp/rpc.hpp"

namespace {

using namespace kestrum::tool::lsp;
using Clock = std::chrono::steady_clock;

double millis(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The server's messages as they arrive, each with its time.
class Arrivals {
public:
    void add(Json message)
    {
        const std::lock_guard lock(mutex_);
        messages_.push_back({std::move(message), Clock::now()});
        changed_.notify_all();
    }
    // Waits for the first message after `from` that `match` takes and returns its time.
    template <class Match>
    Clock::time_point await(std::size_t from, Match match)
    {
        std::unique_lock lock(mutex_);
        for (std::size_t i = from;; ++i) {
            changed_.wait(lock, [&] { return messages_.size() > i; });
            if (match(messages_[i].first)) return messages_[i].second;
        }
    }
    std::size_t size()
    {
        const std::lock_guard lock(mutex_);
        return messages_.size();
    }
    // Counts the messages from `from` on that `match` takes.
    template <class Match>
    std::size_t count(std::size_t from, Match match)
    {
        const std::lock_guard lock(mutex_);
        return std::size_t(std::count_if(messages_.begin() + std::ptrdiff_t(from), messages_.end(),
                                         [&](const auto& m) { return match(m.first); }));
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<Json, Clock::time_point>> messages_;
};

void writeAll(int descriptor, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            std::perror("write");
            std::exit(1);
        }
        done += std::size_t(n);
    }
}

void send(int descriptor, const Json& message) { writeAll(descriptor, frame(serialize(message))); }

Json request(int id, const char* method, Json params)
{
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

Json notification(const char* method, Json params)
{
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// A document of `bytes` bytes or a little more: members on lines of their own,
// a few of them faults, as a large hand-kept file has.
std::string document(std::size_t bytes)
{
    std::string text = "{\n";
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text += "  \"note_" + std::to_string(i) + "\": \"some words of a note, kept in the file\",";
        if (i % 1000 == 0) text += ",";
        text += "\n";
    }
    return text + "  \"logLevel\": \"info\"\n}\n";
}

void round(const char* tool, const std::string& text, int edits)
{
    int toServer[2];
    int fromServer[2];
    if (::pipe(toServer) != 0 || ::pipe(fromServer) != 0) std::exit(1);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(toServer[0], 0);
        ::dup2(fromServer[1], 1);
        ::close(toServer[1]);
        ::close(fromServer[0]);
        ::execl(tool, tool, "lsp", static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(toServer[0]);
    ::close(fromServer[1]);
    const int out = toServer[1];
    Arrivals arrivals;
    std::thread reader([&] {
        DescriptorSource source(fromServer[0]);
        FrameReader frames(source);
        for (Frame f = frames.next(); f.kind != FrameKind::end; f = frames.next()) {
            if (f.kind == FrameKind::message) arrivals.add(parseBody(f.body));
        }
    });
    const auto isAnswer = [](int id) { return [id](const Json& m) { return m.value("id", -1) == id; }; };
    const auto isVersion = [](int version) {
        return [version](const Json& m) {
            return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"].value("version", -1) == version;
        };
    };
    const auto isPublish = [](const Json& m) { return m.value("method", "") == "textDocument/publishDiagnostics"; };

    send(out, request(1, "initialize", {{"capabilities", Json::object()}}));
    (void)arrivals.await(0, isAnswer(1));
    const std::string uri = "untitled:burst.json";
    const auto opened = Clock::now();
    send(out, notification("textDocument/didOpen",
                           {{"textDocument", {{"uri", uri}, {"languageId", "json"}, {"version", 1}, {"text", text}}}}));
    const auto firstDiagnostics = arrivals.await(0, isVersion(1));

    // Typing in the middle of the document, one character after another.
    const auto middle = std::uint32_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(text.size() / 2), '\n'));
    const std::size_t before = arrivals.size();
    const auto burst = Clock::now();
    Clock::time_point asked;
    for (int i = 0; i < edits; ++i) {
        const Json at = {{"line", middle}, {"character", 4 + i}};
        send(out, notification("textDocument/didChange",
                               {{"textDocument", {{"uri", uri}, {"version", 2 + i}}},
                                {"contentChanges", {{{"range", {{"start", at}, {"end", at}}}, {"text", "x"}}}}}));
        if (i == edits / 4) {
            asked = Clock::now();
            send(out, request(2, "textDocument/completion",
                              {{"textDocument", {{"uri", uri}}}, {"position", {{"line", middle + 1}, {"character", 2}}}}));
        }
    }
    const auto lastEdit = Clock::now();
    const auto finalDiagnostics = arrivals.await(before, isVersion(1 + edits));
    const auto answered = arrivals.await(before, isAnswer(2));
    const std::size_t published = arrivals.count(before, isPublish);
    std::printf("  first diagnostics %.1f ms; burst written in %.1f ms; last change to its diagnostics %.1f ms; "
                "completion answered in %.1f ms; %zu of %d versions published\n",
                millis(opened, firstDiagnostics), millis(burst, lastEdit), millis(lastEdit, finalDiagnostics),
                millis(asked, answered), published, edits);
    std::fflush(stdout);

    send(out, request(3, "shutdown", nullptr));
    (void)arrivals.await(before, isAnswer(3));
    send(out, notification("exit", nullptr));
    ::close(out);
    reader.join();
    ::close(fromServer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: lsp_burst_bench KESTRUM_CONFIG [MB] [EDITS]\n");
        return 2;
    }
    const double megabytes = argc > 2 ? std::atof(argv[2]) : 5.0;
    const int edits = argc > 3 ? std::atoi(argv[3]) : 2000;
    const std::string text = document(std::size_t(megabytes * 1024 * 1024));
    std::printf("kestrum-config lsp: a %.1f MB document, %d changes of one character written at once\n",
                double(text.size()) / (1024 * 1024), edits);
    for (int i = 0; i < 3; ++i) round(argv[1], text, edits);
    return 0;
}
