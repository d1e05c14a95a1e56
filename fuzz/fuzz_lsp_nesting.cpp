// Fuzzes the language server with deep and wide messages. The input is a
// recipe: each byte appends a piece (an opening or closing bracket, a member,
// an element, a lone surrogate or a pair, a raw byte) repeated up to tens of
// thousands of times, so that short inputs build messages nested far deeper
// than any stack would take, or wider than any real client sends. The message
// goes out as a request or a notification of a method the first byte picks,
// framed and read in chunks the first byte sizes, between an open document
// and a request after it. The message's request gets one answer at most (none
// when it is not JSON, whose error has no id), and the request after it its
// result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "lsp/framing.hpp"
#include "lsp/server.hpp"

namespace {

using namespace kestrum::tool::lsp;
using kestrum::fuzz::require;

// The longest message built: past it the recipe is cut off.
constexpr std::size_t kMaxBody = std::size_t(4) << 20;

constexpr std::string_view kPieces[] = {
    "[", "{\"a\":", "]", "}", "0,", "\"\\ud800\",", "\"\\ud83d\\ude00\\udc00\",", "{\"textDocument\":{\"uri\":\"untitled:n\"},",
};

constexpr std::string_view kMethods[] = {
    "textDocument/didChange", "textDocument/hover", "textDocument/completion", "textDocument/codeAction",
    "textDocument/didOpen",   "$/cancelRequest",    "initialize",              "kestrum/unknown",
};

std::string params(const std::uint8_t* data, std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i < size && out.size() < kMaxBody; ++i) {
        const std::uint8_t op = data[i] & 7;
        // The upper bits give the count: 1 to 2^15, growing as a power of two.
        const std::size_t count = std::size_t(1) << ((data[i] >> 3) / 2);
        if (op == 7 && data[i] >= 0xF8 && i + 1 < size) {
            out += char(data[++i]);  // a raw byte, for the parser's and the mending's edges
            continue;
        }
        for (std::size_t k = 0; k < count && out.size() < kMaxBody; ++k) out += kPieces[op];
    }
    return out;
}

std::string message(int id, std::string_view method, std::string_view params)
{
    std::string out = "{\"jsonrpc\":\"2.0\",";
    if (id >= 0) out += "\"id\":" + std::to_string(id) + ",";
    return out + "\"method\":\"" + std::string(method) + "\",\"params\":" + std::string(params) + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const bool isRequest = (mode & 1) != 0;
    const std::string_view method = kMethods[(mode >> 1) & 7];
    const std::string stream =
        frame(message(0, "initialize", "{\"capabilities\":{}}")) +
        frame(message(-1, "textDocument/didOpen",
                      R"({"textDocument":{"uri":"untitled:n","languageId":"json","version":1,"text":"{,}"}})")) +
        frame(message(isRequest ? 1 : -1, method, params(data + 1, size - 1))) +
        frame(message(2, "textDocument/hover", R"({"textDocument":{"uri":"untitled:n"},"position":{"line":0,"character":0}})"));

    Server server({});
    TextSource source(stream, std::size_t(1) << (mode >> 4));
    FrameReader reader(source);
    std::vector<Frame> frames;
    for (Frame f = reader.next(); f.kind != FrameKind::end; f = reader.next()) frames.push_back(std::move(f));
    // As one batch, and as the loop would take them once they arrived.
    std::vector<std::string> answers = server.answer(frames);
    for (std::string& published : server.publishPending()) answers.push_back(std::move(published));

    int answersToOne = 0;
    bool answeredTwo = false;
    for (const std::string& text : answers) {
        const Json answer = parseBody(text);
        require(answer.is_object() && answer.value("jsonrpc", "") == "2.0");
        if (!answer.contains("id")) continue;
        if (answer["id"] == 1) ++answersToOne;
        if (answer["id"] == 2) {
            // Only a cancellation spelt out byte by byte may keep it from its result.
            require(!answeredTwo && (answer.contains("result") || method == "$/cancelRequest"));
            answeredTwo = true;
        }
    }
    // A request is answered once: by its result, an error, or (not JSON at
    // all) an error without an id.
    require(answersToOne <= (isRequest ? 1 : 0));
    require(answeredTwo);
    return 0;
}
