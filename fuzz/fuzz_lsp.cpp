// Fuzzes kestrum-config's language server. The first byte chooses the
// encoding, how many bytes the stream hands out at a time, and the mode: the
// rest is either the byte stream a client sends after initialize (framing,
// JSON and message handling), or a document that is opened, hovered,
// completed and fixed at places the bytes choose. Every answer must be a
// well-formed JSON-RPC message with ranges in order, and source.fixAll must
// make the bytes that kestrum-config fix makes.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/repair.hpp"
#include "fuzz_support.hpp"
#include "kestrum/json_reader.hpp"
#include "lsp/framing.hpp"
#include "lsp/server.hpp"
#include "utf8.hpp"

namespace {

using namespace kestrum;
using namespace kestrum::tool::lsp;
using fuzz::require;

bool ordered(const Json& range)
{
    const Json& a = range["start"];
    const Json& b = range["end"];
    return a["line"] < b["line"] || (a["line"] == b["line"] && a["character"] <= b["character"]);
}

// Checks one answer of the server and returns it parsed.
Json checked(const std::string& answer)
{
    const Json message = parseBody(answer);
    require(message.is_object() && message.value("jsonrpc", "") == "2.0");
    if (message.contains("id")) {
        require(message.contains("result") != message.contains("error"));
    } else {
        require(message.value("method", "") == "textDocument/publishDiagnostics");
        for (const Json& diagnostic : message["params"]["diagnostics"]) require(ordered(diagnostic["range"]));
    }
    return message;
}

std::vector<Json> send(Server& server, const Json& message)
{
    std::vector<Json> answers;
    for (const std::string& answer : server.handle({FrameKind::message, serialize(message)})) {
        answers.push_back(checked(answer));
    }
    return answers;
}

Json request(int id, const char* method, Json params)
{
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

// Turns positions into offsets, for positions in increasing order: one pass
// over the text for all of them.
class Cursor {
public:
    Cursor(std::string_view text, Encoding encoding) : text_(text), encoding_(encoding) {}

    std::size_t offsetOf(TextPosition position)
    {
        require(position.line > line_ || (position.line == line_ && position.character >= character_));
        for (; line_ < position.line && offset_ < text_.size(); ++offset_) {
            if (text_[offset_] == '\n' || (text_[offset_] == '\r' && (offset_ + 1 == text_.size() || text_[offset_ + 1] != '\n'))) {
                ++line_;
                character_ = 0;
            }
        }
        if (line_ < position.line) return text_.size();
        // On along the line, a character at a time, as offsetAt counts.
        const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
        while (character_ < position.character && offset_ < text_.size() && text_[offset_] != '\n' &&
               text_[offset_] != '\r') {
            std::size_t length = 1;
            std::uint32_t width = 1;
            if (encoding_ == Encoding::utf16) {
                length = std::max<std::size_t>(1, utf8SequenceLength(bytes + offset_, bytes + text_.size()));
                width = length == 4 ? 2 : 1;
            }
            if (character_ + width > position.character) break;
            character_ += width;
            offset_ += length;
        }
        return offset_;
    }

private:
    std::string_view text_;
    Encoding encoding_;
    std::size_t offset_ = 0;
    std::uint32_t line_ = 0;
    std::uint32_t character_ = 0;
};

// Applies `edits`, ordered ranges of the original `text`, as a client does.
std::string applied(const std::string& text, const Json& edits, Encoding encoding)
{
    std::string out;
    std::size_t reached = 0;
    Cursor cursor(text, encoding);
    for (const Json& edit : edits) {
        require(ordered(edit["range"]));
        const std::size_t begin = cursor.offsetOf(*readPosition(edit["range"]["start"]));
        const std::size_t end = cursor.offsetOf(*readPosition(edit["range"]["end"]));
        require(begin >= reached);
        out.append(text, reached, begin - reached);
        out += edit["newText"].get<std::string>();
        reached = end;
    }
    out.append(text, reached);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Encoding encoding = (mode & 1) != 0 ? Encoding::utf8 : Encoding::utf16;
    Server server({});
    Json capabilities = Json::object();
    if (encoding == Encoding::utf8) capabilities = {{"general", {{"positionEncodings", {"utf-8"}}}}};
    require(send(server, request(0, "initialize", {{"capabilities", capabilities}})).size() == 1);

    if ((mode & 2) == 0) {
        TextSource source(rest, 1 + (mode >> 2));
        FrameReader reader(source);
        for (Frame frame = reader.next(); frame.kind != FrameKind::end; frame = reader.next()) {
            for (const std::string& answer : server.handle(frame)) checked(answer);
            if (server.exitStatus()) break;
        }
        return 0;
    }

    // The document as a client holds it: text, so bytes that are not UTF-8
    // arrive as U+FFFD.
    const std::string text = parseBody(serialize(Json(std::string(rest)))).get<std::string>();
    const Json document = {{"uri", "untitled:fuzz"}};
    send(server, {{"jsonrpc", "2.0"},
                  {"method", "textDocument/didOpen"},
                  {"params", {{"textDocument", {{"uri", "untitled:fuzz"}, {"languageId", "json"}, {"version", 1},
                                                {"text", text}}}}}});
    for (std::size_t i = 0; i + 1 < rest.size() && i < 8; i += 2) {
        const Json position = {{"line", std::uint8_t(rest[i]) % 4}, {"character", std::uint8_t(rest[i + 1]) % 64}};
        const Json params = {{"textDocument", document}, {"position", position}};
        for (const char* method : {"textDocument/hover", "textDocument/completion"}) {
            const std::vector<Json> answers = send(server, request(1, method, params));
            require(answers.size() == 1 && answers[0].contains("result"));
        }
    }
    const Json whole = {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 1u << 30}, {"character", 0}}}};
    const std::vector<Json> answers = send(
        server, request(2, "textDocument/codeAction",
                        {{"textDocument", document}, {"range", whole}, {"context", {{"diagnostics", Json::array()}}}}));
    require(answers.size() == 1 && answers[0]["result"].is_array());
    Config scratch;
    const bool loads = decodeConfig(text, scratch).ok();
    bool fixAll = false;
    for (const Json& action : answers[0]["result"]) {
        const Json& edits = action["edit"]["changes"]["untitled:fuzz"];
        for (const Json& edit : edits) require(ordered(edit["range"]));
        if (action["kind"] == "source.fixAll.kestrum") {
            const std::string after = applied(text, edits, encoding);
            fixAll = true;
            require(!loads);
            require(after == tool::repairDocument(text, false).document);
        }
    }
    // Whatever fix would mend, source.fixAll offers to.
    if (!loads && tool::repairDocument(text, false).document != text) require(fixAll);
    return 0;
}
