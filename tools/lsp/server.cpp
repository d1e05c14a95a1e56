// Answers each message of the client: lifecycle first, then the documents'
// notifications and the requests on them. Nothing a client sends ends the
// server but exit.
#include "lsp/server.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "lsp/actions.hpp"
#include "lsp/completion.hpp"
#include "lsp/formatting.hpp"
#include "lsp/hover.hpp"
#include "lsp/publish.hpp"
#include "lsp/structure.hpp"

namespace kestrum::tool::lsp {
namespace {

bool contains(const Json* list, std::string_view wanted)
{
    // A null list contains nothing, and items that are not strings are passed over.
    if (list == nullptr) return false;
    for (const Json& item : *list) {
        if (item.is_string() && item.get_ref<const std::string&>() == wanted) return true;
    }
    return false;
}

// Follows `path`, a list of member names, through nested objects.
const Json* nested(const Json& value, std::initializer_list<std::string_view> path)
{
    // The walk stops with null at the first missing name, and member() also gives null when a
    // value on the way is not an object. The value at the end may be of any type, so callers check
    // it.
    const Json* at = &value;
    for (const std::string_view name : path) {
        at = member(*at, name);
        if (at == nullptr) return nullptr;
    }
    return at;
}

// Unsigned values count as integers here too. Null and fractions such as 1.5 are refused.
bool validId(const Json& id) { return id.is_string() || id.is_number_integer(); }

// Reads a protocol Range into its two positions.
std::optional<std::pair<TextPosition, TextPosition>> readRange(const Json& value)
{
    // The order of the two positions is not checked; codeAction handles an end that comes before
    // its start.
    const Json* start = objectAt(value, "start");
    const Json* end = objectAt(value, "end");
    if (start == nullptr || end == nullptr) return std::nullopt;
    const auto begin = readPosition(*start);
    const auto finish = readPosition(*end);
    if (!begin || !finish) return std::nullopt;
    return std::pair{*begin, *finish};
}

// Tells whether the file `uri` names starts with a byte-order mark on disk.
bool markOnDisk(const std::string& uri)
{
    const std::optional<std::string> path = pathOfUri(uri);
    if (!path) return false;
    const int descriptor = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return false;
    char first[3] = {};
    const ssize_t got = ::read(descriptor, first, sizeof first);
    ::close(descriptor);
    return got == 3 && std::string_view(first, 3) == kByteOrderMark;
}

std::optional<std::string> uriOf(const Json& params)
{
    const Json* document = objectAt(params, "textDocument");
    return document == nullptr ? std::nullopt : stringAt(*document, "uri");
}

}  // namespace

std::vector<std::string> Server::handle(const Frame& frame)
{
    std::vector<std::string> out = answer(std::span(&frame, 1));
    for (std::string& message : publishPending()) out.push_back(std::move(message));
    return out;
}

std::vector<std::string> Server::answer(std::span<const Frame> frames)
{
    out_.clear();
    std::vector<Incoming> incoming;
    incoming.reserve(frames.size());
    for (const Frame& frame : frames) {
        incoming.push_back(frame.kind == FrameKind::message ? readMessage(frame.body) : Incoming{});
        const Json& message = incoming.back().message;
        if (stringAt(message, "method") != "$/cancelRequest") continue;
        const Json* params = objectAt(message, "params");
        const Json* id = params != nullptr ? member(*params, "id") : nullptr;
        if (id != nullptr && validId(*id)) cancelled_.insert(*id);
    }
    for (std::size_t i = 0; i < frames.size() && !exitStatus_; ++i) {
        switch (frames[i].kind) {
        case FrameKind::message:
            if (incoming[i].message.is_discarded()) {
                send(errorResponse(nullptr, ErrorCode::parseError, "the message is not JSON"));
            } else {
                dispatch(incoming[i]);
            }
            break;
        case FrameKind::oversized:
            send(errorResponse(nullptr, ErrorCode::invalidRequest, "a message longer than 64 MiB was skipped"));
            break;
        case FrameKind::badHeader:
        case FrameKind::end: break;
        }
    }
    cancelled_.clear();
    return std::move(out_);
}

std::vector<std::string> Server::publishPending()
{
    out_.clear();
    publishChanged();
    return std::move(out_);
}

void Server::publishChanged()
{
    for (const std::string& uri : pending_) {
        if (Document* document = documents_.find(uri)) publish(uri, *document);
    }
    pending_.clear();
}

void Server::changed(const std::string& uri)
{
    pending_.insert(uri);
}

void Server::dispatch(const Incoming& incoming)
{
    const Json& message = incoming.message;
    if (!message.is_object()) {
        send(errorResponse(nullptr, ErrorCode::invalidRequest, "a message must be a JSON object"));
        return;
    }
    const Json* id = member(message, "id");
    const Json* method = member(message, "method");
    if (id != nullptr && !validId(*id)) {
        send(errorResponse(nullptr, ErrorCode::invalidRequest, "an id must be an integer or a string"));
        return;
    }
    if (incoming.tooDeep) {
        // What was dropped may have been anything: a request is refused, a
        // notification or a response is ignored.
        if (id != nullptr && method != nullptr) {
            send(errorResponse(*id, ErrorCode::invalidRequest,
                               "the message nests deeper than " + std::to_string(kMaxMessageDepth) + " levels"));
        }
        return;
    }
    if (stringAt(message, "jsonrpc") != "2.0") {
        send(errorResponse(id != nullptr ? *id : Json(nullptr), ErrorCode::invalidRequest, "jsonrpc must be \"2.0\""));
        return;
    }
    if (method == nullptr) {
        // A response to a request of the server's: it sends none, so there is
        // nothing to match it with.
        if (id != nullptr && (member(message, "result") != nullptr || member(message, "error") != nullptr)) return;
        send(errorResponse(id != nullptr ? *id : Json(nullptr), ErrorCode::invalidRequest, "a request needs a method"));
        return;
    }
    if (!method->is_string()) {
        send(errorResponse(id != nullptr ? *id : Json(nullptr), ErrorCode::invalidRequest,
                           "a method must be a string"));
        return;
    }
    static const Json none;
    const Json* given = member(message, "params");
    const Json& params = given != nullptr ? *given : none;
    const std::string& name = method->get_ref<const std::string&>();
    try {
        if (id != nullptr) {
            request(*id, name, params);
        } else {
            notify(name, params);
        }
    } catch (const std::exception& failure) {
        // What the handlers meet is turned into values; this is what is left
        // (running out of memory on a huge document).
        if (id != nullptr) send(errorResponse(*id, ErrorCode::internalError, failure.what()));
    }
}

void Server::request(const Json& id, const std::string& method, const Json& params)
{
    if (method == "initialize") {
        if (initialized_) {
            send(errorResponse(id, ErrorCode::invalidRequest, "the server is already initialized"));
            return;
        }
        initialized_ = true;
        send(response(id, initialize(params)));
        return;
    }
    if (!initialized_) {
        send(errorResponse(id, ErrorCode::serverNotInitialized, "initialize comes first"));
        return;
    }
    if (shutDown_) {
        send(errorResponse(id, ErrorCode::invalidRequest, "the server is shut down: only exit is left"));
        return;
    }
    if (method != "shutdown" && cancelled_.contains(id)) {
        send(errorResponse(id, ErrorCode::requestCancelled, "the client cancelled " + method));
        return;
    }
    std::optional<Json> result;
    if (method == "shutdown") {
        // What changed before it is still published, ahead of the answer.
        publishChanged();
        shutDown_ = true;
        result = nullptr;
    } else if (method == "textDocument/hover") {
        result = hover(params);
    } else if (method == "textDocument/completion") {
        result = completion(params);
    } else if (method == "textDocument/codeAction") {
        result = codeAction(params);
    } else if (method == "textDocument/diagnostic") {
        result = pulledDiagnostics(params);
    } else if (method == "textDocument/formatting" || method == "textDocument/rangeFormatting") {
        result = formatting(params, method == "textDocument/rangeFormatting");
    } else if (isStructureRequest(method)) {
        result = structureRequest(method, params, documents_, encoding_);
    } else {
        send(errorResponse(id, ErrorCode::methodNotFound, "no method " + method));
        return;
    }
    if (result) {
        send(response(id, std::move(*result)));
    } else {
        send(errorResponse(id, ErrorCode::invalidParams, "the params of " + method + " are not as the protocol has them"));
    }
}

void Server::notify(const std::string& method, const Json& params)
{
    if (method == "exit") {
        exitStatus_ = shutDown_ ? 0 : 1;
        return;
    }
    // Before initialize and after shutdown notifications are dropped, and so
    // are those the server does not know ($/cancelRequest was seen when its
    // batch was read).
    if (!initialized_ || shutDown_) return;
    if (method == "textDocument/didOpen") {
        didOpen(params);
    } else if (method == "textDocument/didChange") {
        didChange(params);
    } else if (method == "textDocument/didSave") {
        didSave(params);
    } else if (method == "textDocument/didClose") {
        didClose(params);
    } else if (method == "workspace/didChangeWatchedFiles") {
        // A candidate of the search may have changed in any way a stat
        // cannot tell (rewritten within one tick of the clock).
        reads_.forget();
        changedAll();
    } else if (method == "workspace/didChangeConfiguration") {
        didChangeConfiguration(params);
    }
}

Json Server::initialize(const Json& params)
{
    const Json* encodings = nested(params, {"capabilities", "general", "positionEncodings"});
    encoding_ = encodings != nullptr && encodings->is_array() && contains(encodings, "utf-8") ? Encoding::utf8
                                                                                            : Encoding::utf16;
    const Json* formats = nested(params, {"capabilities", "textDocument", "hover", "contentFormat"});
    markdown_ = formats == nullptr || !formats->is_array() || contains(formats, "markdown");
    const Json* snippets = nested(params, {"capabilities", "textDocument", "completion", "completionItem", "snippetSupport"});
    snippets_ = snippets != nullptr && snippets->is_boolean() && snippets->get<bool>();
    if (const Json* options = objectAt(params, "initializationOptions")) takeProgram(*options);
    return {{"capabilities",
             {{"positionEncoding", encoding_ == Encoding::utf8 ? "utf-8" : "utf-16"},
              {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
              {"hoverProvider", true},
              // A file's standing in the search depends on the other candidates.
              {"diagnosticProvider", {{"interFileDependencies", true}, {"workspaceDiagnostics", false}}},
              {"completionProvider", {{"triggerCharacters", Json::array({"\""})}}},
              {"documentFormattingProvider", true},
              {"documentRangeFormattingProvider", true},
              {"documentSymbolProvider", true},
              {"foldingRangeProvider", true},
              {"selectionRangeProvider", true},
              {"codeActionProvider",
               {{"codeActionKinds", Json::array({"quickfix", std::string(kFixAllKind)})}}}}},
            {"serverInfo", {{"name", "kestrum-config"}, {"version", KESTRUM_VERSION}}}};
}

bool Server::takeProgram(const Json& options)
{
    const std::optional<std::string> program = stringAt(options, "program");
    if (!program || program->empty() || program == facts_.program) return false;
    facts_.program = *program;
    return true;
}

void Server::didChangeConfiguration(const Json& params)
{
    // The settings come as the editor keeps them: under "kestrum", or bare.
    const Json* settings = objectAt(params, "settings");
    if (settings == nullptr) return;
    const Json* ours = objectAt(*settings, "kestrum");
    if (takeProgram(ours != nullptr ? *ours : *settings)) changedAll();
}

void Server::changedAll()
{
    for (const std::string& uri : documents_.uris()) changed(uri);
}

std::optional<Json> Server::pulledDiagnostics(const Json& params)
{
    const auto uri = uriOf(params);
    if (!uri) return std::nullopt;
    Document* document = documents_.find(*uri);
    if (document == nullptr) return Json{{"kind", "full"}, {"items", Json::array()}};
    const std::optional<Standing> standing = standingOf(*uri);
    return Json{{"kind", "full"}, {"items", documentDiagnostics(*document, encoding_, standing ? &*standing : nullptr)}};
}

void Server::didOpen(const Json& params)
{
    const Json* item = objectAt(params, "textDocument");
    if (item == nullptr) return;
    const auto uri = stringAt(*item, "uri");
    const auto text = stringAt(*item, "text");
    if (!uri || !text) return;
    Document& document = documents_.open(*uri, *text, integerAt(*item, "version").value_or(0));
    document.hiddenMark = !text->starts_with(kByteOrderMark) && markOnDisk(*uri);
    changed(*uri);
}

void Server::didChange(const Json& params)
{
    const auto uri = uriOf(params);
    const Json* changes = arrayAt(params, "contentChanges");
    Document* document = uri ? documents_.find(*uri) : nullptr;
    if (document == nullptr || changes == nullptr) return;
    for (const Json& change : *changes) {
        TextChange edit;
        const auto text = stringAt(change, "text");
        if (!text) continue;
        edit.text = *text;
        if (const Json* range = objectAt(change, "range")) {
            edit.range = readRange(*range);
            if (!edit.range) continue;
        }
        document->apply(edit, encoding_);
    }
    if (const auto version = integerAt(*objectAt(params, "textDocument"), "version")) document->version = *version;
    changed(*uri);
}

void Server::didSave(const Json& params)
{
    const auto uri = uriOf(params);
    Document* document = uri ? documents_.find(*uri) : nullptr;
    if (document == nullptr) return;
    document->hiddenMark = !document->text().starts_with(kByteOrderMark) && markOnDisk(*uri);
    changed(*uri);
}

void Server::didClose(const Json& params)
{
    const auto uri = uriOf(params);
    if (!uri || !documents_.close(*uri)) return;
    pending_.erase(*uri);
    send(notification("textDocument/publishDiagnostics", {{"uri", *uri}, {"diagnostics", Json::array()}}));
}

std::optional<std::pair<Document*, std::size_t>> Server::located(const Json& params)
{
    const auto uri = uriOf(params);
    const Json* position = objectAt(params, "position");
    if (!uri || position == nullptr) return std::nullopt;
    const auto at = readPosition(*position);
    if (!at) return std::nullopt;
    Document* document = documents_.find(*uri);
    return std::pair{document, document == nullptr ? 0 : document->offsetOf(*at, encoding_)};
}

std::optional<Json> Server::hover(const Json& params)
{
    const auto place = located(params);
    if (!place) return std::nullopt;
    auto [document, offset] = *place;
    if (document == nullptr) return Json(nullptr);
    // Only the top-level '{' needs the search's candidates read from disk.
    std::optional<Standing> standing;
    if (document->text().find_first_not_of(" \t\r\n") == offset) standing = standingOf(*uriOf(params));
    return hoverAt(*document, offset, encoding_, standing ? &*standing : nullptr, markdown_);
}

std::optional<Json> Server::completion(const Json& params)
{
    const auto place = located(params);
    if (!place) return std::nullopt;
    auto [document, offset] = *place;
    const Json items = document == nullptr ? Json::array() : completionAt(document->text(), offset, encoding_, snippets_);
    return Json{{"isIncomplete", false}, {"items", items}};
}

std::optional<Json> Server::codeAction(const Json& params)
{
    const auto uri = uriOf(params);
    const Json* range = objectAt(params, "range");
    const auto span = range != nullptr ? readRange(*range) : std::nullopt;
    if (!uri || !span) return std::nullopt;
    Document* document = documents_.find(*uri);
    if (document == nullptr) return Json::array();
    const Json* context = objectAt(params, "context");
    const Json* only = context != nullptr ? arrayAt(*context, "only") : nullptr;
    const std::size_t begin = document->offsetOf(span->first, encoding_);
    const std::size_t end = std::max(begin, document->offsetOf(span->second, encoding_));
    return codeActions(*document, *uri, begin, end, encoding_, only);
}

std::optional<Json> Server::formatting(const Json& params, bool ranged)
{
    const auto uri = uriOf(params);
    if (!uri) return std::nullopt;
    std::optional<std::pair<TextPosition, TextPosition>> span;
    if (ranged) {
        const Json* range = objectAt(params, "range");
        span = range != nullptr ? readRange(*range) : std::nullopt;
        if (!span) return std::nullopt;
    }
    Document* document = documents_.find(*uri);
    if (document == nullptr) return Json::array();
    std::optional<std::pair<std::size_t, std::size_t>> bytes;
    if (span) {
        const std::size_t begin = document->offsetOf(span->first, encoding_);
        bytes = {begin, std::max(begin, document->offsetOf(span->second, encoding_))};
    }
    return formattingEdits(*document, encoding_, bytes);
}

std::optional<Standing> Server::standingOf(const std::string& uri)
{
    const std::optional<std::string> path = pathOfUri(uri);
    if (!path) return std::nullopt;
    return lsp::standingOf(*path, facts_, reads_);
}

void Server::publish(const std::string& uri, Document& document)
{
    const std::optional<Standing> standing = standingOf(uri);
    // The list replaces what the client showed for this uri, so it is sent even when empty. The
    // version lets the client tell which text the ranges belong to.
    send(notification("textDocument/publishDiagnostics",
                      {{"uri", uri},
                       {"version", document.version},
                       {"diagnostics", documentDiagnostics(document, encoding_, standing ? &*standing : nullptr)}}));
}

}  // namespace kestrum::tool::lsp
