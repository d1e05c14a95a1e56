// JSON-RPC 2.0 as the language server speaks it: the error codes, the
// messages it sends, and reading the client's messages without exceptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lsp/text.hpp"

namespace kestrum::tool::lsp {

using Json = nlohmann::json;

// The error codes of JSON-RPC and of the protocol.
enum class ErrorCode : int {
    parseError = -32700,
    invalidRequest = -32600,
    methodNotFound = -32601,
    invalidParams = -32602,
    internalError = -32603,
    serverNotInitialized = -32002,
    requestCancelled = -32800,
};

// Returns `value` as text for the wire. Bytes that are not UTF-8 (none
// should reach here, but a document's bytes may) become U+FFFD.
[[nodiscard]] std::string serialize(const Json& value);

// Parses one message body; a discarded value when it is not JSON.
[[nodiscard]] Json parseBody(std::string_view body);

[[nodiscard]] Json response(const Json& id, Json result);
[[nodiscard]] Json errorResponse(const Json& id, ErrorCode code, std::string_view message);
[[nodiscard]] Json notification(std::string_view method, Json params);

// Returns a protocol Position, and a Range from `begin` to `end`.
[[nodiscard]] Json positionJson(TextPosition position);
[[nodiscard]] Json rangeJson(TextPosition begin, TextPosition end);
// Reads a protocol Position; nothing when it is not one.
[[nodiscard]] std::optional<TextPosition> readPosition(const Json& value);

// Member lookups that never throw: each returns null or nothing when the
// member is missing or of another type.
[[nodiscard]] const Json* member(const Json& object, std::string_view name);
[[nodiscard]] const Json* objectAt(const Json& object, std::string_view name);
[[nodiscard]] const Json* arrayAt(const Json& object, std::string_view name);
[[nodiscard]] std::optional<std::string> stringAt(const Json& object, std::string_view name);
[[nodiscard]] std::optional<std::int64_t> integerAt(const Json& object, std::string_view name);
[[nodiscard]] std::optional<std::uint32_t> unsignedAt(const Json& object, std::string_view name);

}  // namespace kestrum::tool::lsp
