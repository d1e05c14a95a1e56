// Tells a key's place from a value's in a document being typed, with a
// forgiving walk from its start to the cursor, and offers what fits there.
#include "lsp/completion.hpp"

#include <vector>

#include "kestrum/config.hpp"
#include "kestrum/json_reader.hpp"

namespace kestrum::tool::lsp {
namespace {

// Works out what fits at the cursor in text that is still being typed, then builds the matching
// items. `placeOf` walks from the start to the cursor, tracking open brackets, strings and
// comments, and answers only for the top-level object. `completionAt` turns that place into
// setting keys or boolean literals. For a value it asks the real reader, through `selects`, which
// setting the key names, so matching follows the reader's own rules. The enumerators are the
// protocol's CompletionItemKind numbers.
enum CompletionKind { kProperty = 10, kValue = 12 };

// Where the cursor is, as far as completion cares.
struct Place {
    // The default is `other`, so returning `{}` from `placeOf` means that nothing is offered.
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
    // The key string closed last; it becomes `memberKey` only when its colon is seen.
    std::string_view lastKey;
    std::string_view memberKey;
    // True directly inside the outermost object: in `{"a": {` two brackets are open, and inside a
    // top-level array the one open bracket is '['.
    const auto atTop = [&] { return open.size() == 1 && open.back() == '{'; };
    for (std::size_t i = 0; i < offset; ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped byte, so that `\"` does not close the string.
            if (c == '\\') {
                ++i;
            } else if (c == '"' || c == '\n') {
                inString = false;
                // Takes the bytes between the quotes: opened at 2 and closed at 9, the key is the
                // 6 bytes from 3.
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
            // The comment is still open at the cursor, where nothing fits.
            if (close == std::string_view::npos || close + 2 > offset) return {};
            // Stops on the closing '/', which the loop's own increment then passes.
            i = close + 1;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            stringStart = i;
            // A string at the top level is a key only where one is due; after a colon it is a
            // value.
            stringIsKey = atTop() && expectKey;
            if (stringIsKey) expectKey = false;
            if (atTop()) expectValue = false;
            break;
        case '{':
        case '[':
            // Tested before the push, while the enclosing object is still on top: the bracket
            // itself is the value that was awaited. The test after the push succeeds only for the
            // outermost '{', where a key comes next.
            if (atTop()) expectValue = false;
            open.push_back(c);
            if (atTop()) expectKey = true;
            break;
        case '}':
        case ']':
            // Closers are not matched by type, and a stray one is ignored, since the text may be
            // half written.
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
        // Letters and digits leave the expectations alone, so that in `{"a": tr` the cursor after
        // `tr` is still at a value.
        default:
            break;
        }
    }
    if (!atTop()) return {};
    if (inString) {
        // Starts after the opening quote, which stays in the text.
        if (stringIsKey) return {Place::quotedKey, stringStart + 1, {}};
        return {};
    }
    // Goes back over the part already typed, so that the item replaces it: in `{we` with the
    // cursor at 3, the replacement starts at 1.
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
    // Only the observer's event matters here, not the decoded result. Null serves as the value
    // because it suits a boolean and a text setting alike.
    Config scratch;
    (void)decodeConfig("{\"" + std::string(raw) + "\":null}", scratch, &selected);
    // If no member was reported the optional is empty and equals no setting.
    return selected.setting == setting;
}

}  // namespace

Json completionAt(std::string_view text, std::size_t offset, Encoding encoding)
{
    // `placeOf` indexes the text up to the offset, so it must not pass the end.
    offset = std::min(offset, text.size());
    const Place place = placeOf(text, offset);
    Json items = Json::array();
    if (place.kind == Place::other) return items;
    // A quoted key is replaced up to its closing quote, on the same line.
    std::size_t replaceEnd = offset;
    if (place.kind == Place::quotedKey) {
        while (replaceEnd < text.size() && wordByte(text[replaceEnd])) ++replaceEnd;
    }
    const std::size_t offsets[] = {place.replaceBegin, replaceEnd};
    const std::vector<TextPosition> at = positionsOf(text, offsets, encoding);
    const Json range = rangeJson(at[0], at[1]);
    auto item = [&](std::string label, std::string newText, int kind, std::string detail) {
        // `filterText` is the bare word because `newText` can begin with a quote, which what the
        // user has typed so far does not.
        return Json{{"label", label},
                    {"kind", kind},
                    {"detail", std::move(detail)},
                    {"filterText", label},
                    {"textEdit", {{"range", range}, {"newText", std::move(newText)}}}};
    };
    if (place.kind == Place::value) {
        // Text settings have no fixed values to offer.
        if (!selects(place.memberKey, Setting::WebserverSecure)) return items;
        for (const char* literal : {"true", "false"}) items.push_back(item(literal, literal, kValue, "boolean"));
        return items;
    }
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        // Relies on the Setting enumerators running from 0 to kSettingCount - 1 without gaps.
        const auto setting = Setting(i);
        const std::string key(settingKey(setting));
        const std::string detail = isBoolean(setting) ? "boolean setting" : "text setting";
        // Inside quotes only the name is inserted; elsewhere the item brings the quotes, the colon
        // and a space.
        items.push_back(place.kind == Place::quotedKey ? item(key, key, kProperty, detail)
                                                       : item(key, "\"" + key + "\": ", kProperty, detail));
    }
    return items;
}

}  // namespace kestrum::tool::lsp
