// Finds what a hover points at from the document's one analysis, and words it.
#include "lsp/hover.hpp"

#include <optional>

#include "diagnostics/suggest.hpp"
#include "kestrum/json_reader.hpp"

namespace kestrum::tool::lsp {
namespace {

std::size_t keyEnd(std::size_t keyOffset, std::string_view raw) { return keyOffset + raw.size() + 2; }

// Returns the bytes of the string value that starts at `offset`, quotes and all.
std::string_view stringValue(std::string_view text, std::size_t offset)
{
    std::size_t i = offset + 1;
    while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
    return text.substr(offset, std::min(i + 1, text.size()) - offset);
}

// Returns the text that the member `event` of `text` loads, decoded as the
// reader decodes it: the member alone, read once more.
std::string loadedText(std::string_view text, const MemberEvent& event)
{
    const std::string alone =
        "{\"" + std::string(settingKey(event.setting)) + "\":" + std::string(stringValue(text, event.valueOffset)) + "}";
    Config scratch;
    (void)decodeConfig(alone, scratch);
    return textSetting(scratch, event.setting);
}

std::string code(std::string_view text, bool markdown)
{
    return markdown ? "`" + std::string(text) + "`" : std::string(text);
}

std::string lineOf(std::string_view text, std::size_t offset)
{
    return std::to_string(positionOf(text, offset).line);
}

std::string describeMember(std::string_view text, const std::vector<MemberEvent>& members, std::size_t index,
                           bool markdown)
{
    const MemberEvent& event = members[index];
    const bool boolean = isBoolean(event.setting);
    const std::string_view key = settingKey(event.setting);
    // The record's field is the key with a capital first letter.
    std::string field(key);
    field[0] = char(field[0] - 'a' + 'A');
    std::string out = code(event.key, markdown) + " selects the setting " + code(field, markdown) + " (key " +
                      code(key, markdown) + "; " + (boolean ? "boolean: true or false" : "text: a JSON string") + ")";
    if (event.key != key) out += ", as kestrum matches keys regardless of case";
    out += ".\n\n";
    if (event.kind == ValueKind::null) {
        out += "Its value is null, which leaves the setting as it was.";
    } else if (!event.stored) {
        out += std::string(wrongTypeMessage(event.setting, event.kind)) +
               ": kestrum does not store it, and the file does not load.";
    } else if (boolean) {
        out += std::string("It loads ") + code(event.kind == ValueKind::trueValue ? "true" : "false", markdown) + ".";
    } else {
        out += "It loads " + code(serialize(Json(loadedText(text, event))), markdown) + ".";
    }
    for (std::size_t later = index + 1; later < members.size(); ++later) {
        if (members[later].setting == event.setting && members[later].stored) {
            return out + "\n\nA later member, on line " + lineOf(text, members[later].keyOffset) +
                   ", overrides it: the last one wins.";
        }
    }
    if (event.stored) out += "\n\nNo later member overrides it.";
    return out;
}

std::string describeUnknown(std::string_view raw, bool markdown)
{
    std::string out = code(raw, markdown) + " selects no setting: kestrum skips this member and its value.";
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

Json hoverAt(Document& document, std::size_t offset, Encoding encoding, const Standing* standing, bool markdown)
{
    const std::string_view text = document.text();
    const std::size_t top = text.find_first_not_of(" \t\r\n");
    if (top != std::string_view::npos && top == offset && text[top] == '{' && standing != nullptr) {
        return hoverOf(standing->describe(), markdown, text, top, top + 1, encoding);
    }
    const Analysis& analysis = document.analysis();
    const std::vector<MemberEvent>& members = analysis.members;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const MemberEvent& event = members[i];
        if (offset >= event.keyOffset && offset < keyEnd(event.keyOffset, event.key)) {
            return hoverOf(describeMember(text, members, i, markdown), markdown, text, event.keyOffset,
                           keyEnd(event.keyOffset, event.key), encoding);
        }
    }
    // Keys that select nothing: in a document that is not well-formed, the
    // engine's forgiving pass still finds the misspelt ones.
    if (analysis.diagnosis.verdict.code == ReadCode::syntax) {
        for (const Diagnostic& d : analysis.diagnosis.diagnostics) {
            if (d.rule == "unknown-key" && offset >= d.begin.offset && offset < d.end.offset) {
                return hoverOf(describeUnknown(d.key, markdown), markdown, text, d.begin.offset, d.end.offset,
                               encoding);
            }
        }
        return nullptr;
    }
    Json hover = nullptr;
    forEachTopLevelKey(text, [&](const TopLevelKey& key) {
        if (hover.is_null() && offset >= key.offset && offset < keyEnd(key.offset, key.raw)) {
            hover = hoverOf(describeUnknown(key.raw, markdown), markdown, text, key.offset,
                            keyEnd(key.offset, key.raw), encoding);
        }
    });
    return hover;
}

}  // namespace kestrum::tool::lsp
