// The language server's features that read the syntax tree, in-process:
// completion at the places a person types, the folds of containers and
// comments, and answers that stay bounded on documents nested without end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "lsp/completion.hpp"
#include "lsp/folding.hpp"
#include "lsp/outline.hpp"
#include "lsp/selection.hpp"
#include "syntax/tree.hpp"

namespace {

using namespace kestrum::tool::lsp;

// Applies the edits of completion item `item` to `text`, the last one first.
std::string applied(const std::string& text, const Json& item)
{
    std::vector<Json> edits = {item["textEdit"]};
    if (item.contains("additionalTextEdits")) {
        for (const Json& edit : item["additionalTextEdits"]) edits.push_back(edit);
    }
    std::vector<std::pair<std::size_t, const Json*>> at;
    for (const Json& edit : edits) {
        const TextPosition start{edit["range"]["start"]["line"], edit["range"]["start"]["character"]};
        at.emplace_back(offsetAt(text, start, Encoding::utf16), &edit);
    }
    std::sort(at.begin(), at.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string out = text;
    for (const auto& [begin, edit] : at) {
        const TextPosition end{(*edit)["range"]["end"]["line"], (*edit)["range"]["end"]["character"]};
        out.replace(begin, offsetAt(text, end, Encoding::utf16) - begin, (*edit)["newText"].get<std::string>());
    }
    return out;
}

TEST(LspCompletion, ThePlacesAPersonTypesAt)
{
    const struct {
        const char* name;
        std::string text;     // '|' marks the cursor
        std::size_t offered;  // how many items
        const char* label;    // an item, and the text choosing it makes
        std::string made;
    } cases[] = {
        {"a first member", "{|}", 9, "logLevel", "{\"logLevel\": \"\"}"},
        {"a member before the next, after a comment", "{ /* c */ |\n \"logLevel\": \"x\" }", 8, "latexEngine",
         "{ /* c */ \"latexEngine\": \"\",\n \"logLevel\": \"x\" }"},
        {"after a member with no comma, before a closer", "{ \"logLevel\": \"x\" | }", 8, "latexEngine",
         "{ \"logLevel\": \"x\", \"latexEngine\": \"\" }"},
        {"a bare key with its colon gets quotes", "{ logLe|: \"x\" }", 9, "logLevel", "{ \"logLevel\": \"x\" }"},
        {"a quoted key with its colon: only its text, and the key it had is offered",
         "{ \"logLe|vel\": \"x\", \"latexEngine\": \"y\" }", 8, "logLevel",
         "{ \"logLevel\": \"x\", \"latexEngine\": \"y\" }"},
        {"a key after a conflict marker: the comma goes after the member, not the marker",
         "{\n  \"logLevel\": \"a\"\n=======\n  |\n}", 8, "latexEngine",
         "{\n  \"logLevel\": \"a\",\n=======\n  \"latexEngine\": \"\"\n}"},
        {"the boolean with no value yet, before a member", "{ \"webserverSecure\": |\n \"logLevel\": \"x\" }", 2,
         "false", "{ \"webserverSecure\": false,\n \"logLevel\": \"x\" }"},
        {"a text setting's value", "{ \"logLevel\": | }", 0, "", ""},
        {"inside a line comment", "{ // a|\n}", 0, "", ""},
        {"inside a block comment", "{ /* a| */ }", 0, "", ""},
        {"a key of a nested object", "{ \"smtp\": { | } }", 0, "", ""},
        {"after the top-level object", "{ }|", 0, "", ""},
        {"before it", "| { }", 0, "", ""},
        {"a top-level array", "[ | ]", 0, "", ""},
        {"inside a text value", "{ \"webserverSecure\": \"t|\" }", 0, "", ""},
        {"just after a closed key", "{ \"logLevel\"| }", 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        const std::size_t cursor = text.find('|');
        text.erase(cursor, 1);
        const Json items = completionAt(text, cursor, Encoding::utf16, false);
        ASSERT_EQ(items.size(), c.offered) << items.dump();
        if (c.offered == 0) continue;
        const auto item =
            std::find_if(items.begin(), items.end(), [&](const Json& i) { return i["label"] == c.label; });
        ASSERT_NE(item, items.end());
        EXPECT_EQ(applied(text, *item), c.made);
    }
}

TEST(LspFolding, ContainersAndBlockCommentsThatSpanLines)
{
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> folds;  // "start-end" and "start-end comment"
    } cases[] = {
        {"a closer at its line's start stays in view", "{\n  \"a\": 1\n}\n", {"0-1"}},
        {"a closer after a value folds with it", "{\n  \"a\": [1,\n    2]}", {"0-2", "1-2"}},
        {"a container on one line does not fold", "{\"a\": [1, 2]}\n", {}},
        {"a container that never closes folds to its last value", "{\n  \"a\": {\n    \"b\": 1\n", {"0-2", "1-2"}},
        {"a block comment, closed or not", "/* a\n b */\n{}\n/* c\n d", {"0-1 comment", "3-4 comment"}},
        {"a one-line block comment does not fold", "{ /* a */\n}", {}},
        {"a closer on the line after the opener", "{\n}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> folds;
        for (const Json& fold : foldingRanges(kestrum::syntax::parse(c.text), Encoding::utf16)) {
            folds.push_back(std::to_string(fold["startLine"].get<int>()) + "-" +
                            std::to_string(fold["endLine"].get<int>()) +
                            (fold.contains("kind") ? " " + fold["kind"].get<std::string>() : ""));
        }
        EXPECT_EQ(folds, c.folds);
    }
}

// Returns how deep `value` nests through `link` (a symbol's last child, or a range's parent).
std::size_t depthOf(const Json* value, const char* link)
{
    std::size_t depth = 0;
    while (value != nullptr) {
        ++depth;
        const auto next = value->find(link);
        if (next == value->end()) break;
        value = next->is_array() ? (next->empty() ? nullptr : &next->back()) : &*next;
    }
    return depth;
}

TEST(LspStructure, AnswersOnDocumentsNestedWithoutEndStayBounded)
{
    constexpr std::size_t kLevels = 100000;
    std::string objects;
    for (std::size_t i = 0; i < kLevels; ++i) objects += "{\"a\":\n";
    std::string arrays(kLevels, '[');
    for (const std::string& text : {objects, arrays}) {
        const kestrum::syntax::Tree tree = kestrum::syntax::parse(text);
        const Json symbols = documentSymbols(tree, Encoding::utf16);
        ASSERT_FALSE(symbols.empty());
        EXPECT_EQ(depthOf(&symbols.front(), "children"), kOutlineDepth);
        const std::size_t offsets[] = {text.size() - 1};
        const Json ranges = selectionRanges(tree, offsets, Encoding::utf16);
        ASSERT_EQ(ranges.size(), 1u);
        EXPECT_EQ(depthOf(&ranges[0], "parent"), kSelectionDepth);
        // The outermost range is still the whole document.
        const Json* outer = &ranges[0];
        while (outer->contains("parent")) outer = &(*outer)["parent"];
        EXPECT_EQ((*outer)["range"]["start"], (Json{{"line", 0}, {"character", 0}}));
        // Every answer can be written out for the client.
        EXPECT_FALSE(serialize(symbols).empty());
        EXPECT_FALSE(serialize(ranges).empty());
        EXPECT_FALSE(serialize(foldingRanges(tree, Encoding::utf16)).empty());
    }
}

// Returns how many symbols `symbols` holds at each level, from the top.
std::vector<std::size_t> symbolsPerLevel(const Json& symbols)
{
    std::vector<std::size_t> out;
    std::vector<const Json*> level = {&symbols};
    while (true) {
        std::vector<const Json*> next;
        std::size_t count = 0;
        for (const Json* list : level) {
            count += list->size();
            for (const Json& symbol : *list) next.push_back(&symbol["children"]);
        }
        if (count == 0) return out;
        out.push_back(count);
        level = std::move(next);
    }
}

TEST(LspOutline, AWideDocumentListsTheLevelsThatFitWhole)
{
    const auto members = [](std::size_t count, const char* value) {
        std::string text = "{";
        for (std::size_t i = 0; i < count; ++i) text += (i ? ",\n\"k" : "\n\"k") + std::to_string(i) + "\": " + value;
        return text + "\n}";
    };
    const struct {
        const char* name;
        std::string text;
        std::vector<std::size_t> perLevel;
    } cases[] = {
        {"every level fits", members(100, "{\"a\": [{\"b\": 1}]}"), {100, 100, 100, 100}},
        {"the second level would pass the limit", members(3000, "{\"a\": 1, \"b\": 2, \"c\": 3, \"d\": 4}"),
         {3000}},
        {"the top level alone passes it: its first members", members(kOutlineSymbols + 5, "1"), {kOutlineSymbols}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(symbolsPerLevel(documentSymbols(kestrum::syntax::parse(c.text), Encoding::utf16)), c.perLevel);
    }
}

// Returns the byte range of protocol Range `range` in `text`.
std::pair<std::size_t, std::size_t> spanOf(std::string_view text, const Json& range)
{
    const TextPosition start{range["start"]["line"], range["start"]["character"]};
    const TextPosition end{range["end"]["line"], range["end"]["character"]};
    return {offsetAt(text, start, Encoding::utf16), offsetAt(text, end, Encoding::utf16)};
}

// Checks that each symbol's range holds its name's and its children's.
void expectNested(std::string_view text, const Json& symbols, std::pair<std::size_t, std::size_t> around)
{
    for (const Json& symbol : symbols) {
        const auto range = spanOf(text, symbol["range"]);
        const auto name = spanOf(text, symbol["selectionRange"]);
        EXPECT_FALSE(symbol["name"].get<std::string>().empty());
        EXPECT_TRUE(around.first <= range.first && range.second <= around.second);
        EXPECT_TRUE(range.first <= name.first && name.second <= range.second);
        expectNested(text, symbol["children"], range);
    }
}

TEST(LspStructure, EveryPlaceOfEveryPrefixOfBrokenDocuments)
{
    // Typed one byte at a time, with the cursor anywhere: a completion's edit
    // covers the cursor on one line, each selection range holds the one
    // inside it, and each symbol holds its name and its children.
    const std::string documents[] = {
        "{\n  // c\n  \"logLevel\": \"d\u00e9\", /* n\n */\n  \"smtp\": {\"a\": [1, {\"b\": tr}],\n}\n",
        "{\n<<<<<<< HEAD\n  \"logLevel\": 'a',\n=======\n  webserverSecure: \"b\n>>>>>>> x\n  \"la\"\n",
    };
    for (const std::string& document : documents) {
        for (std::size_t size = 0; size <= document.size(); ++size) {
            const std::string text = document.substr(0, size);
            SCOPED_TRACE(text);
            const kestrum::syntax::Tree tree = kestrum::syntax::parse(text);
            std::vector<std::size_t> offsets;
            for (std::size_t offset = 0; offset <= size; ++offset) {
                offsets.push_back(offset);
                for (const Json& item : completionAt(text, offset, Encoding::utf16, true)) {
                    const Json& range = item["textEdit"]["range"];
                    const auto [begin, end] = spanOf(text, range);
                    EXPECT_TRUE(begin <= offset && offset <= end) << item.dump();
                    EXPECT_EQ(range["start"]["line"], range["end"]["line"]);
                }
            }
            const Json ranges = selectionRanges(tree, offsets, Encoding::utf16);
            ASSERT_EQ(ranges.size(), offsets.size());
            for (std::size_t i = 0; i < offsets.size(); ++i) {
                std::pair<std::size_t, std::size_t> inner{offsets[i], offsets[i]};
                for (const Json* at = &ranges[i]; at != nullptr;
                     at = at->contains("parent") ? &(*at)["parent"] : nullptr) {
                    const auto span = spanOf(text, (*at)["range"]);
                    EXPECT_TRUE(span.first <= inner.first && inner.second <= span.second);
                    if (at != &ranges[i]) {
                        EXPECT_NE(span, inner);
                    }
                    inner = span;
                }
                EXPECT_EQ(inner, (std::pair<std::size_t, std::size_t>{0, size}));
            }
            expectNested(text, documentSymbols(tree, Encoding::utf16), {0, size});
        }
    }
}

}  // namespace
