// The language server's state and its answer to each message: the
// lifecycle, the open documents and the requests, one message at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/documents.hpp"
#include "lsp/framing.hpp"
#include "lsp/rpc.hpp"
#include "lsp/standing.hpp"

namespace kestrum::tool::lsp {

class Server {
public:
    // `facts` gives LOCALAPPDATA and the home directory; the program comes
    // from the client's initialisation options.
    explicit Server(SearchFacts facts) : facts_(std::move(facts)) {}

    // Handles one frame and returns the messages to send, in order.
    [[nodiscard]] std::vector<std::string> handle(const Frame& frame);

    // The exit status once the client has sent exit: 0 after a shutdown,
    // 1 without one; nothing while the server runs.
    [[nodiscard]] std::optional<int> exitStatus() const { return exitStatus_; }
    [[nodiscard]] bool shutDown() const { return shutDown_; }
    [[nodiscard]] Encoding encoding() const { return encoding_; }

private:
    void dispatch(const Json& message);
    void request(const Json& id, const std::string& method, const Json& params);
    void notify(const std::string& method, const Json& params);

    Json initialize(const Json& params);
    void didOpen(const Json& params);
    void didChange(const Json& params);
    void didSave(const Json& params);
    void didClose(const Json& params);
    // Returns the document and byte offset that a TextDocumentPositionParams names.
    std::optional<std::pair<Document*, std::size_t>> located(const Json& params);
    std::optional<Json> hover(const Json& params);
    std::optional<Json> completion(const Json& params);
    std::optional<Json> codeAction(const Json& params);

    void publish(const std::string& uri, Document& document);
    std::optional<Standing> standingOf(const std::string& uri);
    void send(const Json& message) { out_.push_back(serialize(message)); }

    SearchFacts facts_;
    Documents documents_;
    Encoding encoding_ = Encoding::utf16;
    bool markdown_ = true;
    bool snippets_ = false;  // the client takes snippets in completion items
    bool initialized_ = false;
    bool shutDown_ = false;
    std::optional<int> exitStatus_;
    std::vector<std::string> out_;
};

}  // namespace kestrum::tool::lsp
