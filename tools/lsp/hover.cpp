// Finds the top-level member a hover points at in the document's syntax tree,
// and words what its key selects and what its value holds.
#include "lsp/hover.hpp"

#include <optional>

#include "diagnostics/suggest.hpp"
#include "kestrum/json_reader.hpp"
#include "syntax/members.hpp"

namespace kestrum::tool::lsp {
namespace {

using syntax::MemberFacts;
using syntax::ValueShape;

std::string code(std::string_view text, bool markdown)
{
    return markdown ? "`" + std::string(text) + "`" : std::string(text);
}

// Returns the kind of value the loader would meet in a member of `shape`.
ValueKind kindOf(ValueShape shape)
{
    switch (shape) {
    case ValueShape::number: return ValueKind::number;
    case ValueShape::trueValue: return ValueKind::trueValue;
    case ValueShape::falseValue: return ValueKind::falseValue;
    case ValueShape::null: return ValueKind::null;
    case ValueShape::object: return ValueKind::object;
    case ValueShape::array: return ValueKind::array;
    default: return ValueKind::string;
    }
}

// Tells whether the value of `m` is one its setting stores: a JSON text for
// a text setting, true or false for the boolean.
bool storable(const MemberFacts& m)
{
    if (isBoolean(*m.setting)) return m.shape == ValueShape::trueValue || m.shape == ValueShape::falseValue;
    return m.shape == ValueShape::string;
}

std::string describeValue(const syntax::Tree& tree, const MemberFacts& m, bool loads, bool markdown)
{
    const bool boolean = isBoolean(*m.setting);
    switch (m.shape) {
    case ValueShape::none: return "It has no value yet.";
    case ValueShape::null: return "Its value is null, which leaves the setting as it was.";
    case ValueShape::number:
    case ValueShape::object:
    case ValueShape::array:
    case ValueShape::trueValue:
    case ValueShape::falseValue:
        if (!storable(m)) {
            return std::string(wrongTypeMessage(*m.setting, kindOf(m.shape))) +
                   ": kestrum does not store it, and the file does not load.";
        }
        break;
    case ValueShape::string: break;
    case ValueShape::singleString:
    case ValueShape::unclosedString:
    case ValueShape::word:
        return "Its value " + code(tree.tokenText(tree.node(*m.value).firstToken), markdown) +
               " is not a JSON " + (boolean ? "boolean" : "string") + ": the file does not load.";
    }
    if (boolean && m.shape == ValueShape::string) {
        return std::string(wrongTypeMessage(*m.setting, ValueKind::string)) +
               ": kestrum does not store it, and the file does not load.";
    }
    const std::string value =
        boolean ? std::string(m.shape == ValueShape::trueValue ? "true" : "false")
                : serialize(Json(syntax::decodedText(tree.tokenText(tree.node(*m.value).firstToken))));
    if (loads) return "It loads " + code(value, markdown) + ".";
    return "It holds " + code(value, markdown) +
           ", but the file does not load as it stands: kestrum stores nothing from it until its faults are fixed.";
}

std::string describeMember(const syntax::Tree& tree, const std::vector<MemberFacts>& members, std::size_t index,
                           bool loads, bool markdown)
{
    const MemberFacts& m = members[index];
    const Setting setting = *m.setting;
    const std::string_view key = settingKey(setting);
    const std::string written = syntax::decodedText(tree.tokenText(*m.keyToken));
    std::string out = code(written, markdown) + " selects the setting " + code(fieldName(setting), markdown) +
                      " (key " + code(key, markdown) + "; " +
                      (isBoolean(setting) ? "boolean: true or false" : "text: a JSON string") + ")";
    if (written != key) out += ", as kestrum matches keys regardless of case";
    out += ".";
    if (!m.strictKey) out += " Only a key in double quotes counts: the file does not load with this one.";
    out += "\n\n" + describeValue(tree, m, loads, markdown);
    for (std::size_t later = index + 1; later < members.size(); ++later) {
        if (members[later].setting == setting && storable(members[later])) {
            const std::size_t at = tree.tokenStart(*members[later].keyToken);
            return out + "\n\nA later member, on line " + std::to_string(positionOf(tree.document, at).line) +
                   ", overrides it: the last one wins.";
        }
    }
    if (storable(m)) out += "\n\nNo later member overrides it.";
    return out;
}

std::string describeUnknown(std::string_view raw, bool markdown)
{
    std::string out = code(raw, markdown) + " selects no setting: kestrum skips this member and its value.";
    // The suggestion is optional: a key that resembles no setting gets the first sentence alone.
    if (const std::optional<Setting> likely = likelySetting(raw)) {
        out += "\n\nIt probably means " + code(settingKey(*likely), markdown) + ".";
    }
    return out;
}

Json hoverOf(std::string text, bool markdown, std::string_view document, std::size_t begin, std::size_t end,
             Encoding encoding)
{
    const std::size_t offsets[] = {begin, end};
    const std::vector<TextPosition> at = positionsOf(document, offsets, encoding);
    return {{"contents", {{"kind", markdown ? "markdown" : "plaintext"}, {"value", std::move(text)}}},
            {"range", rangeJson(at[0], at[1])}};
}

}  // namespace

std::string fieldName(Setting setting)
{
    std::string field(settingKey(setting));
    field[0] = char(field[0] - 'a' + 'A');
    return field;
}

Json hoverAt(Document& document, std::size_t offset, Encoding encoding, const Standing* standing, bool markdown)
{
    const std::string_view text = document.text();
    const std::size_t top = text.find_first_not_of(" \t\r\n");
    if (top != std::string_view::npos && top == offset && text[top] == '{' && standing != nullptr) {
        return hoverOf(standing->describe(), markdown, text, top, top + 1, encoding);
    }
    const syntax::Tree tree = syntax::parse(text);
    const std::vector<MemberFacts> members = syntax::topLevelMembers(tree);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const MemberFacts& m = members[i];
        if (!m.keyToken || offset < tree.tokenStart(*m.keyToken) || offset >= tree.tokenEnd(*m.keyToken)) continue;
        const std::size_t begin = tree.tokenStart(*m.keyToken);
        const std::size_t end = tree.tokenEnd(*m.keyToken);
        if (!m.setting) {
            return hoverOf(describeUnknown(syntax::decodedText(tree.tokenText(*m.keyToken)), markdown), markdown, text,
                           begin, end, encoding);
        }
        const bool loads = document.analysis().diagnosis.verdict.code == ReadCode::ok;
        return hoverOf(describeMember(tree, members, i, loads, markdown), markdown, text, begin, end, encoding);
    }
    return nullptr;
}

}  // namespace kestrum::tool::lsp
