// Tells a key's place from a value's in a document being typed, with a
// forgiving walk from its start to the cursor, and offers what fits there.
#include "lsp/completion.hpp"

#include <array>
#include <vector>

#include "kestrum/config.hpp"
#include "kestrum/json_reader.hpp"

namespace kestrum::tool::lsp {
namespace {

enum CompletionKind { kProperty = 10, kValue = 12 };
constexpr int kSnippet = 2;

// Where the cursor is, as far as completion cares.
struct Place {
    enum Kind { other, key, quotedKey, value } kind = other;
    std::size_t replaceBegin = 0;  // start of what the item replaces
    std::string_view memberKey;    // for a value: its member's key, as written
};

bool wordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '-';
}

Place placeOf(std::string_view text, std::size_t offset)
{
    std::vector<char> open;
    bool inString = false;
    bool stringIsKey = false;
    std::size_t stringStart = 0;
    bool expectKey = false;
    bool expectValue = false;
    std::string_view lastKey;
    std::string_view memberKey;
    const auto atTop = [&] { return open.size() == 1 && open.back() == '{'; };
    for (std::size_t i = 0; i < offset; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"' || c == '\n') {
                inString = false;
                if (stringIsKey) lastKey = text.substr(stringStart + 1, i - stringStart - 1);
            }
            continue;
        }
        if (c == '/' && i + 1 < offset && text[i + 1] == '/') {
            while (i < offset && text[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < offset && text[i + 1] == '*') {
            const std::size_t close = text.find("*/", i + 2);
            if (close == std::string_view::npos || close + 2 > offset) return {};
            i = close + 1;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            stringStart = i;
            stringIsKey = atTop() && expectKey;
            if (stringIsKey) expectKey = false;
            if (atTop()) expectValue = false;
            break;
        case '{':
        case '[':
            if (atTop()) expectValue = false;
            open.push_back(c);
            if (atTop()) expectKey = true;
            break;
        case '}':
        case ']':
            if (!open.empty()) open.pop_back();
            break;
        case ',':
            if (atTop()) {
                expectKey = true;
                expectValue = false;
            }
            break;
        case ':':
            if (atTop()) {
                expectKey = false;
                expectValue = true;
                memberKey = lastKey;
            }
            break;
        default:
            break;
        }
    }
    if (!atTop()) return {};
    if (inString) {
        if (stringIsKey) return {Place::quotedKey, stringStart + 1, {}};
        return {};
    }
    std::size_t word = offset;
    while (word > 0 && wordByte(text[word - 1])) --word;
    if (expectKey) return {Place::key, word, {}};
    if (expectValue) return {Place::value, word, memberKey};
    return {};
}

// Tells whether the key `raw` (as written) selects `setting`, as the reader
// matches keys.
bool selects(std::string_view raw, Setting setting)
{
    class Selected final : public Observer {
    public:
        void member(const MemberEvent& event) override { setting = event.setting; }
        std::optional<Setting> setting;
    } selected;
    Config scratch;
    (void)decodeConfig("{\"" + std::string(raw) + "\":null}", scratch, &selected);
    return selected.setting == setting;
}

// Tells whether the key `raw` (as written) is `key` in any case, as the
// reader matches keys.
bool sameKey(std::string_view raw, std::string_view key)
{
    if (raw.size() != key.size()) return false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i] >= 'A' && raw[i] <= 'Z' ? char(raw[i] - 'A' + 'a') : raw[i];
        const char k = key[i] >= 'A' && key[i] <= 'Z' ? char(key[i] - 'A' + 'a') : key[i];
        if (c != k) return false;
    }
    return true;
}

// Returns the settings that a top-level key of `text` selects, leaving out
// the key whose opening quote is at `skip`: a forgiving walk over strings,
// comments and brackets, for a document being typed.
std::array<bool, kSettingCount> settingsSet(std::string_view text, std::size_t skip)
{
    std::array<bool, kSettingCount> set{};
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t open = i;
            for (++i; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i) {
                if (text[i] == '\\') ++i;
            }
            const std::size_t next = text.find_first_not_of(" \t\r\n", std::min(i + 1, text.size()));
            if (depth != 1 || open == skip || next == std::string_view::npos || text[next] != ':') continue;
            const std::string_view raw = text.substr(open + 1, std::min(i, text.size()) - open - 1);
            for (std::size_t k = 0; k < kSettingCount; ++k) {
                if (sameKey(raw, settingKey(Setting(k)))) set[k] = true;
            }
        } else if (text.compare(i, 2, "//") == 0) {
            i = std::min(text.find('\n', i), text.size());
        } else if (text.compare(i, 2, "/*") == 0) {
            i = std::min(text.find("*/", i + 2), text.size()) + 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return set;
}

// Tells whether a member inserted before `at` needs a comma after it: the
// next thing past blanks and comments starts another member.
bool needsComma(std::string_view text, std::size_t at)
{
    while (at < text.size()) {
        const char c = text[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++at;
        } else if (text.compare(at, 2, "//") == 0) {
            at = text.find('\n', at);
        } else if (text.compare(at, 2, "/*") == 0) {
            const std::size_t close = text.find("*/", at + 2);
            at = close == std::string_view::npos ? close : close + 2;
        } else {
            return c == '"' || c == '\'' || wordByte(c);
        }
    }
    return false;
}

}  // namespace

Json completionAt(std::string_view text, std::size_t offset, Encoding encoding, bool snippets)
{
    offset = std::min(offset, text.size());
    const Place place = placeOf(text, offset);
    Json items = Json::array();
    if (place.kind == Place::other) return items;
    // A quoted key is replaced up to its closing quote, on the same line; when
    // no ':' follows, the quote too, and a value goes in.
    std::size_t replaceEnd = offset;
    bool withValue = place.kind == Place::key;
    if (place.kind == Place::quotedKey) {
        while (replaceEnd < text.size() && wordByte(text[replaceEnd])) ++replaceEnd;
        if (replaceEnd < text.size() && text[replaceEnd] == '"') {
            const std::size_t next = text.find_first_not_of(" \t", replaceEnd + 1);
            withValue = next == std::string_view::npos || text[next] != ':';
            if (withValue) ++replaceEnd;
        }
    }
    const std::size_t offsets[] = {place.replaceBegin, replaceEnd};
    const std::vector<TextPosition> at = positionsOf(text, offsets, encoding);
    const Json range = rangeJson(at[0], at[1]);
    auto item = [&](std::string label, std::string newText, int kind, std::string detail, bool snippet) {
        Json made = {{"label", label},
                     {"kind", kind},
                     {"detail", std::move(detail)},
                     {"filterText", label},
                     {"textEdit", {{"range", range}, {"newText", std::move(newText)}}}};
        if (snippet) made["insertTextFormat"] = kSnippet;
        return made;
    };
    if (place.kind == Place::value) {
        if (!selects(place.memberKey, Setting::WebserverSecure)) return items;
        for (const char* literal : {"true", "false"}) items.push_back(item(literal, literal, kValue, "boolean", false));
        return items;
    }
    // The settings that another member sets already are left out.
    const std::array<bool, kSettingCount> set =
        settingsSet(text, place.kind == Place::quotedKey ? place.replaceBegin - 1 : std::string_view::npos);
    const bool comma = needsComma(text, replaceEnd);
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        if (set[i]) continue;
        const auto setting = Setting(i);
        const std::string key(settingKey(setting));
        const std::string detail = isBoolean(setting) ? "boolean setting" : "text setting";
        if (!withValue) {
            items.push_back(item(key, key, kProperty, detail, false));
            continue;
        }
        std::string value = isBoolean(setting) ? (snippets ? "${1|true,false|}" : "true") : (snippets ? "\"$1\"" : "\"\"");
        std::string newText = (place.kind == Place::quotedKey ? key + "\": " : "\"" + key + "\": ") + value;
        if (comma) newText += ",";
        items.push_back(item(key, std::move(newText), kProperty, detail, snippets));
    }
    return items;
}

}  // namespace kestrum::tool::lsp
