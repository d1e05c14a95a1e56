// Setting and removing a setting's members as edits of the document's bytes.
// Every look at the bytes around a member stays within the trivia between it
// and its neighbouring tokens, so that the edits of any number of members
// cost time in proportion to the document.
#include "syntax/edits.hpp"

#include <algorithm>
#include <optional>

#include "syntax/members.hpp"

namespace kestrum::syntax {
namespace {

constexpr std::string_view kDefaultUnit = "  ";

bool hasBreak(std::string_view text) noexcept
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Returns the indentation of token `t` when it is the first thing on its
// line (only spaces and tabs before it there); nothing otherwise.
std::optional<std::string_view> indentOf(const Tree& tree, std::size_t t) noexcept
{
    if (t == 0) return std::string_view();
    const std::size_t before = t - 1;
    if (tree.kind(before) == TokenKind::byteOrderMark) return std::string_view();
    if (tree.kind(before) != TokenKind::whitespace) return std::nullopt;
    const std::string_view text = tree.tokenText(before);
    const std::size_t lastBreak = text.find_last_of("\r\n");
    if (lastBreak != std::string_view::npos) return text.substr(lastBreak + 1);
    if (before == 0 || tree.kind(before - 1) == TokenKind::byteOrderMark) return text;
    return std::nullopt;
}

// The end of a line: where its line break starts, and how long that is (0
// at the end of the document).
struct LineEnd {
    std::size_t offset = 0;
    std::size_t breakLength = 0;
};

// Returns the end of the line of the tokens before `t` when, from `t` on,
// only spaces, tabs and a line comment stand on it; nothing otherwise.
std::optional<LineEnd> restOfLineEmpty(const Tree& tree, std::size_t t) noexcept
{
    for (; t < tree.tokenCount(); ++t) {
        const TokenKind kind = tree.kind(t);
        if (kind == TokenKind::lineComment) continue;
        if (kind != TokenKind::whitespace) return std::nullopt;
        const std::string_view text = tree.tokenText(t);
        const std::size_t at = text.find_first_of("\r\n");
        if (at == std::string_view::npos) continue;
        const std::size_t length = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
        return LineEnd{tree.tokenStart(t) + at, length};
    }
    return LineEnd{tree.document.size(), 0};
}

// Returns the last token of node `n`.
std::size_t lastToken(const Tree& tree, std::size_t n) noexcept
{
    return tree.node(n).endToken - 1;
}

// Returns the comma token right after member `m`, if there is one.
std::optional<std::size_t> commaAfter(const Tree& tree, std::size_t m) noexcept
{
    const std::size_t t = tree.significantFrom(tree.node(m).endToken);
    if (t < tree.tokenCount() && tree.kind(t) == TokenKind::comma) return t;
    return std::nullopt;
}

// Returns the text from the end of token `from` to the start of token `to`
// when it is blank and on one line: how the file spaces the two.
std::optional<std::string_view> blankBetween(const Tree& tree, std::size_t from, std::size_t to) noexcept
{
    if (to != from + 1 && to != from + 2) return std::nullopt;
    if (to == from + 1) return std::string_view();
    if (tree.kind(from + 1) != TokenKind::whitespace) return std::nullopt;
    const std::string_view text = tree.tokenText(from + 1);
    if (hasBreak(text)) return std::nullopt;
    return text;
}

// Returns how member `m` writes its colon, with the blanks around it, when
// it writes one on its key's line; ": " otherwise.
std::string colonStyleOf(const Tree& tree, std::size_t m)
{
    const Node node = tree.node(m);
    const std::optional<std::size_t> value = valueOf(tree, m);
    if ((node.flags & (missingKey | missingColon)) != 0 || !value) return ": ";
    const std::size_t key = node.firstToken;
    const std::size_t colon = tree.significantFrom(key + 1);
    const std::size_t first = tree.node(*value).firstToken;
    const std::optional<std::string_view> before = blankBetween(tree, key, colon);
    const std::optional<std::string_view> after = blankBetween(tree, colon, first);
    if (!before || !after) return ": ";
    return std::string(*before) + ":" + std::string(*after);
}

// Returns the edit that puts `value` in member `m`: in place of its value,
// or after its colon (or key) when it lacks one.
TextEdit valueEdit(const Tree& tree, std::size_t m, std::string_view value)
{
    const Node node = tree.node(m);
    if (const std::optional<std::size_t> v = valueOf(tree, m)) {
        const std::size_t begin = tree.nodeBegin(*v);
        return {begin, tree.nodeEnd(*v) - begin, std::string(value)};
    }
    const std::size_t key = node.firstToken;
    if ((node.flags & missingColon) != 0) return {tree.tokenEnd(key), 0, ": " + std::string(value)};
    const std::size_t colon = tree.significantFrom(key + 1);
    std::size_t at = tree.tokenEnd(colon);
    // A blank on the colon's line already spaces the value from it.
    if (colon + 1 < tree.tokenCount() && tree.kind(colon + 1) == TokenKind::whitespace &&
        !hasBreak(tree.tokenText(colon + 1))) {
        return {tree.tokenEnd(colon + 1), 0, std::string(value)};
    }
    return {at, 0, " " + std::string(value)};
}

// Returns the edits that add `member` (a key, colon and value) to the
// object node `object`, which has no members.
std::vector<TextEdit> addToEmpty(const Tree& tree, std::size_t object, const std::string& member)
{
    const Node node = tree.node(object);
    const std::string nl(lineBreakOf(tree.document));
    const std::size_t open = node.firstToken;
    if ((node.flags & missingCloser) != 0) {
        return {{tree.tokenEnd(open), 0, nl + indentUnitOf(tree) + member}};
    }
    const std::size_t close = lastToken(tree, object);
    const std::string closerIndent(indentOf(tree, close).value_or(std::string_view()));
    const std::string inner = closerIndent + indentUnitOf(tree);
    // Blanks alone between the braces give way; a comment there stays after the member.
    bool blank = true;
    for (std::size_t t = open + 1; t < close; ++t) blank = blank && tree.kind(t) == TokenKind::whitespace;
    if (blank) {
        const std::size_t begin = tree.tokenEnd(open);
        return {{begin, tree.tokenStart(close) - begin, nl + inner + member + nl + closerIndent}};
    }
    return {{tree.tokenEnd(open), 0, nl + inner + member}};
}

// Returns the edits that add `member` after the last of `members`, in the
// style the file writes its members in.
std::vector<TextEdit> addAfterLast(const Tree& tree, const std::vector<MemberFacts>& members, const std::string& member)
{
    const std::size_t last = members.back().node;
    const std::size_t lastEnd = lastToken(tree, last);
    const std::optional<std::size_t> trailing = commaAfter(tree, last);
    const std::size_t anchor = trailing.value_or(lastEnd);
    const std::size_t first = tree.node(last).firstToken;
    const std::size_t before = tree.significantBefore(first);
    const bool commaBefore = before < tree.tokenCount() && tree.kind(before) == TokenKind::comma;
    const std::string nl(lineBreakOf(tree.document));

    if (commaBefore) {
        if (const std::optional<std::string_view> commaIndent = indentOf(tree, before)) {
            // Commas first on their lines: the new member's line starts with one.
            const std::optional<LineEnd> end = restOfLineEmpty(tree, anchor + 1);
            const std::string gap(blankBetween(tree, before, first).value_or(" "));
            return {{end ? end->offset : tree.tokenEnd(anchor), 0, nl + std::string(*commaIndent) + "," + gap + member}};
        }
    }
    const std::optional<std::string_view> indent = indentOf(tree, first);
    if (!indent) {
        // Members side by side on a line: one more the same way.
        std::string gap = " ";
        if (commaBefore) {
            if (const std::optional<std::string_view> blank = blankBetween(tree, before, first)) gap = *blank;
        }
        if (trailing) return {{tree.tokenEnd(*trailing), 0, gap + member + ","}};
        return {{tree.tokenEnd(lastEnd), 0, "," + gap + member}};
    }
    // One member a line: the new one on a line of its own after the last
    // one's, so that a comment at the end of that line stays with its member.
    const std::optional<LineEnd> end = restOfLineEmpty(tree, anchor + 1);
    const std::size_t at = end ? end->offset : tree.tokenEnd(anchor);
    const std::string line = nl + std::string(*indent) + member + (trailing ? "," : "");
    if (trailing) return {{at, 0, line}};
    const std::size_t afterLast = tree.tokenEnd(lastEnd);
    if (at == afterLast) return {{at, 0, "," + line}};
    return {{afterLast, 0, ","}, {at, 0, line}};
}

// A run of bytes to remove.
struct Cut {
    std::size_t begin;
    std::size_t end;
};

}  // namespace

std::string jsonText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string_view lineBreakOf(std::string_view document) noexcept
{
    const std::size_t at = document.find_first_of("\r\n");
    if (at == std::string_view::npos || document[at] == '\n') return "\n";
    return at + 1 < document.size() && document[at + 1] == '\n' ? "\r\n" : "\r";
}

std::string indentUnitOf(const Tree& tree)
{
    const std::optional<std::size_t> top = topValue(tree);
    if (!top) return std::string(kDefaultUnit);
    const NodeKind kind = tree.nodeKind(*top);
    if (kind != NodeKind::object && kind != NodeKind::array) return std::string(kDefaultUnit);
    for (std::size_t c = *top + 1; c < tree.node(*top).subtreeEnd; c = tree.nextSibling(c)) {
        if (tree.nodeKind(c) == NodeKind::error || tree.node(c).endToken == tree.node(c).firstToken) continue;
        const std::optional<std::string_view> indent = indentOf(tree, tree.node(c).firstToken);
        if (!indent) continue;
        // Only a run of one kind of blank is a unit; a mix is taken for none.
        if (!indent->empty() && indent->find_first_not_of(indent->front()) == std::string_view::npos) {
            return std::string(*indent);
        }
        break;
    }
    return std::string(kDefaultUnit);
}

SettingEdits setEdits(const Tree& tree, Setting setting, std::string_view value, bool all)
{
    SettingEdits out;
    const std::optional<std::size_t> top = topValue(tree);
    if (!top) {
        out.refusal = "the document holds no value to set a member in";
        return out;
    }
    const std::string member = jsonText(settingKey(setting));
    if (tree.nodeKind(*top) != NodeKind::object) {
        const bool null = tree.nodeKind(*top) == NodeKind::scalar && shapeOf(tree, *top) == ValueShape::null;
        if (!null) {
            out.refusal = "the top-level value is not an object";
            return out;
        }
        // A null document loads with no settings: an object in its place holds the one.
        const std::string nl(lineBreakOf(tree.document));
        const std::size_t begin = tree.nodeBegin(*top);
        out.edits.push_back({begin, tree.nodeEnd(*top) - begin,
                             "{" + nl + std::string(kDefaultUnit) + member + ": " + std::string(value) + nl + "}"});
        out.added = true;
        return out;
    }
    const std::vector<MemberFacts> members = membersOf(tree, *top);
    std::vector<std::size_t> selecting;
    for (const MemberFacts& m : members) {
        if (m.setting == setting) selecting.push_back(m.node);
    }
    out.selecting = selecting.size();
    if (selecting.empty()) {
        out.added = true;
        const std::string text =
            member + (members.empty() ? std::string(": ") : colonStyleOf(tree, members.back().node)) + std::string(value);
        out.edits = members.empty() ? addToEmpty(tree, *top, text) : addAfterLast(tree, members, text);
        return out;
    }
    if (!all) selecting.erase(selecting.begin(), selecting.end() - 1);
    for (const std::size_t m : selecting) out.edits.push_back(valueEdit(tree, m, value));
    out.changed = selecting.size();
    return out;
}

SettingEdits unsetEdits(const Tree& tree, Setting setting)
{
    SettingEdits out;
    const std::vector<MemberFacts> members = topLevelMembers(tree);
    std::vector<Cut> cuts;
    constexpr std::size_t none = std::size_t(-1);
    std::size_t lastKept = none;
    std::size_t firstRemovedAfterKept = none;  // of the members removed since the last one kept
    bool lastRemovedInline = false;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::size_t m = members[i].node;
        if (members[i].setting != setting) {
            lastKept = i;
            firstRemovedAfterKept = none;
            continue;
        }
        if (firstRemovedAfterKept == none) firstRemovedAfterKept = i;
        const std::size_t first = tree.node(m).firstToken;
        const std::optional<std::size_t> comma = commaAfter(tree, m);
        const std::size_t endToken = comma.value_or(lastToken(tree, m));
        const std::optional<std::string_view> indent = indentOf(tree, first);
        const std::optional<LineEnd> lineEnd = indent ? restOfLineEmpty(tree, endToken + 1) : std::nullopt;
        if (lineEnd) {
            // Alone on its line (or lines): the lines go with it.
            cuts.push_back({tree.tokenStart(first) - indent->size(), lineEnd->offset + lineEnd->breakLength});
            lastRemovedInline = false;
        } else {
            std::size_t end = tree.tokenEnd(endToken);
            // The blank after its comma spaced it from the next member, which takes its place.
            if (comma && endToken + 1 < tree.tokenCount() && tree.kind(endToken + 1) == TokenKind::whitespace &&
                !hasBreak(tree.tokenText(endToken + 1))) {
                end = tree.tokenEnd(endToken + 1);
            }
            cuts.push_back({tree.tokenStart(first), end});
            lastRemovedInline = true;
        }
        ++out.selecting;
    }
    out.changed = out.selecting;
    if (out.selecting == 0) return out;
    // When the members at the end go, the comma after the last one kept would
    // be left trailing; it goes too, unless the file ends its members with one.
    const bool endsWithComma = !members.empty() && commaAfter(tree, members.back().node).has_value();
    if (lastKept != none && firstRemovedAfterKept != none && !endsWithComma) {
        const std::size_t kept = members[lastKept].node;
        if (const std::optional<std::size_t> comma = commaAfter(tree, kept)) {
            std::size_t begin = tree.tokenStart(*comma);
            std::size_t end = tree.tokenEnd(*comma);
            const std::size_t keptEnd = lastToken(tree, kept);
            // On one line, the blanks between the kept member and the next go as well.
            if (lastRemovedInline && *comma == keptEnd + 1) {
                const std::size_t next = tree.node(members[firstRemovedAfterKept].node).firstToken;
                if (blankBetween(tree, *comma, next)) end = tree.tokenStart(next);
            }
            cuts.push_back({begin, end});
        }
    }
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.begin < b.begin; });
    for (const Cut& cut : cuts) {
        if (!out.edits.empty() && cut.begin <= out.edits.back().offset + out.edits.back().length) {
            TextEdit& previous = out.edits.back();
            previous.length = std::max(previous.offset + previous.length, cut.end) - previous.offset;
            continue;
        }
        out.edits.push_back({cut.begin, cut.end - cut.begin, {}});
    }
    return out;
}

std::string applyTextEdits(std::string_view document, const std::vector<TextEdit>& edits)
{
    std::string out;
    out.reserve(document.size());
    std::size_t at = 0;
    for (const TextEdit& edit : edits) {
        out.append(document.substr(at, edit.offset - at));
        out += edit.replacement;
        at = edit.offset + edit.length;
    }
    out.append(document.substr(at));
    return out;
}

}  // namespace kestrum::syntax
