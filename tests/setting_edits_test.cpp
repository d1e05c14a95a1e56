// The edits that set, remove and lay out members: tables of the layouts
// files come in, then generated documents (strict JSON and JSON with
// comments) for every setting and values with quotes, backslashes, control
// characters and non-ASCII text. Set and unset must give a document that
// loads (or that the repair makes load) with the value asked for, every
// other setting as it was, and every byte outside the edited member kept;
// the layout must keep every setting and every token and be its own layout.
// KESTRUM_EDIT_PROPERTY_CASES and KESTRUM_EDIT_PROPERTY_SEED ask for a longer run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/repair.hpp"
#include "kestrum/json_reader.hpp"
#include "syntax/edits.hpp"
#include "syntax/format.hpp"
#include "syntax/members.hpp"

namespace kestrum::syntax {
namespace {

std::string set(std::string_view document, Setting setting, std::string_view value, bool all = false)
{
    const Tree tree = parse(document);
    const SettingEdits edits = setEdits(tree, setting, value, all);
    if (!edits.refusal.empty()) return "refused: " + std::string(edits.refusal);
    return applyTextEdits(document, edits.edits);
}

std::string unset(std::string_view document, Setting setting)
{
    return applyTextEdits(document, unsetEdits(parse(document), setting).edits);
}

std::optional<std::string> format(std::string_view document, std::optional<std::string> indent = std::nullopt)
{
    const std::optional<std::vector<TextEdit>> edits = formatEdits(parse(document), FormatOptions{std::move(indent)});
    if (!edits) return std::nullopt;
    return applyTextEdits(document, *edits);
}

TEST(SettingEdits, JsonTextsEscapeWhatJsonMust)
{
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {R"(C:\new\table\log.txt)", R"("C:\\new\\table\\log.txt")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {"a\tb\nc\rd\be\ff", R"("a\tb\nc\rd\be\ff")"},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
        {"/etc/x \xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", "\"/etc/x \xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonText(c.text), c.json);
        EXPECT_EQ(decodedText(jsonText(c.text)), c.text);
    }
}

struct SetCase {
    const char* name;
    const char* document;
    Setting setting;
    const char* value;
    bool all;
    const char* expected;
};

TEST(SettingEdits, SetChangesTheWinnerOrAddsAMemberInTheFilesStyle)
{
    using enum Setting;
    const SetCase cases[] = {
        {"the value alone changes", "{\n  \"logLevel\": \"info\", // keep\n  \"x\": 1\n}\n", LogLevel, "\"debug\"", false,
         "{\n  \"logLevel\": \"debug\", // keep\n  \"x\": 1\n}\n"},
        {"the last of several wins", R"({"logLevel": "a", "LOGLEVEL": "b", "x": 1})", LogLevel, "\"c\"", false,
         R"({"logLevel": "a", "LOGLEVEL": "c", "x": 1})"},
        {"--all changes every one", R"({"logLevel": "a", "LOGLEVEL": "b"})", LogLevel, "\"c\"", true,
         R"({"logLevel": "c", "LOGLEVEL": "c"})"},
        {"a value of another type", R"({"webserverSecure": "true"})", WebserverSecure, "true", false,
         R"({"webserverSecure": true})"},
        {"a nested member is not the setting", "{\"a\": {\"logLevel\": 1}}", LogLevel, "\"x\"", false,
         "{\"a\": {\"logLevel\": 1}, \"logLevel\": \"x\"}"},
        {"added with the indentation", "{\n    \"logLevel\": \"info\"\n}\n", LatexEngine, "\"lualatex\"", false,
         "{\n    \"logLevel\": \"info\",\n    \"latexEngine\": \"lualatex\"\n}\n"},
        {"added with tabs and CRLF", "{\r\n\t\"logLevel\": \"info\"\r\n}", LatexEngine, "\"x\"", false,
         "{\r\n\t\"logLevel\": \"info\",\r\n\t\"latexEngine\": \"x\"\r\n}"},
        {"added after a trailing comma, with one", "{\n  // c\n  a: 1,\n}\n", LogLevel, "\"x\"", false,
         "{\n  // c\n  a: 1,\n  \"logLevel\": \"x\",\n}\n"},
        {"a comment at the end of the last line stays there", "{\n  \"a\": 1 // one\n}", LogLevel, "\"x\"", false,
         "{\n  \"a\": 1, // one\n  \"logLevel\": \"x\"\n}"},
        {"commas first on their lines", "{ \"a\": 1\n, \"b\": 2\n}", LogLevel, "\"x\"", false,
         "{ \"a\": 1\n, \"b\": 2\n, \"logLevel\": \"x\"\n}"},
        {"members on one line", R"({"a":1,"b":2})", LogLevel, "\"x\"", false, R"({"a":1,"b":2,"logLevel":"x"})"},
        {"one member on the brace's line", R"({"a": 1})", LogLevel, "\"x\"", false, R"({"a": 1, "logLevel": "x"})"},
        {"into an empty object", "{}", LogLevel, "\"x\"", false, "{\n  \"logLevel\": \"x\"\n}"},
        {"into an empty object on its lines", "{\n}\n", LogLevel, "\"x\"", false, "{\n  \"logLevel\": \"x\"\n}\n"},
        {"into an empty object with a comment", "{ /* none */ }", LogLevel, "\"x\"", false,
         "{\n  \"logLevel\": \"x\" /* none */ }"},
        {"in place of a null document", "null\n", LogLevel, "\"x\"", false, "{\n  \"logLevel\": \"x\"\n}\n"},
        {"a member without a value", "{\"logLevel\": , \"a\": 1}", LogLevel, "\"x\"", false,
         "{\"logLevel\": \"x\", \"a\": 1}"},
        {"a member without a colon", "{\"a\": 1, \"logLevel\"\n}", LogLevel, "\"x\"", false,
         "{\"a\": 1, \"logLevel\": \"x\"\n}"},
        {"a bare key, as a person means it", "{logLevel: 'info'}", LogLevel, "\"x\"", false, "{logLevel: \"x\"}"},
        {"an unclosed object", "{\"a\": 1", LogLevel, "\"x\"", false, "{\"a\": 1, \"logLevel\": \"x\""},
        {"an array is no place for a setting", "[1]", LogLevel, "\"x\"", false,
         "refused: the top-level value is not an object"},
        {"nor is nothing", "  // only\n", LogLevel, "\"x\"", false,
         "refused: the document holds no value to set a member in"},
    };
    for (const SetCase& c : cases) {
        EXPECT_EQ(set(c.document, c.setting, c.value, c.all), c.expected) << c.name;
    }
}

TEST(SettingEdits, UnsetRemovesTheMembersTheirLinesAndTheCommaLeftTrailing)
{
    using enum Setting;
    const struct {
        const char* name;
        const char* document;
        Setting setting;
        const char* expected;
    } cases[] = {
        {"the line goes", "{\n  \"a\": 1,\n  \"logLevel\": \"x\", // the level\n  \"b\": 2\n}\n", LogLevel,
         "{\n  \"a\": 1,\n  \"b\": 2\n}\n"},
        {"the last one, and the comma before it", "{\r\n  \"a\": 1,\r\n  \"logLevel\": \"x\"\r\n}", LogLevel,
         "{\r\n  \"a\": 1\r\n}"},
        {"a trailing comma stays", "{\n  a: 1,\n  logLevel: 'x',\n}", LogLevel, "{\n  a: 1,\n}"},
        {"every one", R"({"logLevel": "a", "b": 1, "LogLevel": "c"})", LogLevel, R"({"b": 1})"},
        {"on one line, the first", R"({"logLevel": "a", "b": 1})", LogLevel, R"({"b": 1})"},
        {"on one line, the last", R"({"b": 1, "logLevel": "a"})", LogLevel, R"({"b": 1})"},
        {"the only one", "{\n  \"logLevel\": \"a\"\n}\n", LogLevel, "{\n}\n"},
        {"a value over several lines", "{\n  \"a\": 1,\n  \"logLevel\": {\n    \"x\": 1\n  },\n  \"b\": 2\n}", LogLevel,
         "{\n  \"a\": 1,\n  \"b\": 2\n}"},
        {"nothing to remove", R"({"a": 1})", LogLevel, R"({"a": 1})"},
        {"a nested member stays", R"({"a": {"logLevel": 1}})", LogLevel, R"({"a": {"logLevel": 1}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(unset(c.document, c.setting), c.expected) << c.name;
}

TEST(SettingEdits, FormatLaysOutByDepthInTheFilesOwnWay)
{
    const struct {
        const char* name;
        const char* document;
        std::optional<std::string> indent;
        std::optional<std::string> expected;
    } cases[] = {
        {"minified", R"({"a":1,"b":[1,{"c":{}}],"d":[]})", std::nullopt,
         "{\n  \"a\": 1,\n  \"b\": [\n    1,\n    {\n      \"c\": {}\n    }\n  ],\n  \"d\": []\n}"},
        {"the file's tabs and CRLF, and its final line break", "{\r\n\t\"a\" :  1 ,\"b\":{ }}\r\n", std::nullopt,
         "{\r\n\t\"a\": 1,\r\n\t\"b\": {}\r\n}\r\n"},
        {"four spaces, given", "{\"a\": [1]}\n\n", std::string("    "), "{\n    \"a\": [\n        1\n    ]\n}\n"},
        {"texts keep their escapes", "{ \"a\":\"\\u00e9\\/\" }", std::nullopt, "{\n  \"a\": \"\\u00e9\\/\"\n}"},
        {"a byte order mark stays", "\xEF\xBB\xBF  {\"a\":1}", std::nullopt, "\xEF\xBB\xBF{\n  \"a\": 1\n}"},
        {"null", " null ", std::nullopt, "null"},
        {"comments are their author's", "{\"a\": 1 // x\n}", std::nullopt, std::nullopt},
        {"so are faults", "{\"a\": 1,}", std::nullopt, std::nullopt},
        {"and JSON5", "{a: 1}", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format(c.document, c.indent), c.expected) << c.name;
        if (c.expected) {
            EXPECT_EQ(format(*c.expected, c.indent), c.expected) << c.name << ": not its own layout";
        }
    }
}

TEST(SettingEdits, RangeFormattingKeepsTheEditsWithinTheRange)
{
    const std::string document = R"({"a":1,"b":2})";
    const std::vector<TextEdit> edits = *formatEdits(parse(document));
    const std::size_t b = document.find("\"b\"");
    const std::vector<TextEdit> within = editsWithin(edits, b, document.size());
    ASSERT_FALSE(within.empty());
    for (const TextEdit& edit : within) EXPECT_GE(edit.offset, b);
    EXPECT_LT(within.size(), edits.size());
}

std::uint64_t environmentNumber(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// Generated documents: some settings (a few twice, in another case), keys
// that select none with nested values, in one of several layouts; as strict
// JSON, or with comments and a trailing comma.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : random_(seed) {}

    std::string document(bool withComments)
    {
        const std::string nl = pick({"\n", "\r\n", "\r"});
        const std::string unit = pick({"  ", "    ", "\t"});
        const bool oneLine = chance(0.2);
        const bool commaFirst = !oneLine && chance(0.1);
        const std::string gap = oneLine ? pick({"", " "}) : nl + unit;
        std::vector<std::string> members;
        for (std::size_t s = 0; s < kSettingCount; ++s) {
            if (!chance(0.5)) continue;
            const auto setting = static_cast<Setting>(s);
            members.push_back(jsonText(keyOf(setting)) + ": " + valueFor(setting));
            if (chance(0.15)) members.push_back(jsonText(keyOf(setting)) + ":" + valueFor(setting));
        }
        for (const char* key : {"extra", "cl\xC3\xA9", "nested"}) {
            if (chance(0.3)) members.push_back(jsonText(key) + ": " + pick({"[1, {\"logLevel\": 2}]", "{\"a\": null}", "-1.5e3", "\"v\""}));
        }
        std::shuffle(members.begin(), members.end(), random_);
        std::string out = withComments && chance(0.5) ? "// settings" + nl : "";
        out += "{";
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (commaFirst) {
                // Commas first on their lines, as some write to keep diffs small.
                out += (i == 0 ? " " : nl + ", ") + members[i];
                continue;
            }
            out += gap;
            if (withComments && !oneLine && chance(0.2)) out += "/* before */ ";
            out += members[i];
            if (i + 1 < members.size() || (withComments && chance(0.5))) out += ",";
            if (withComments && !oneLine && chance(0.3)) out += " // after";
        }
        out += (oneLine ? std::string() : nl) + "}";
        if (chance(0.7)) out += nl;
        return out;
    }

    // A value the person means: any text of the characters that need care.
    std::string text()
    {
        static const char* const pieces[] = {"a", "Z", "/", "\\", "\"", "'", " ", "\t", "\n", "\r", "\x01", "\x1f",
                                             "\x7f", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "C:\\new", "\\u0041"};
        std::string out;
        const std::size_t length = random_() % 8;
        for (std::size_t i = 0; i < length; ++i) out += pieces[random_() % std::size(pieces)];
        return out;
    }

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    std::size_t below(std::size_t n) { return random_() % n; }

private:
    std::string pick(std::initializer_list<const char*> choices)
    {
        return *(choices.begin() + random_() % choices.size());
    }
    std::string keyOf(Setting setting)
    {
        std::string key(settingKey(setting));
        if (chance(0.2)) {
            for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
        }
        return key;
    }
    std::string valueFor(Setting setting)
    {
        if (isBoolean(setting)) return chance(0.5) ? "true" : "false";
        return jsonText(text());
    }
    std::mt19937_64 random_;
};

// Returns the settings that `document` loads, or that its safe repair loads.
std::optional<Config> settingsOf(std::string_view document)
{
    Config config;
    if (decodeConfig(document, config).ok()) return config;
    const tool::Repair repair = tool::repairDocument(document, false);
    Config repaired;
    if (decodeConfig(repair.document, repaired).ok()) return repaired;
    return std::nullopt;
}

bool sameExcept(const Config& a, const Config& b, Setting except)
{
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto s = static_cast<Setting>(i);
        if (s == except) continue;
        if (isBoolean(s) ? a.WebserverSecure != b.WebserverSecure : textSetting(a, s) != textSetting(b, s)) return false;
    }
    return true;
}

bool holds(const Config& config, Setting setting, std::string_view value)
{
    return isBoolean(setting) ? config.WebserverSecure == (value == "true") : textSetting(config, setting) == value;
}

// Returns the byte range of the top-level members' region that an edit may
// touch: the winner's value when one selects `setting`, else from the end of
// the last member (or the object's opener) to the end of the document.
std::pair<std::size_t, std::size_t> editableRange(const Tree& tree, Setting setting)
{
    std::optional<MemberFacts> last;
    const std::vector<MemberFacts> members = topLevelMembers(tree);
    for (const MemberFacts& m : members) {
        if (m.setting == setting) last = m;
    }
    if (last && last->value) return {tree.nodeBegin(*last->value), tree.nodeEnd(*last->value)};
    if (!members.empty()) return {tree.nodeEnd(members.back().node), tree.document.size()};
    return {tree.nodeBegin(*topValue(tree)), tree.document.size()};
}

TEST(SettingEdits, PropertiesHoldOverGeneratedDocuments)
{
    const std::uint64_t cases = environmentNumber("KESTRUM_EDIT_PROPERTY_CASES", 400);
    const std::uint64_t seed = environmentNumber("KESTRUM_EDIT_PROPERTY_SEED", 34);
    Generator generate(seed);
    std::uint64_t strict = 0;
    for (std::uint64_t n = 0; n < cases; ++n) {
        const bool withComments = n % 3 == 2;
        const std::string before = generate.document(withComments);
        const auto setting = static_cast<Setting>(generate.below(kSettingCount));
        const std::string value = isBoolean(setting) ? (generate.chance(0.5) ? "true" : "false") : generate.text();
        SCOPED_TRACE(::testing::PrintToString(before) + " set " + std::string(settingKey(setting)) + " to " +
                     ::testing::PrintToString(value));
        const std::optional<Config> old = settingsOf(before);
        ASSERT_TRUE(old) << "the generator made a document that does not load";
        Config loaded;
        const bool loads = decodeConfig(before, loaded).ok();
        strict += loads;

        // set: the value, every other setting as it was, the bytes outside the member kept.
        const Tree tree = parse(before);
        const SettingEdits edits = setEdits(tree, setting, isBoolean(setting) ? value : jsonText(value), false);
        ASSERT_TRUE(edits.refusal.empty());
        const std::string after = applyTextEdits(before, edits.edits);
        if (loads) {
            Config now;
            ASSERT_TRUE(decodeConfig(after, now).ok()) << ::testing::PrintToString(after);
        }
        const std::optional<Config> now = settingsOf(after);
        ASSERT_TRUE(now) << ::testing::PrintToString(after);
        EXPECT_TRUE(holds(*now, setting, value)) << ::testing::PrintToString(after);
        EXPECT_TRUE(sameExcept(*old, *now, setting)) << ::testing::PrintToString(after);
        const auto [begin, end] = after == before ? std::pair<std::size_t, std::size_t>(0, before.size())
                                                  : editableRange(tree, setting);
        std::size_t prefix = 0;
        while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
        std::size_t suffix = 0;
        while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
               before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
            ++suffix;
        }
        EXPECT_GE(prefix, begin) << ::testing::PrintToString(after);
        EXPECT_LE(before.size() - suffix, end) << ::testing::PrintToString(after);
        // Setting it again changes nothing.
        EXPECT_EQ(applyTextEdits(after, setEdits(parse(after), setting, isBoolean(setting) ? value : jsonText(value), false).edits),
                  after);

        // unset: no member selects it, every other setting and member as it was.
        const std::string removed = applyTextEdits(before, unsetEdits(tree, setting).edits);
        if (loads) {
            Config gone;
            ASSERT_TRUE(decodeConfig(removed, gone).ok()) << ::testing::PrintToString(removed);
        }
        const std::optional<Config> gone = settingsOf(removed);
        ASSERT_TRUE(gone) << ::testing::PrintToString(removed);
        EXPECT_TRUE(holds(*gone, setting, isBoolean(setting) ? "false" : "")) << ::testing::PrintToString(removed);
        EXPECT_TRUE(sameExcept(*old, *gone, setting)) << ::testing::PrintToString(removed);
        const Tree removedTree = parse(removed);
        std::vector<std::string> kept;
        for (const MemberFacts& m : topLevelMembers(tree)) {
            if (m.setting != setting) kept.emplace_back(before.substr(tree.nodeBegin(m.node), tree.nodeEnd(m.node) - tree.nodeBegin(m.node)));
        }
        std::vector<std::string> left;
        for (const MemberFacts& m : topLevelMembers(removedTree)) {
            EXPECT_NE(m.setting, setting);
            left.emplace_back(removed.substr(removedTree.nodeBegin(m.node), removedTree.nodeEnd(m.node) - removedTree.nodeBegin(m.node)));
        }
        EXPECT_EQ(left, kept);

        // format: only for plain JSON; the same settings and tokens, its own layout.
        const std::optional<std::string> laidOut = format(before);
        EXPECT_EQ(laidOut.has_value(), loads);
        if (!laidOut) continue;
        Config formatted;
        ASSERT_TRUE(decodeConfig(*laidOut, formatted).ok()) << ::testing::PrintToString(*laidOut);
        EXPECT_TRUE(sameExcept(loaded, formatted, Setting::WebserverSecure) && loaded.WebserverSecure == formatted.WebserverSecure);
        EXPECT_EQ(format(*laidOut), laidOut) << "not its own layout";
        const Tree a = parse(before);
        const Tree b = parse(*laidOut);
        std::vector<std::string_view> tokensBefore, tokensAfter;
        for (std::size_t t = 0; t < a.tokenCount(); ++t) {
            if (!isTrivia(a.kind(t))) tokensBefore.push_back(a.tokenText(t));
        }
        for (std::size_t t = 0; t < b.tokenCount(); ++t) {
            if (!isTrivia(b.kind(t))) tokensAfter.push_back(b.tokenText(t));
        }
        EXPECT_EQ(tokensBefore, tokensAfter);
        EXPECT_EQ(laidOut->ends_with('\n'), before.ends_with('\n'));
        if (HasFailure()) return;
    }
    std::cout << cases << " documents (" << strict << " strict JSON, the others with comments) held\n";
}

}  // namespace
}  // namespace kestrum::syntax
