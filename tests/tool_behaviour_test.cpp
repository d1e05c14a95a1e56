// kestrum-config's behaviours as a user sees them, held as tables: did-you-mean
// and its rename, which commas fix removes, SARIF's file URIs and fixes, how
// fix --diff groups hunks, the hints at their length limits, bytes after the
// document and bytes that are not UTF-8. Each run has a time limit, so that a
// tool that loops fails the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The status `timeout` exits with when it had to stop the tool.
constexpr int kTimedOut = 124;

class BehaviourTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(work());
        fs::create_directories(dir.path() / "scratch");
    }

    fs::path work() const { return dir.path() / "work"; }

    // Runs the tool in work/ under a time limit of 10 seconds, so that a hang
    // costs seconds rather than the suite's timeout.
    testing::ProgramRun tool(const std::vector<std::string>& args)
    {
        std::vector<std::string> limited{"10", KESTRUM_CONFIG_TOOL};
        limited.insert(limited.end(), args.begin(), args.end());
        testing::ProgramRun run =
            testing::runProgram("/usr/bin/timeout", limited, {}, work(), dir.path() / "scratch");
        if (run.status == kTimedOut) {
            hung = true;
            ADD_FAILURE() << "kestrum-config " << args.front() << " did not end";
        }
        return run;
    }

    // Writes `document` to work/config.json and runs `check --json` on it; returns its one candidate.
    json checked(const std::string& document)
    {
        dir.write("work/config.json", document);
        const testing::ProgramRun run = tool({"check", "--json", "config.json"});
        EXPECT_EQ(run.err, "");
        const json report = json::parse(run.out, nullptr, false);
        if (report.is_discarded() || report["candidates"].size() != 1) {
            ADD_FAILURE() << "check --json printed " << testing::printable(run.out);
            return json::object();
        }
        return report["candidates"][0];
    }

    // Writes `document` to work/config.json and runs `fix` with `options` on it.
    testing::ProgramRun fixed(const std::string& document, std::vector<std::string> options)
    {
        dir.write("work/config.json", document);
        options.insert(options.begin(), "fix");
        options.push_back("config.json");
        return tool(options);
    }

    testing::TempDir dir;
    bool hung = false;  // whether a run had to be stopped
};

// Returns the hint of the first problem of `candidate`, or "" when it has none.
std::string firstHint(const json& candidate)
{
    if (!candidate.contains("problems") || candidate["problems"].empty()) return "";
    const json& hint = candidate["problems"][0]["hint"];
    return hint.is_string() ? hint.get<std::string>() : "";
}

TEST_F(BehaviourTest, NearMissKeysAreNamedAndRenamedOnlyWithinTwoEdits)
{
    struct Case {
        const char* key;
        const char* suggestion;  // nullptr: no did-you-mean, and fix --unsafe leaves the key
    };
    const Case cases[] = {
        {"olgLevle", "logLevel"},      // two swaps of neighbours, each one edit
        {"olgLevl", "logLevel"},       // a swap and a deletion
        {"logLevl", "logLevel"},       // a deletion
        {"logLevell", "logLevel"},     // an insertion
        {"logLaval", "logLevel"},      // two substitutions
        {"LOGLEVLE", "logLevel"},      // case does not count
        {"log_level", "logLevel"},     // separators are dropped
        {"l.o.g.Level", "logLevel"},   // however many
        {"log file path", "logFilePath"},
        {"logLev\xC3\xA9l", "logLevel"},  // a non-ASCII letter is one character
        {"latexEngien", "latexEngine"},
        {"loxLxvxl", nullptr},  // three substitutions
        {"lvl", nullptr},       // too short to guess
        {"$schema", nullptr},
        {"$logLevel", nullptr},  // a '$' key belongs to some other tool
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string document = std::string("{\"") + c.key + "\": \"a\"}\n";
        const json candidate = checked(document);
        EXPECT_EQ(candidate["outcome"], "loaded");
        if (c.suggestion == nullptr) {
            EXPECT_EQ(candidate["warnings"], json::array());
        } else {
            ASSERT_EQ(candidate["warnings"].size(), 1u) << candidate.dump();
            const json& warning = candidate["warnings"][0];
            EXPECT_EQ(warning["kind"], "unknown-key");
            EXPECT_EQ(warning["line"], 1);
            EXPECT_EQ(warning["column"], 2);
            EXPECT_EQ(warning["key"], c.key);
            EXPECT_EQ(warning["suggestion"], c.suggestion);
            EXPECT_EQ(warning["fixable"], "unsafe");
        }

        // The rename is unsafe: plain fix leaves a file that loads as it is.
        testing::ProgramRun run = fixed(document, {});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, document);

        run = fixed(document, {"--unsafe"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string renamed =
            c.suggestion == nullptr ? document : std::string("{\"") + c.suggestion + "\": \"a\"}\n";
        EXPECT_EQ(run.out, renamed);
    }
}

TEST_F(BehaviourTest, FixRemovesACommaOnlyBeforeTheCloserThatMatches)
{
    using Kinds = std::vector<std::string>;
    struct Case {
        const char* document;
        int status;
        const char* out;  // what fix prints: nothing when a fault remains
        std::optional<Kinds> kinds;
    };
    const Case cases[] = {
        {"{\"x\": [1,]}", 0, "{\"x\": [1]}", Kinds{"trailing-comma"}},
        {"{\"logLevel\": \"a\",}", 0, "{\"logLevel\": \"a\"}", Kinds{"trailing-comma"}},
        {"{\"logLevel\": \"a\",\n}\n", 0, "{\"logLevel\": \"a\"\n}\n", Kinds{"trailing-comma"}},
        {"{\"logLevel\": \"a\"\n  ,\n}\n", 0, "{\"logLevel\": \"a\"\n}\n", Kinds{"trailing-comma"}},
        {"{\"x\": [1,,2]}", 0, "{\"x\": [1,2]}", Kinds{"doubled-comma"}},
        // A closer of the wrong kind: the comma stays, and nothing is mended.
        {"[{\"logLevel\": 12,]}", 2, "", Kinds{}},
        // Nothing is mended here either; which fixes fix lists is left open.
        {"{\"x\": [1,}", 2, "", std::nullopt},
        {"{\"x\": {\"y\": 1,]}", 2, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::printable(c.document));
        testing::ProgramRun run = fixed(c.document, {});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, c.out);

        run = fixed(c.document, {"--json"});
        const json report = json::parse(run.out, nullptr, false);
        ASSERT_FALSE(report.is_discarded()) << run.out;
        std::vector<std::string> kinds;
        for (const json& fix : report["fixes"]) kinds.push_back(fix["kind"]);
        if (c.kinds) {
            EXPECT_EQ(kinds, *c.kinds);
        }
        EXPECT_EQ(report["loaded"], c.status == 0);
    }
}

TEST_F(BehaviourTest, SarifUrisEncodeEveryByteButTheUnreserved)
{
    struct Case {
        const char* name;
        const char* uri;
    };
    const Case cases[] = {
        {"az-AZ_09.~.json", "az-AZ_09.~.json"},
        {"z", "z"},
        {"a b.json", "a%20b.json"},
        {"100%.json", "100%25.json"},
        {"caf\xC3\xA9.json", "caf%C3%A9.json"},
        {"a#b?c:d.json", "a%23b%3Fc%3Ad.json"},
        {"sub dir/z.json", "sub%20dir/z.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::printable(c.name));
        // A trailing comma: a result with a location and a fix, both naming the file.
        dir.write(fs::path("work") / c.name, "{\"logLevel\": \"a\",}");
        const testing::ProgramRun run = tool({"check", "--format", "sarif", c.name});
        EXPECT_EQ(run.status, 1) << run.err;
        const json sarif = json::parse(run.out, nullptr, false);
        ASSERT_FALSE(sarif.is_discarded()) << run.out;
        const json& results = sarif["runs"][0]["results"];
        ASSERT_EQ(results.size(), 1u) << run.out;
        EXPECT_EQ(results[0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], c.uri);
        EXPECT_EQ(results[0]["fixes"][0]["artifactChanges"][0]["artifactLocation"]["uri"], c.uri);
    }
}

TEST_F(BehaviourTest, SarifFixesNameTheBytesTheyReplace)
{
    struct Case {
        const char* document;
        const char* rule;
        json replacement;
        json properties;
    };
    const Case cases[] = {
        {"{\"logLevel\": \"a\",}", "trailing-comma", {{"deletedRegion", {{"byteOffset", 16}, {"byteLength", 1}}}},
         {{"kind", "trailing-comma"}, {"safety", "safe"}}},
        {"\xEF\xBB\xBF{\"logLevel\": \"a\"}", "byte-order-mark", {{"deletedRegion", {{"byteOffset", 0}, {"byteLength", 3}}}},
         {{"kind", "byte-order-mark"}, {"safety", "safe"}}},
        {"{\"logLevel\": \"a\" \"latexEngine\": \"b\"}", "missing-comma",
         {{"deletedRegion", {{"byteOffset", 16}, {"byteLength", 0}}}, {"insertedContent", {{"text", ","}}}},
         {{"kind", "missing-comma"}, {"safety", "safe"}}},
        {"{\"webserverSecure\": \"true\"}", "wrong-type",
         {{"deletedRegion", {{"byteOffset", 20}, {"byteLength", 6}}}, {"insertedContent", {{"text", "true"}}}},
         {{"kind", "wrong-type"}, {"safety", "unsafe"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::printable(c.document));
        dir.write("work/config.json", c.document);
        const testing::ProgramRun run = tool({"check", "--format", "sarif", "config.json"});
        EXPECT_EQ(run.status, 1) << run.err;
        const json sarif = json::parse(run.out, nullptr, false);
        ASSERT_FALSE(sarif.is_discarded()) << run.out;
        const json& results = sarif["runs"][0]["results"];
        ASSERT_EQ(results.size(), 1u) << run.out;
        EXPECT_EQ(results[0]["ruleId"], c.rule);
        ASSERT_EQ(results[0]["fixes"].size(), 1u) << run.out;
        const json& fix = results[0]["fixes"][0];
        ASSERT_EQ(fix["artifactChanges"].size(), 1u) << run.out;
        EXPECT_EQ(fix["artifactChanges"][0]["replacements"], json::array({c.replacement}));
        EXPECT_EQ(fix["properties"], c.properties);
    }
}

// Returns the lines of `text` that start with `prefix`.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(prefix)) found.push_back(line);
    }
    return found;
}

// Returns `text` without its first two lines (a diff's file headers).
std::string withoutHeaders(const std::string& text)
{
    std::size_t at = 0;
    for (int i = 0; i < 2 && at != std::string::npos; ++i) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? "" : text.substr(at);
}

TEST_F(BehaviourTest, DiffMergesHunksWhoseContextsTouch)
{
    struct Case {
        int between;  // unchanged lines between the two changed ones
        std::vector<std::string> hunks;
    };
    const Case cases[] = {
        {5, {"@@ -1,9 +1,9 @@"}},
        {6, {"@@ -1,10 +1,10 @@"}},
        {7, {"@@ -1,5 +1,5 @@", "@@ -7,5 +7,5 @@"}},
        {8, {"@@ -1,5 +1,5 @@", "@@ -8,5 +8,5 @@"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        std::string document = "{\n  \"logLevel\": \"a\", // one\n";
        std::string mended = "{\n  \"logLevel\": \"a\",\n";
        for (int i = 0; i < c.between; ++i) {
            const std::string member = "  \"_" + std::to_string(i) + "\": \"x\",\n";
            document += member;
            mended += member;
        }
        document += "  \"latexEngine\": \"b\" // two\n}\n";
        mended += "  \"latexEngine\": \"b\"\n}\n";

        const testing::ProgramRun run = fixed(document, {"--diff"});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(linesStartingWith(run.out, "@@"), c.hunks) << run.out;

        // GNU diff groups the same lines into the same hunks.
        dir.write("work/mended.json", mended);
        const testing::ProgramRun referee = testing::runProgram(
            "/usr/bin/diff", {"-u", "config.json", "mended.json"}, {}, work(), dir.path() / "scratch");
        ASSERT_EQ(referee.status, 1) << "diff could not be run: " << referee.err;
        EXPECT_EQ(withoutHeaders(run.out), withoutHeaders(referee.out));
    }
}

TEST_F(BehaviourTest, WindowsPathHintQuotesPathsUpToItsLimit)
{
    struct Case {
        std::size_t length;  // of the string's contents
        bool quoted;         // whether the hint spells the path out mended
    };
    const Case cases[] = {{12, true}, {118, true}, {119, true}, {120, false}, {200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // One backslash, so that the path holds one fault.
        const std::string tail(c.length - 7, 'x');
        const std::string path = "C:\\data" + tail;
        const json candidate = checked("{\"logFilePath\": \"" + path + "\"}\n");
        ASSERT_EQ(candidate["problems"].size(), 1u) << candidate.dump();
        EXPECT_EQ(candidate["problems"][0]["kind"], "syntax");
        EXPECT_EQ(candidate["problems"][0]["line"], 1);
        const std::string hint = firstHint(candidate);
        const std::string doubled = "C:\\\\data" + tail;
        const std::string slashed = "C:/data" + tail;
        EXPECT_EQ(hint.find(doubled) != std::string::npos, c.quoted) << hint;
        EXPECT_EQ(hint.find(slashed) != std::string::npos, c.quoted) << hint;
        // Either way the hint names the escape that is not one.
        EXPECT_NE(hint.find("'\\d'"), std::string::npos) << hint;
    }

    // A network path is recognised by its two leading backslashes, which are
    // the path's as much as the one that starts no escape, where the reader stops.
    const json candidate = checked("{\"logFilePath\": \"\\\\\\\\srv\\share\"}\n");
    std::string hint;
    for (const json& problem : candidate["problems"]) {
        if (problem["readerStop"] == true) hint = problem["hint"].get<std::string>();
    }
    EXPECT_NE(hint.find("\"\\\\\\\\\\\\\\\\srv\\\\share\""), std::string::npos) << hint;
    EXPECT_NE(hint.find("\"////srv/share\""), std::string::npos) << hint;
}

TEST_F(BehaviourTest, HintsSpellTheMendOutUpToTheirLimits)
{
    struct Case {
        const char* name;
        std::string document;
        int column;
        std::string spelt;  // what the hint quotes
        bool quoted;
    };
    const std::string word40(40, 'a');
    const std::string word41(41, 'a');
    const std::string text60(60, 'q');
    const std::string text61(61, 'q');
    const Case cases[] = {
        {"8 left open", "{\"x\":" + std::string(7, '['), 13, "']]]]]]]}'", true},
        {"9 left open", "{\"x\":" + std::string(8, '['), 14, "]]]]]]]]}", false},
        {"a word of 40", "{\"x\": [" + word40 + "]}", 8, '"' + word40 + '"', true},
        {"a word of 41", "{\"x\": [" + word41 + "]}", 8, word41, false},
        {"a key of 40", "{" + word40 + ": 1}", 2, '"' + word40 + '"', true},
        // The engine quotes a key of any length: the edit is the key in quotes.
        {"a key of 41", "{" + word41 + ": 1}", 2, '"' + word41 + '"', true},
        {"a single-quoted text of 60", "{\"logLevel\": '" + text60 + "'}", 14, '"' + text60 + '"', true},
        {"a single-quoted text of 61", "{\"logLevel\": '" + text61 + "'}", 14, text61, false},
        // Infinity is no text value to quote: JSON has no such number (a text is one of what to write instead).
        {"Infinity", "{\"x\": Infinity}", 7, "a text value takes double quotes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json candidate = checked(c.document);
        ASSERT_EQ(candidate["problems"].size(), 1u) << candidate.dump();
        EXPECT_EQ(candidate["problems"][0]["kind"], "syntax");
        EXPECT_EQ(candidate["problems"][0]["line"], 1);
        EXPECT_EQ(candidate["problems"][0]["column"], c.column);
        const std::string hint = firstHint(candidate);
        EXPECT_EQ(hint.find(c.spelt) != std::string::npos, c.quoted) << hint;
    }
    EXPECT_NE(firstHint(checked("{\"x\": Infinity}")).find("Infinity"), std::string::npos);
}

TEST_F(BehaviourTest, BytesAfterTheDocumentAreReportedAndNothingIsMended)
{
    struct Case {
        const char* document;
        int line;
        int column;
    };
    const Case cases[] = {
        {"{}\xC3\xA9", 1, 3},
        {"{}\xFF", 1, 3},
        {"{}\xC3", 1, 3},
        {"{}\n\xE2\x80\x9C", 2, 1},
        {"{} \xF0\x9F\x98\x80\n", 1, 4},
        {"{\"logLevel\": \"a\"}\n\x80\x80\x80", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::printable(c.document));
        const json candidate = checked(c.document);
        EXPECT_EQ(candidate["outcome"], "undecodable");
        ASSERT_EQ(candidate["problems"].size(), 1u) << candidate.dump();
        EXPECT_EQ(candidate["problems"][0]["kind"], "syntax");
        EXPECT_EQ(candidate["problems"][0]["line"], c.line);
        EXPECT_EQ(candidate["problems"][0]["column"], c.column);
        EXPECT_EQ(candidate["problems"][0]["fixable"], nullptr);

        // The other runs would hang as long.
        ASSERT_FALSE(hung);
        testing::ProgramRun run = fixed(c.document, {});
        ASSERT_FALSE(hung);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "");

        run = fixed(c.document, {"--json"});
        EXPECT_EQ(run.status, 2) << run.err;
        const json report = json::parse(run.out, nullptr, false);
        ASSERT_FALSE(report.is_discarded()) << run.out;
        EXPECT_EQ(report["fixes"], json::array());
        ASSERT_EQ(report["problems"].size(), 1u) << run.out;
        EXPECT_EQ(report["problems"][0]["line"], c.line);
        EXPECT_EQ(report["problems"][0]["column"], c.column);

        run = fixed(c.document, {"--diff"});
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(BehaviourTest, InvalidUtf8IsWarnedAtItsFirstByteAndReadAsWindows1252OnlyWithUnsafe)
{
    struct Case {
        const char* document;
        int line;
        int column;
        json key;
        const char* bytes;
        const char* unsafeFixed;  // what fix --unsafe prints; nullptr: a byte has no Windows-1252 reading
    };
    const Case cases[] = {
        {"{\"logLevel\": \"a\xFF" "b\"}", 1, 16, "logLevel", "FF", "{\"logLevel\": \"a\xC3\xBF" "b\"}"},
        {"{\"logLevel\": \"a\xFF\xFE" "b\"}", 1, 16, "logLevel", "FF FE",
         "{\"logLevel\": \"a\xC3\xBF\xC3\xBE" "b\"}"},
        {"{\n  \"latexEngine\": \"\xC3\xA9\xC3\"}", 2, 21, "latexEngine", "C3",
         "{\n  \"latexEngine\": \"\xC3\xA9\xC3\x83\"}"},
        {"{\"x\xFF\": 1}", 1, 4, nullptr, "FF", "{\"x\xC3\xBF\": 1}"},
        {"{\"logLevel\": \"\xE2\x82\"}", 1, 15, "logLevel", "E2 82", "{\"logLevel\": \"\xC3\xA2\xE2\x80\x9A\"}"},
        // A surrogate, an overlong form and a code point past U+10FFFF (0x90 is no Windows-1252 character).
        {"{\"logLevel\": \"\xED\xA0\x80\"}", 1, 15, "logLevel", "ED A0 80",
         "{\"logLevel\": \"\xC3\xAD\xC2\xA0\xE2\x82\xAC\"}"},
        {"{\"logLevel\": \"\xC0\xAF\"}", 1, 15, "logLevel", "C0 AF", "{\"logLevel\": \"\xC3\x80\xC2\xAF\"}"},
        {"{\"logLevel\": \"\xF4\x90\x80\x80\"}", 1, 15, "logLevel", "F4 90 80 80", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::printable(c.document));
        const json candidate = checked(c.document);
        EXPECT_EQ(candidate["outcome"], "loaded");
        ASSERT_EQ(candidate["warnings"].size(), 1u) << candidate.dump();
        const json& warning = candidate["warnings"][0];
        EXPECT_EQ(warning["kind"], "invalid-utf8");
        EXPECT_EQ(warning["line"], c.line);
        EXPECT_EQ(warning["column"], c.column);
        EXPECT_EQ(warning["key"], c.key);
        EXPECT_EQ(warning["bytes"], c.bytes);

        testing::ProgramRun run = fixed(c.document, {});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.document);
        EXPECT_EQ(warning["fixable"], c.unsafeFixed == nullptr ? json(nullptr) : json("unsafe"));
        run = fixed(c.document, {"--unsafe"});
        EXPECT_EQ(run.status, 0) << run.err;
        const char* expected = c.unsafeFixed == nullptr ? c.document : c.unsafeFixed;
        EXPECT_EQ(testing::printable(run.out), testing::printable(expected));
    }
}

}  // namespace
}  // namespace kestrum
