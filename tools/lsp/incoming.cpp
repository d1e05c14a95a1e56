// Mends the text of a message body in one pass and parses it with a depth
// bound: nlohmann's parser keeps its own stack on the heap, and a part past
// the bound is never built, so nothing after it can recurse deeply.
#include "lsp/incoming.hpp"

#include <algorithm>

#include "utf8.hpp"

namespace kestrum::tool::lsp {
namespace {

constexpr std::string_view kReplacementEscape = "\\uFFFD";
constexpr std::string_view kReplacementBytes = "\xEF\xBF\xBD";

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns the code unit of the escape "\uXXXX" at `at`, or -1.
int escapedUnit(std::string_view text, std::size_t at)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int unit = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        const int digit = hexValue(text[at + k]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool isHigh(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<std::string> mendText(std::string_view body)
{
    std::optional<std::string> out;
    std::size_t kept = 0;  // bytes of `body` before this are in `out`
    const auto replace = [&](std::size_t at, std::size_t length, std::string_view with) {
        if (!out) out.emplace().reserve(body.size());
        out->append(body, kept, at - kept);
        *out += with;
        kept = at + length;
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    bool inString = false;
    std::size_t i = 0;
    while (i < body.size()) {
        const char c = body[i];
        if (!inString || c == '"') {
            inString = inString ? false : c == '"';
            ++i;
        } else if (c == '\\') {
            const int unit = escapedUnit(body, i);
            if (isHigh(unit) && isLow(escapedUnit(body, i + 6))) {
                i += 12;
            } else if (isHigh(unit) || isLow(unit)) {
                replace(i, 6, kReplacementEscape);
                i += 6;
            } else {
                // Any other escape: its backslash and the byte after it.
                i += 2;
            }
        } else if (static_cast<unsigned char>(c) < 0x80) {
            ++i;
        } else if (const std::size_t length = utf8SequenceLength(bytes + i, bytes + body.size()); length != 0) {
            i += length;
        } else {
            replace(i, 1, kReplacementBytes);
            ++i;
        }
    }
    if (out) out->append(body, std::min(kept, body.size()));
    return out;
}

Incoming readMessage(std::string_view body)
{
    Incoming incoming;
    const Json::parser_callback_t bounded = [&incoming](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= kMaxMessageDepth) {
            incoming.tooDeep = true;
            return false;
        }
        return true;
    };
    if (const std::optional<std::string> mended = mendText(body)) {
        incoming.message = Json::parse(mended->begin(), mended->end(), bounded, false);
    } else {
        incoming.message = Json::parse(body.begin(), body.end(), bounded, false);
    }
    return incoming;
}

}  // namespace kestrum::tool::lsp
