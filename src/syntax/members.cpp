// Members, settings, value shapes and decoded texts, read off the tree.
#include "syntax/members.hpp"

#include "check_state.hpp"
#include "utf8.hpp"

namespace kestrum::syntax {
namespace {

int hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `count` hex digits at `at`, or returns -1.
long hexAt(std::string_view s, std::size_t at, std::size_t count) noexcept
{
    if (at > s.size() || s.size() - at < count) return -1;
    long v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int h = hexValue(s[at + i]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

}  // namespace

std::optional<std::size_t> valueOf(const Tree& tree, std::size_t member) noexcept
{
    if (!tree.hasValue(member)) return std::nullopt;
    for (std::size_t c = member + 1; c < tree.node(member).subtreeEnd; c = tree.nextSibling(c)) {
        if (tree.nodeKind(c) != NodeKind::error) return c;
    }
    return std::nullopt;
}

std::optional<std::size_t> topValue(const Tree& tree) noexcept
{
    for (std::size_t c = 1; c < tree.nodeCount(); c = tree.nextSibling(c)) {
        if (tree.nodeKind(c) != NodeKind::error) return c;
    }
    return std::nullopt;
}

ValueShape shapeOf(const Tree& tree, std::size_t value) noexcept
{
    const Node node = tree.node(value);
    if (node.kind == NodeKind::object) return ValueShape::object;
    if (node.kind == NodeKind::array) return ValueShape::array;
    if (node.kind != NodeKind::scalar) return ValueShape::none;
    switch (tree.kind(node.firstToken)) {
    case TokenKind::string: return ValueShape::string;
    case TokenKind::singleString:
    case TokenKind::typographicString: return ValueShape::singleString;
    case TokenKind::unclosedString: return ValueShape::unclosedString;
    case TokenKind::number: return ValueShape::number;
    case TokenKind::literal: {
        const std::string_view text = tree.tokenText(node.firstToken);
        return text == "true" ? ValueShape::trueValue : text == "false" ? ValueShape::falseValue : ValueShape::null;
    }
    default: return ValueShape::word;
    }
}

std::vector<MemberFacts> membersOf(const Tree& tree, std::size_t object)
{
    std::vector<MemberFacts> out;
    for (std::size_t c = object + 1; c < tree.node(object).subtreeEnd; c = tree.nextSibling(c)) {
        const Node node = tree.node(c);
        if (node.kind != NodeKind::member) continue;
        MemberFacts m;
        m.node = c;
        if ((node.flags & missingKey) == 0) {
            m.keyToken = node.firstToken;
            const TokenKind k = tree.kind(node.firstToken);
            m.strictKey = k == TokenKind::string;
            if (k != TokenKind::unclosedString) m.setting = settingOfKey(tree.tokenText(node.firstToken));
        }
        m.value = valueOf(tree, c);
        if (m.value) m.shape = shapeOf(tree, *m.value);
        out.push_back(m);
    }
    return out;
}

std::vector<MemberFacts> topLevelMembers(const Tree& tree)
{
    const std::optional<std::size_t> top = topValue(tree);
    if (!top || tree.nodeKind(*top) != NodeKind::object) return {};
    return membersOf(tree, *top);
}

std::string decodedText(std::string_view token)
{
    if (token.empty()) return {};
    const char quote = token.front();
    if (quote != '"' && quote != '\'') return std::string(token);
    std::string_view s = token.substr(1);
    if (!s.empty() && s.back() == quote) s.remove_suffix(1);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char e = s[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case '"':
        case '\'':
        case '\\':
        case '/': out += e; break;
        case '\n': break;
        case '\r':
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
            break;
        case 'u': {
            long cp = hexAt(s, i + 1, 4);
            if (cp < 0) {
                out += "\\u";
                break;
            }
            i += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 2 < s.size() && s[i + 1] == '\\' && s[i + 2] == 'u') {
                const long low = hexAt(s, i + 3, 4);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
            }
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
            appendCodePoint(out, char32_t(cp));
            break;
        }
        case 'x': {
            const long cp = hexAt(s, i + 1, 2);
            if (cp < 0) {
                out += "\\x";
                break;
            }
            i += 2;
            appendCodePoint(out, char32_t(cp));
            break;
        }
        default:
            out += '\\';
            out += e;
            break;
        }
    }
    return out;
}

std::optional<Setting> settingOfKey(std::string_view token)
{
    const std::string key = decodedText(token);
    // No setting's key holds a backslash, and the loader's match decodes
    // escapes of its own: a key with one selects nothing.
    if (key.empty() || key.find('\\') != std::string::npos) return std::nullopt;
    Setting setting = Setting::LogLevel;
    if (!detail::matchUnsureKey(key.data(), key.data() + key.size(), setting)) return std::nullopt;
    return setting;
}

}  // namespace kestrum::syntax
