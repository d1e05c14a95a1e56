// What kestrum-config shows on inputs whose handling once changed with no test
// noticing, held as tables at the caller's level: where findings end, advice
// on the rarer paths, repair decisions, carets after wide and stray bytes,
// places named after fix removed lines, the CI formats' fingerprints and
// summaries, and the language server over its pipes.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class PinnedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(work());
        fs::create_directories(dir.path() / "scratch");
    }

    fs::path work() const { return dir.path() / "work"; }

    // Runs the tool in work/ under a time limit of 10 seconds.
    testing::ProgramRun tool(const std::vector<std::string>& args)
    {
        std::vector<std::string> limited{"10", KESTRUM_CONFIG_TOOL};
        limited.insert(limited.end(), args.begin(), args.end());
        testing::ProgramRun run = testing::runProgram("/usr/bin/timeout", limited, {}, work(), dir.path() / "scratch");
        EXPECT_NE(run.status, 124) << "kestrum-config " << args.front() << " did not end";
        return run;
    }

    // Writes `document` to work/config.json and runs the tool with `args` then the file's name.
    testing::ProgramRun onFile(const std::string& document, std::vector<std::string> args)
    {
        dir.write("work/config.json", document);
        args.push_back("config.json");
        return tool(args);
    }

    // Returns check --json's one candidate for `document`.
    json checked(const std::string& document)
    {
        const testing::ProgramRun run = onFile(document, {"check", "--json"});
        const json report = json::parse(run.out, nullptr, false);
        if (report.is_discarded() || report["candidates"].size() != 1) {
            ADD_FAILURE() << "check --json printed " << testing::printable(run.out);
            return json::object();
        }
        return report["candidates"][0];
    }

    // Runs `lsp` with standard input from a file of `messages`, each framed,
    // which ends after the last; returns the run and the frames it wrote.
    std::pair<testing::ProgramRun, std::vector<json>> served(const std::vector<json>& messages,
                                                             std::vector<std::string> args = {})
    {
        std::string input;
        for (const json& m : messages) {
            const std::string body = m.dump();
            input += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        }
        const fs::path in = dir.write("scratch/lsp-input", input);
        std::vector<std::string> command{"10", "/bin/sh", "-c", "exec \"$0\" lsp \"$@\" < \"$IN\"", KESTRUM_CONFIG_TOOL};
        command.insert(command.end(), args.begin(), args.end());
        testing::ProgramRun run = testing::runProgram("/usr/bin/timeout", command, {"IN=" + in.string()}, work(),
                                                      dir.path() / "scratch");
        EXPECT_NE(run.status, 124) << "kestrum-config lsp did not end";
        std::vector<json> frames;
        for (std::size_t at = 0; at < run.out.size();) {
            const std::size_t length = run.out.find("Content-Length: ", at);
            const std::size_t body = run.out.find("\r\n\r\n", at);
            if (length != at || body == std::string::npos) {
                ADD_FAILURE() << "not a frame at " << at << ": " << testing::printable(run.out.substr(at));
                break;
            }
            const std::size_t size = std::stoul(run.out.substr(length + 16, body - length - 16));
            frames.push_back(json::parse(run.out.substr(body + 4, size), nullptr, false));
            at = body + 4 + size;
        }
        return {run, frames};
    }

    testing::TempDir dir;
};

// The messages that open a session for the document `uri` (when `open` is not null).
std::vector<json> opened(const json& open)
{
    std::vector<json> messages = {
        {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}},
        {{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}},
    };
    if (!open.is_null()) {
        messages.push_back({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"}, {"params", {{"textDocument", open}}}});
    }
    return messages;
}

const json kShutdown = {{"jsonrpc", "2.0"}, {"id", 99}, {"method", "shutdown"}};
const json kExit = {{"jsonrpc", "2.0"}, {"method", "exit"}};

// Returns the frame that answers request `id`, or null.
json answerTo(const std::vector<json>& frames, int id)
{
    for (const json& f : frames) {
        if (f.contains("id") && f["id"] == id && !f.contains("method")) return f;
    }
    return nullptr;
}

// Returns the frames that publish diagnostics.
std::vector<json> published(const std::vector<json>& frames)
{
    std::vector<json> found;
    for (const json& f : frames) {
        if (f.value("method", "") == "textDocument/publishDiagnostics") found.push_back(f);
    }
    return found;
}

TEST_F(PinnedTest, FindingsEndWhereTheirFaultEnds)
{
    struct Case {
        const char* name;
        std::string document;
        const char* rule;
        int line, column, endLine, endColumn;  // as check --json gives them, in bytes
        int sarifEndColumn;                     // SARIF's, in UTF-16 code units
    };
    const Case cases[] = {
        {"an array for a text", "{\"logLevel\": [1, 2], \"webserverSecure\": true}", "wrong-type", 1, 14, 1, 20, 20},
        {"an object for a text", "{\"logLevel\": {\"a\": \"}\"}, \"latexEngine\": \"x\"}", "wrong-type", 1, 14, 1, 24, 24},
        {"the settings in an array", "[{\"logLevel\": \"info\"}]", "top-level", 1, 1, 1, 23, 23},
        {"a text with escaped quotes for a boolean", "{\"webserverSecure\": \"say \\\"yes\\\"\"}", "wrong-type", 1, 21,
         1, 34, 34},
        {"a full-width closer alone on its line", "{\"logLevel\": \"info\"\n\xEF\xBD\x9D\n", "look-alike-punctuation",
         2, 1, 2, 4, 2},
        {"a closer with nothing to close after a comment", "{\"logLevel\": \"info\"}\n/* old */ }\n",
         "unmatched-closer", 2, 11, 2, 12, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " [" + testing::printable(c.document) + "]");
        const json candidate = checked(c.document);
        ASSERT_EQ(candidate["problems"].size(), 1u) << candidate.dump();
        const json& problem = candidate["problems"][0];
        EXPECT_EQ(problem["rule"], c.rule);
        EXPECT_EQ(json::array({problem["line"], problem["column"], problem["endLine"], problem["endColumn"]}),
                  json::array({c.line, c.column, c.endLine, c.endColumn}));

        // SARIF's region says the same.
        const testing::ProgramRun run = onFile(c.document, {"check", "--format=sarif"});
        const json sarif = json::parse(run.out, nullptr, false);
        ASSERT_FALSE(sarif.is_discarded()) << run.out;
        const json& region = sarif["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["region"];
        EXPECT_EQ(json::array({region["startLine"], region["startColumn"], region["endLine"], region["endColumn"]}),
                  json::array({c.line, c.column, c.endLine, c.sarifEndColumn}))
            << region.dump();

        // And so does the editor's range, from zero and in UTF-16 code units.
        const std::string uri = "file://" + (work() / "config.json").string();
        std::vector<json> messages =
            opened({{"uri", uri}, {"languageId", "json"}, {"version", 1}, {"text", c.document}});
        messages.push_back(kShutdown);
        messages.push_back(kExit);
        const auto [session, frames] = served(messages);
        const std::vector<json> publications = published(frames);
        ASSERT_EQ(publications.size(), 1u) << session.out;
        const json& diagnostics = publications[0]["params"]["diagnostics"];
        ASSERT_EQ(diagnostics.size(), 1u) << diagnostics.dump();
        EXPECT_EQ(diagnostics[0]["code"], c.rule);
        EXPECT_EQ(diagnostics[0]["range"], json({{"start", {{"line", c.line - 1}, {"character", c.column - 1}}},
                                                 {"end", {{"line", c.endLine - 1}, {"character", c.sarifEndColumn - 1}}}}));
    }
}

TEST_F(PinnedTest, ACloserWithNothingToCloseIsQuotedWithoutTheCommentBeforeIt)
{
    const json candidate = checked("{\"logLevel\": \"info\"}\n/* old */ }\n");
    ASSERT_EQ(candidate["problems"].size(), 1u) << candidate.dump();
    EXPECT_EQ(candidate["problems"][0]["message"], "this '}' has nothing to close");
}

// Returns what the last "write " of `hint` suggests: the rest of the hint.
std::string suggestionIn(const std::string& hint)
{
    const std::size_t at = hint.rfind("write ");
    return at == std::string::npos ? "" : hint.substr(at + 6);
}

TEST_F(PinnedTest, AdviceOnTheRarerPaths)
{
    struct Case {
        const char* name;
        std::string document;
        const char* rule;
        const char* hint;        // the first problem's whole hint
        bool suggestsAString;    // whether the text after "write " is a closed JSON string
    };
    const Case cases[] = {
        {"a no-break space between tokens", "{\"logLevel\":\xC2\xA0\"info\"}", "unicode-space",
         "this is a no-break space (U+00A0), which JSON does not count as whitespace: replace it with a plain space",
         false},
        {"quotes inside a text", "{\"webserverDomain\": \"say \"hi\" now\"}", "inner-quote",
         "escape each '\"' inside the text: write \\\"hi\\\"", false},
        {"quotes that end the line's text", "{\"webserverDomain\": \"Name \"Bob\"\n}", "syntax",
         "a '\"' inside a text ends it unless written \\\": write \"Name \\\"Bob\"", true},
        {"a missing comma after a nested object", "{\"extra\": {\"a\": 1}\"logFilePath\": \"x\"}", "missing-comma",
         "a comma is missing between two members: add ',' after the value that ends at line 1, column 18", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " [" + testing::printable(c.document) + "]");
        const json candidate = checked(c.document);
        ASSERT_FALSE(candidate["problems"].empty()) << candidate.dump();
        const json& problem = candidate["problems"][0];
        EXPECT_EQ(problem["rule"], c.rule);
        ASSERT_TRUE(problem["hint"].is_string()) << problem.dump();
        const std::string hint = problem["hint"];
        EXPECT_EQ(hint, c.hint);
        if (c.suggestsAString) {
            const json suggested = json::parse(suggestionIn(hint), nullptr, false);
            EXPECT_TRUE(suggested.is_string()) << suggestionIn(hint);
        }
    }

    // A ')' where a comma belongs is no missing comma, and has no such hint.
    const json candidate = checked("{\"logLevel\": \"info\" )}");
    ASSERT_EQ(candidate["problems"].size(), 1u) << candidate.dump();
    EXPECT_EQ(candidate["problems"][0]["rule"], "syntax");
    EXPECT_EQ(candidate["problems"][0]["message"], "expected ',' or '}'");
    EXPECT_TRUE(candidate["problems"][0]["hint"].is_null()) << candidate.dump();
}

TEST_F(PinnedTest, RepairDecisions)
{
    struct Case {
        const char* name;
        std::string document;
        std::string fixed;     // what fix prints
        std::string unsafe;    // what fix --unsafe prints
    };
    const Case cases[] = {
        // Every backslash of a path is the author's: the UNC prefix too, and \x41 is no 'A'.
        {"a path that starts like \\\\server keeps each backslash", "{\"logFilePath\": \"\\\\a~b\\x41\"}",
         "{\"logFilePath\": \"\\\\\\\\a~b\\\\x41\"}", "{\"logFilePath\": \"\\\\\\\\a~b\\\\x41\"}"},
        {"a line feed escape in a path beside escaped quotes", "{\"logFilePath\": \"D:\\\\say \\\"hi\\\" \\new.log\"}",
         "{\"logFilePath\": \"D:\\\\say \\\"hi\\\" \\new.log\"}",
         "{\"logFilePath\": \"D:\\\\say \\\"hi\\\" \\\\new.log\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ProgramRun run = onFile(c.document, {"fix"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(testing::printable(run.out), testing::printable(c.fixed));
        run = onFile(c.document, {"fix", "--unsafe"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(testing::printable(run.out), testing::printable(c.unsafe));
    }

    // The line feed in the path is warned about, as an unsafe fix.
    json candidate = checked("{\"logFilePath\": \"D:\\\\say \\\"hi\\\" \\new.log\"}");
    ASSERT_EQ(candidate["warnings"].size(), 1u) << candidate.dump();
    EXPECT_EQ(candidate["warnings"][0]["rule"], "control-character");
    EXPECT_EQ(candidate["warnings"][0]["column"], 33);
    EXPECT_EQ(candidate["warnings"][0]["fixable"], "unsafe");

    // Text after the top-level value is one finding, where that text starts.
    candidate = checked("{\"logLevel\": \"info\"}\n\"logFilePath\": \"x\"\n");
    ASSERT_EQ(candidate["problems"].size(), 1u) << candidate.dump();
    EXPECT_EQ(candidate["problems"][0]["message"], "unexpected text after the top-level value");
    EXPECT_EQ(candidate["problems"][0]["line"], 2);
    EXPECT_EQ(candidate["problems"][0]["column"], 1);
    EXPECT_EQ(candidate["warnings"], json::array());
}

// Returns the caret line of the text report's first excerpt, from its first
// non-blank character on: what stands before the '^' counts its columns.
std::string caretLine(const std::string& report)
{
    std::istringstream in(report);
    std::string previous;
    for (std::string line; std::getline(in, line);) {
        if (line.find('^') != std::string::npos && line.find_first_not_of(" ^") == std::string::npos) {
            // The excerpt above it has the same indentation.
            const std::size_t indent = previous.find_first_not_of(' ');
            return indent == std::string::npos ? line : line.substr(indent);
        }
        previous = line;
    }
    return "";
}

TEST_F(PinnedTest, CaretsStandUnderTheFaultAfterWideAndStrayBytes)
{
    struct Case {
        const char* name;
        std::string document;
        std::size_t columns;  // display columns before the fault
    };
    const Case cases[] = {
        {"ASCII", "{\"logLevel\": \"ab\" x}\n", 18},
        {"a wide astral character", "{\"logLevel\": \"\xF0\x9F\x83\x8F\" x}\n", 18},
        {"a wide character of the common plane", "{\"logLevel\": \"\xE4\xB8\x80\" x}\n", 18},
        {"a stray continuation byte", "{\"logLevel\": \"\x80\" x}\n", 16},
        {"a lead byte that starts nothing", "{\"logLevel\": \"\xFF\" x}\n", 17},
        {"a combining mark", "{\"logLevel\": \"e\xCC\x81\" x}\n", 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " [" + testing::printable(c.document) + "]");
        const testing::ProgramRun run = onFile(c.document, {"check"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(caretLine(run.out), std::string(c.columns, ' ') + "^") << run.out;
    }
}

TEST_F(PinnedTest, PlacesNamedAfterFixRemovedLinesAreThoseOfTheOriginal)
{
    // The comment and the blank line go; the fault that stays names the
    // place where the value ended in the file as it is.
    const testing::ProgramRun run = onFile("// note\n\n{\"logLevel\": \"info\"}\n\"logFilePath\": \"x\"\n", {"fix"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("config.json:4:1: error: unexpected text after the top-level value"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("hint: only whitespace may follow the top-level value, which ended at line 3, column 20"),
              std::string::npos)
        << run.err;
}

TEST_F(PinnedTest, GitlabFingerprintsOfAlikeFindingsAreFixed)
{
    // GitLab matches issues across pipelines by these: they must not change
    // from one release to the next, and alike findings differ.
    const testing::ProgramRun run =
        onFile("{\"logLevel\":\xC2\xA0\"a\",\xC2\xA0\"latexEngine\": \"b\"}\n", {"check", "--format=gitlab"});
    EXPECT_EQ(run.status, 1);
    const json issues = json::parse(run.out, nullptr, false);
    ASSERT_TRUE(issues.is_array()) << run.out;
    ASSERT_EQ(issues.size(), 2u) << run.out;
    for (const json& issue : issues) EXPECT_EQ(issue["check_name"], "unicode-space");
    EXPECT_EQ(issues[0]["fingerprint"], "cb5ea95fe68901e4");
    EXPECT_EQ(issues[1]["fingerprint"], "cb620f5fe68be50d");
}

TEST_F(PinnedTest, JunitSummaryCountsTheOtherProblems)
{
    struct Case {
        std::string document;
        const char* message;  // the failure's message attribute
    };
    const Case cases[] = {
        {"{\"logLevel\": 1}\n", "message=\"expected a string, found a number for &quot;logLevel&quot;\" "},
        {"{\"logLevel\": 1, \"latexEngine\": 2}\n",
         "message=\"expected a string, found a number for &quot;logLevel&quot; (and 1 more)\" "},
        {"{\"logLevel\": 1, \"latexEngine\": 2, \"latexSourcePath\": 3}\n",
         "message=\"expected a string, found a number for &quot;logLevel&quot; (and 2 more)\" "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const testing::ProgramRun run = onFile(c.document, {"check", "--format=junit"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    }
}

TEST_F(PinnedTest, ServerCompletesKeysAsProperties)
{
    const std::string uri = "file://" + (work() / "config.json").string();
    std::vector<json> messages = opened({{"uri", uri}, {"languageId", "json"}, {"version", 1}, {"text", "{\"\"}"}});
    messages.push_back({{"jsonrpc", "2.0"},
                        {"id", 2},
                        {"method", "textDocument/completion"},
                        {"params", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 0}, {"character", 2}}}}}});
    messages.push_back(kShutdown);
    messages.push_back(kExit);
    const auto [run, frames] = served(messages);
    EXPECT_EQ(run.status, 0) << run.err;
    const json answer = answerTo(frames, 2);
    ASSERT_TRUE(answer.is_object()) << run.out;
    const json& result = answer["result"];
    const json& items = result.is_object() ? result["items"] : result;
    ASSERT_EQ(items.size(), 9u) << answer.dump();
    for (const json& item : items) EXPECT_EQ(item["kind"], 10) << item.dump();
}

TEST_F(PinnedTest, ServerEndsWithOneWhenInputClosesWithoutAShutdown)
{
    struct Case {
        const char* name;
        bool shutdown;
        bool exit;
        int status;
    };
    const Case cases[] = {
        {"input closes after initialize", false, false, 1},
        {"exit without a shutdown", false, true, 1},
        {"shutdown, then input closes", true, false, 0},
        {"shutdown and exit", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<json> messages = opened(nullptr);
        if (c.shutdown) messages.push_back(kShutdown);
        if (c.exit) messages.push_back(kExit);
        const auto [run, frames] = served(messages);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(answerTo(frames, 1).contains("result")) << run.out;
    }
}

TEST_F(PinnedTest, ServerIgnoresAnOpenWithoutText)
{
    const std::string uri = "file://" + (work() / "config.json").string();
    std::vector<json> messages = opened({{"uri", uri}, {"languageId", "json"}, {"version", 1}});
    messages.push_back({{"jsonrpc", "2.0"},
                        {"id", 2},
                        {"method", "textDocument/hover"},
                        {"params", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 0}, {"character", 1}}}}}});
    messages.push_back(kShutdown);
    messages.push_back(kExit);
    const auto [run, frames] = served(messages);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(published(frames).size(), 0u) << run.out;
    const json answer = answerTo(frames, 2);
    ASSERT_TRUE(answer.is_object()) << run.out;
    EXPECT_TRUE(answer["result"].is_null()) << answer.dump();
}

TEST_F(PinnedTest, ServerCommandLine)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;  // a part of standard output; "" for nothing at all
        const char* err;  // a part of standard error; "" for nothing at all
    };
    const Case cases[] = {
        {{"--stdio"}, 0, "\"id\":99", ""},
        {{}, 0, "\"id\":99", ""},
        {{"--stdio", "--stdio"}, 0, "\"id\":99", ""},
        {{"--bad"}, 2, "", "unknown argument '--bad'"},
        {{"--stdio", "x"}, 2, "", "unknown argument 'x'"},
    };
    std::vector<json> messages = opened(nullptr);
    messages.push_back(kShutdown);
    messages.push_back(kExit);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto [run, frames] = served(messages, c.args);
        EXPECT_EQ(run.status, c.status);
        if (*c.out == '\0') {
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        }
        if (*c.err == '\0') {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        }
    }
    for (const char* help : {"--help", "-h"}) {
        const testing::ProgramRun run = tool({"lsp", help});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out.starts_with("usage: kestrum-config lsp [--stdio]\n")) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(PinnedTest, SarifFixesOfTextWithControlBytesAreText)
{
    struct Case {
        const char* name;
        std::string document;
        const char* text;  // the second fix's inserted text
    };
    // Single quotes around text that holds a DEL or a raw tab: the
    // replacement is UTF-8 and goes as text, not as base64.
    const Case cases[] = {
        {"DEL", "{'logLevel': 'a\x7F" "b'}", "\"a\x7F" "b\""},
        {"tab", "{'logLevel': 'a\tb'}", "\"a\\tb\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::ProgramRun run = onFile(c.document, {"check", "--format=sarif"});
        const json sarif = json::parse(run.out, nullptr, false);
        ASSERT_FALSE(sarif.is_discarded()) << run.out;
        const json& results = sarif["runs"][0]["results"];
        ASSERT_EQ(results.size(), 2u) << run.out;
        const json& inserted = results[1]["fixes"][0]["artifactChanges"][0]["replacements"][0]["insertedContent"];
        EXPECT_EQ(inserted, json({{"text", c.text}})) << inserted.dump();
    }
}

TEST_F(PinnedTest, ShowSearchesAsTheKestrumBesideTheToolAndResolvesARelativeHome)
{
    // Without --program, show searches as the kestrum installed beside
    // kestrum-config would; a relative HOME stands for a directory under the
    // working directory, as every relative candidate does.
    const fs::path beside = fs::canonical(KESTRUM_CONFIG_TOOL).parent_path() / "config.json";
    dir.write("work/home/.config/kestrum/config.json", "{\"logLevel\": \"home\"}");
    struct Case {
        const char* home;
        std::string third;  // candidate 3 as show names it
    };
    const Case cases[] = {
        {"home", "home/.config/kestrum/config.json"},
        {"./home/", "home/.config/kestrum/config.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        const testing::ProgramRun run = testing::runProgram(KESTRUM_CONFIG_TOOL, {"show", "--json"},
                                                            {std::string("HOME=") + c.home}, work(),
                                                            dir.path() / "scratch");
        EXPECT_EQ(run.status, 0) << run.err;
        const json report = json::parse(run.out, nullptr, false);
        ASSERT_TRUE(report.is_object()) << run.out;
        ASSERT_EQ(report["candidates"].size(), 3u) << run.out;
        // The build tree holds no configuration beside the programs.
        EXPECT_EQ(report["candidates"][0]["path"], beside.string());
        EXPECT_EQ(report["candidates"][0]["outcome"], "unreadable");
        EXPECT_EQ(report["candidates"][1]["outcome"], "skipped");
        EXPECT_EQ(report["candidates"][2]["outcome"], "loaded");
        EXPECT_EQ(fs::path(report["candidates"][2]["path"].get<std::string>()).lexically_normal(),
                  fs::path(c.third));
        EXPECT_EQ(report["settings"]["logLevel"], "home");
    }
}

TEST_F(PinnedTest, MachineReadableFormatsCarryNoColour)
{
    for (const char* format : {"--json", "--format=sarif", "--format=gitlab", "--format=junit", "--format=github"}) {
        SCOPED_TRACE(format);
        const testing::ProgramRun plain = onFile("{\"logLevel\": 1,}\n", {"check", format});
        const testing::ProgramRun coloured = onFile("{\"logLevel\": 1,}\n", {"check", "--color=always", format});
        EXPECT_EQ(coloured.status, plain.status);
        EXPECT_EQ(coloured.out.find('\x1B'), std::string::npos) << testing::printable(coloured.out);
        EXPECT_EQ(coloured.out, plain.out);
    }
}

}  // namespace
}  // namespace kestrum
