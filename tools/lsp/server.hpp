// The language server's state and its answer to each message: the
// lifecycle, the open documents and the requests, one message at a time.
#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/documents.hpp"
#include "lsp/framing.hpp"
#include "lsp/incoming.hpp"
#include "lsp/rpc.hpp"
#include "lsp/standing.hpp"

namespace kestrum::tool::lsp {

class Server {
public:
    // `facts` gives LOCALAPPDATA and the home directory; the program comes
    // from the client's initialisation options.
    explicit Server(SearchFacts facts) : facts_(std::move(facts)) {}

    // Handles one frame and returns the messages to send, in order, the
    // diagnostics it calls for last.
    [[nodiscard]] std::vector<std::string> handle(const Frame& frame);

    // Handles frames that arrived together and returns the answers, in order;
    // a request cancelled by a later frame of the batch is answered as
    // cancelled without being worked on, and frames after exit are dropped.
    // The documents that changed wait for publishPending.
    [[nodiscard]] std::vector<std::string> answer(std::span<const Frame> frames);
    // Returns the diagnostics of each document changed since the last call,
    // for its newest version only.
    [[nodiscard]] std::vector<std::string> publishPending();
    // Tells whether a document waits for publishPending.
    [[nodiscard]] bool pending() const { return !pending_.empty(); }

    // The exit status once the client has sent exit: 0 after a shutdown,
    // 1 without one; nothing while the server runs.
    [[nodiscard]] std::optional<int> exitStatus() const { return exitStatus_; }
    [[nodiscard]] bool shutDown() const { return shutDown_; }
    [[nodiscard]] Encoding encoding() const { return encoding_; }

private:
    void dispatch(const Incoming& incoming);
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
    // Answers formatting, or rangeFormatting when `ranged`.
    std::optional<Json> formatting(const Json& params, bool ranged);
    std::optional<Json> pulledDiagnostics(const Json& params);
    void didChangeConfiguration(const Json& params);
    // Takes the program from `options`; true when it changed.
    bool takeProgram(const Json& options);
    // Marks every open document as changed.
    void changedAll();

    void publish(const std::string& uri, Document& document);
    // Publishes the documents marked as changed.
    void publishChanged();
    // Marks `uri` as changed: its diagnostics go out with the next publishPending.
    void changed(const std::string& uri);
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
    CandidateReads reads_;
    std::set<std::string, std::less<>> pending_;  // documents changed since they were last published
    std::set<Json> cancelled_;                    // ids of requests in this batch that the client cancelled
};

}  // namespace kestrum::tool::lsp
