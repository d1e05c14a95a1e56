// Tells a key's place from a value's in the syntax tree of a document being
// typed, and offers what fits there.
#include "lsp/completion.hpp"

#include <optional>
#include <vector>

#include "kestrum/config.hpp"
#include "syntax/locate.hpp"
#include "syntax/members.hpp"

namespace kestrum::tool::lsp {
namespace {

using syntax::TokenKind;

enum CompletionKind { kProperty = 10, kValue = 12 };
enum InsertFormat { kPlainText = 1, kSnippet = 2 };

// Where the cursor is, as far as completion cares.
struct Place {
    // keyText: a quoted key's text; keyToken: a bare key, which gets quotes;
    // member: a whole member, key and value; value: a member's value.
    enum Kind { other, keyText, keyToken, member, value } kind = other;
    std::size_t replaceBegin = 0;        // what the item replaces
    std::size_t replaceEnd = 0;
    std::size_t typedBegin = 0;          // where what is typed of a key starts
    std::optional<std::size_t> editing;  // the top-level member being written, if any
    std::optional<std::size_t> commaAt;  // where the comma a member before it lacks goes
    bool commaAfter = false;             // the member after it needs a comma
    std::optional<Setting> valueOf;      // for a value: its member's setting
};

bool wordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '-';
}

bool quoted(TokenKind kind)
{
    return kind == TokenKind::string || kind == TokenKind::singleString || kind == TokenKind::typographicString ||
           kind == TokenKind::unclosedString;
}

// Tells whether the significant token `t` (tokenCount() at the end) ends the
// member before it without a comma: anything but a comma or a closer.
bool needsCommaBefore(const syntax::Tree& tree, std::size_t t)
{
    if (t >= tree.tokenCount()) return false;
    const TokenKind k = tree.kind(t);
    return k != TokenKind::comma && k != TokenKind::closeBrace && k != TokenKind::closeBracket;
}

// Returns the first significant token that starts at or after `offset`,
// past any conflict markers.
std::size_t significantAt(const syntax::Tree& tree, std::size_t offset)
{
    if (offset >= tree.document.size()) return tree.tokenCount();
    std::size_t t = syntax::tokenAt(tree, offset);
    if (tree.tokenStart(t) < offset) ++t;
    // A conflict marker's line stands between members, not for one.
    t = tree.significantFrom(t);
    while (t < tree.tokenCount() && tree.kind(t) == TokenKind::conflictMarker) t = tree.significantFrom(t + 1);
    return t;
}

// Returns the last significant token before token `t` that is no conflict marker.
std::size_t significantBefore(const syntax::Tree& tree, std::size_t t)
{
    t = tree.significantBefore(t);
    while (t < tree.tokenCount() && tree.kind(t) == TokenKind::conflictMarker) t = tree.significantBefore(t);
    return t;
}

// Returns where a comma goes after the significant token before token `t`,
// unless that token opens the object or is a comma itself.
std::optional<std::size_t> commaBefore(const syntax::Tree& tree, std::size_t t)
{
    const std::size_t previous = significantBefore(tree, t);
    if (previous >= tree.tokenCount() || tree.kind(previous) == TokenKind::openBrace ||
        tree.kind(previous) == TokenKind::comma) {
        return std::nullopt;
    }
    return tree.tokenEnd(previous);
}

// Returns the colon token of member `m`, when it has one.
std::optional<std::size_t> colonOf(const syntax::Tree& tree, const syntax::MemberFacts& m)
{
    const syntax::Node node = tree.node(m.node);
    if (!m.keyToken || (node.flags & syntax::missingColon) != 0) return std::nullopt;
    const std::size_t colon = tree.significantFrom(*m.keyToken + 1);
    if (colon >= tree.tokenCount() || tree.kind(colon) != TokenKind::colon) return std::nullopt;
    return colon;
}

// Returns the place of a key being typed in token `key`, the cursor at
// `offset` inside it: with its member's colon there, only the key changes
// (a bare one gets its quotes); without, the key and a value go in.
Place typedKey(const syntax::Tree& tree, std::size_t key, std::size_t offset, bool hasColon)
{
    const TokenKind kind = tree.kind(key);
    const std::size_t start = tree.tokenStart(key);
    const std::size_t end = tree.tokenEnd(key);
    std::size_t wordEnd = offset;
    while (wordEnd < end && wordByte(tree.document[wordEnd])) ++wordEnd;
    Place place;
    place.typedBegin = quoted(kind) ? start + 1 : start;
    if (hasColon) {
        place.kind = quoted(kind) ? Place::keyText : Place::keyToken;
        place.replaceBegin = place.typedBegin;
        place.replaceEnd = quoted(kind) ? wordEnd : end;
        return place;
    }
    place.kind = Place::member;
    place.replaceBegin = start;
    place.replaceEnd = quoted(kind) && kind != TokenKind::unclosedString ? end : wordEnd;
    place.commaAfter = needsCommaBefore(tree, significantAt(tree, place.replaceEnd));
    return place;
}

// Finds the place of `offset` among the members of the top-level object `top`.
Place placeOf(const syntax::Tree& tree, std::size_t top, std::size_t offset)
{
    const syntax::Node object = tree.node(top);
    const bool closed = (object.flags & syntax::missingCloser) == 0;
    if (offset <= tree.nodeBegin(top) || (closed && offset >= tree.nodeEnd(top))) return {};
    const std::size_t before = syntax::tokenAt(tree, offset - 1);
    const TokenKind kind = tree.kind(before);
    const std::size_t start = tree.tokenStart(before);
    const std::size_t end = tree.tokenEnd(before);
    const std::vector<syntax::MemberFacts> members = syntax::membersOf(tree, top);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const syntax::MemberFacts& m = members[i];
        const std::optional<std::size_t> colon = colonOf(tree, m);
        if (m.keyToken == before) {
            if (quoted(kind) && kind != TokenKind::unclosedString && offset == end) return {};
            Place place = typedKey(tree, before, offset, colon.has_value());
            place.editing = i;
            if (!colon && (tree.flags(m.node) & syntax::missingComma) != 0) {
                place.commaAt = commaBefore(tree, before);
            }
            return place;
        }
        if (!colon || offset < tree.tokenEnd(*colon)) continue;
        const std::size_t next = tree.significantFrom(*colon + 1);
        Place place;
        place.kind = Place::value;
        place.valueOf = m.setting;
        if (!m.value) {
            if (next < tree.tokenCount() && offset > tree.tokenStart(next)) continue;
            place.replaceBegin = place.replaceEnd = offset;
        } else {
            const syntax::Node value = tree.node(*m.value);
            if (value.kind != syntax::NodeKind::scalar || before != value.firstToken) continue;
            // Inside a text a person writes text, not a literal.
            if (quoted(kind) && offset < end) return {};
            place.replaceBegin = start;
            place.replaceEnd = end;
        }
        place.commaAfter = needsCommaBefore(tree, significantAt(tree, place.replaceEnd));
        return place;
    }
    // A key typed after a member that lacks its comma stands alone, where
    // the parse keeps what fits nowhere.
    const std::size_t around = syntax::innermostNode(tree, before);
    const syntax::Node alone = tree.node(around);
    if (alone.kind == syntax::NodeKind::error && syntax::ancestorsOf(tree, around).back() == top &&
        alone.firstToken == before && alone.endToken == before + 1 && (quoted(kind) || kind == TokenKind::word)) {
        if (quoted(kind) && kind != TokenKind::unclosedString && offset == end) return {};
        Place place = typedKey(tree, before, offset, false);
        place.commaAt = commaBefore(tree, before);
        return place;
    }
    // Between members: in the object itself, not in a comment or a member.
    const bool lineComment = kind == TokenKind::lineComment || kind == TokenKind::unclosedComment;
    if (lineComment || (kind == TokenKind::blockComment && offset < end)) return {};
    // Trivia after an object that never closes is the document's, but still
    // where the object's next member goes.
    if (around != top && !(around == 0 && !closed)) return {};
    if (!syntax::isTrivia(kind) && kind != TokenKind::openBrace && kind != TokenKind::comma) return {};
    Place place;
    place.kind = Place::member;
    place.replaceBegin = place.replaceEnd = place.typedBegin = offset;
    place.commaAt = commaBefore(tree, before + 1);
    place.commaAfter = needsCommaBefore(tree, significantAt(tree, offset));
    return place;
}

// Returns the text that inserts the member `setting` with a value to fill in.
std::string memberText(Setting setting, const Place& place, bool snippets)
{
    std::string out = "\"" + std::string(settingKey(setting)) + "\": ";
    if (isBoolean(setting)) {
        out += snippets ? "${1|true,false|}" : "false";
    } else {
        out += snippets ? "\"$1\"" : "\"\"";
    }
    if (place.commaAfter) out += ",";
    return out;
}

}  // namespace

Json completionAt(std::string_view text, std::size_t offset, Encoding encoding, bool snippets)
{
    offset = std::min(offset, text.size());
    Json items = Json::array();
    const syntax::Tree tree = syntax::parse(text);
    const std::optional<std::size_t> top = syntax::topValue(tree);
    if (!top || tree.nodeKind(*top) != syntax::NodeKind::object) return items;
    const Place place = placeOf(tree, *top, offset);
    if (place.kind == Place::other) return items;
    const std::size_t offsets[] = {place.replaceBegin, place.replaceEnd};
    const std::vector<TextPosition> at = positionsOf(text, offsets, encoding);
    const Json range = rangeJson(at[0], at[1]);
    // The comma a member before the place lacks goes right after that member.
    Json commaBefore = Json::array();
    if (place.commaAt) {
        const TextPosition comma = positionsOf(text, std::span(&*place.commaAt, 1), encoding)[0];
        commaBefore.push_back({{"range", rangeJson(comma, comma)}, {"newText", ","}});
    }
    const std::string_view replaced = text.substr(place.replaceBegin, place.replaceEnd - place.replaceBegin);
    auto item = [&](std::string label, std::string newText, int kind, std::string detail, bool snippet) {
        // Clients filter by the text the range covers, opening quote and all.
        std::string filter = !replaced.empty() && replaced.front() == '"' ? "\"" + label + "\"" : label;
        return Json{{"label", label},
                    {"kind", kind},
                    {"detail", std::move(detail)},
                    {"filterText", std::move(filter)},
                    {"insertTextFormat", snippet ? kSnippet : kPlainText},
                    {"textEdit", {{"range", range}, {"newText", std::move(newText)}}}};
    };
    if (place.kind == Place::value) {
        if (place.valueOf != Setting::WebserverSecure) return items;
        for (const char* literal : {"true", "false"}) {
            items.push_back(item(literal, std::string(literal) + (place.commaAfter ? "," : ""), kValue, "boolean",
                                 false));
        }
        return items;
    }
    // The settings other members already set are left out, unless what is
    // typed already names one: a duplicate asked for by name.
    std::vector<bool> set(kSettingCount, false);
    const std::vector<syntax::MemberFacts> members = syntax::membersOf(tree, *top);
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].setting && i != place.editing) set[std::size_t(*members[i].setting)] = true;
    }
    const std::optional<Setting> named =
        offset > place.typedBegin ? syntax::settingOfKey(text.substr(place.typedBegin, offset - place.typedBegin))
                                  : std::nullopt;
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = Setting(i);
        if (set[i] && named != setting) continue;
        const std::string key(settingKey(setting));
        const std::string detail = isBoolean(setting) ? "boolean setting" : "text setting";
        if (place.kind == Place::keyText) {
            items.push_back(item(key, key, kProperty, detail, false));
        } else if (place.kind == Place::keyToken) {
            items.push_back(item(key, "\"" + key + "\"", kProperty, detail, false));
        } else {
            Json member = item(key, memberText(setting, place, snippets), kProperty, detail, snippets);
            if (!commaBefore.empty()) member["additionalTextEdits"] = commaBefore;
            items.push_back(std::move(member));
        }
    }
    return items;
}

}  // namespace kestrum::tool::lsp
