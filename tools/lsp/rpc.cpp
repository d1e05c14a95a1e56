// Builds the server's JSON-RPC messages and reads members of the client's.
#include "lsp/rpc.hpp"

#include <limits>

namespace kestrum::tool::lsp {

std::string serialize(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json parseBody(std::string_view body)
{
    // The final false turns exceptions off, so callers must test is_discarded() before they use
    // the result.
    return Json::parse(body.begin(), body.end(), nullptr, false);
}

Json response(const Json& id, Json result)
{
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Json errorResponse(const Json& id, ErrorCode code, std::string_view message)
{
    // The id may be JSON null, which JSON-RPC asks for when the request's own id could not be
    // read.
    return {{"jsonrpc", "2.0"},
            {"id", id},
            {"error", {{"code", static_cast<int>(code)}, {"message", std::string(message)}}}};
}

Json notification(std::string_view method, Json params)
{
    // There is no id member, which is what tells the client not to answer.
    return {{"jsonrpc", "2.0"}, {"method", std::string(method)}, {"params", std::move(params)}};
}

Json positionJson(TextPosition position)
{
    return {{"line", position.line}, {"character", position.character}};
}

Json rangeJson(TextPosition begin, TextPosition end)
{
    return {{"start", positionJson(begin)}, {"end", positionJson(end)}};
}

std::optional<TextPosition> readPosition(const Json& value)
{
    // Negative, fractional and over-large numbers all fail in unsignedAt. Whether the position
    // lies inside a document is not checked here.
    const auto line = unsignedAt(value, "line");
    const auto character = unsignedAt(value, "character");
    if (!line || !character) return std::nullopt;
    return TextPosition{*line, *character};
}

const Json* member(const Json& object, std::string_view name)
{
    // The pointer refers into `object`, so it must not outlive it. A member that is present but
    // null gives a pointer to a JSON null, not a null pointer; dispatch relies on this to tell
    // "id": null from no id.
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

const Json* objectAt(const Json& object, std::string_view name)
{
    const Json* value = member(object, name);
    return value != nullptr && value->is_object() ? value : nullptr;
}

const Json* arrayAt(const Json& object, std::string_view name)
{
    const Json* value = member(object, name);
    return value != nullptr && value->is_array() ? value : nullptr;
}

std::optional<std::string> stringAt(const Json& object, std::string_view name)
{
    const Json* value = member(object, name);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get_ref<const std::string&>();
}

std::optional<std::int64_t> integerAt(const Json& object, std::string_view name)
{
    const Json* value = member(object, name);
    if (value == nullptr) return std::nullopt;
    // The library's parser stores non-negative integers as unsigned and negative ones as signed,
    // and is_number_integer() is true for both. The unsigned case is taken apart so that values
    // above the signed maximum, such as 9223372036854775808, give nothing instead of wrapping.
    if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::int64_t(u);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> unsignedAt(const Json& object, std::string_view name)
{
    const std::optional<std::int64_t> value = integerAt(object, name);
    // 4294967295 passes; -1 and 4294967296 give nothing, so the cast below never changes the
    // value.
    if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return std::uint32_t(*value);
}

}  // namespace kestrum::tool::lsp
