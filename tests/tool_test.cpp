// End-to-end runs of kestrum-config over small fixtures: its JSON report
// field by field, its text report, its command line (many files, standard
// input, quiet mode, JSON Lines, usage errors), and agreement with the
// library's own reading of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "pinned_fields.hpp"
#include <string>
#include <vector>

#include "kestrum/diagnostics.hpp"
#include "kestrum/search.hpp"
#include "reader_parse.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A tree with kestrum copied to app/ (linked from links/), a home, an
// appdata directory, a working directory and the fixtures' directory.
class ToolTest : public ::testing::Test {
protected:
    // gtest makes a new fixture object for each test, so files written by one test never show up
    // in another's tree.
    void SetUp() override
    {
        // The directories come first because neither the copy nor the link below creates missing
        // parents.
        for (const char* d : {"app", "links", "home", "appdata", "work", "scratch"}) {
            fs::create_directories(dir.path() / d);
        }
        // A private copy of the program lets tests put a config.json right beside it, in app/. The
        // link gives the program a second path in a different directory, so a test can tell
        // whether the search follows links.
        fs::copy_file(KESTRUM_PROGRAM, dir.path() / "app" / "kestrum");
        fs::create_symlink(dir.path() / "app" / "kestrum", dir.path() / "links" / "kestrum");
    }

    // Runs in work/, so a relative operand such as "good.json" means the file a test wrote as
    // "work/good.json". HOME points into the tree, which puts the home candidate under the test's
    // control.
    testing::ProgramRun tool(const std::vector<std::string>& args, bool withLocalAppData = false)
    {
        std::vector<std::string> environment{"HOME=" + (dir.path() / "home").string()};
        // Left out by default, which makes candidate 2 of a search one without a path. Tests that
        // want three candidates with paths pass true.
        if (withLocalAppData) environment.push_back("LOCALAPPDATA=" + (dir.path() / "appdata").string());
        return testing::runProgram(KESTRUM_CONFIG_TOOL, args, environment, dir.path() / "work",
                                   dir.path() / "scratch");
    }

    // Runs the tool with --json and parses what it printed.
    json report(std::vector<std::string> args, int expectedStatus, bool withLocalAppData = false)
    {
        // Goes in after the command name, since an option before the command is a usage error. The
        // caller must therefore pass at least the command.
        args.insert(args.begin() + 1, "--json");
        const testing::ProgramRun run = tool(args, withLocalAppData);
        // The exit status is checked before parsing, so a run that fails outright shows its
        // standard error even if json::parse then throws.
        EXPECT_EQ(run.status, expectedStatus) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.back(), '\n');
        // Parses the output as one document, so this suits runs that print a single report. Runs
        // over several files print one document a line and go through jsonLines instead.
        return json::parse(run.out);
    }

    // Names the program through links/, never through app/, so each test that calls this also
    // relies on the link being resolved: a config.json written to app/ is found only if the search
    // starts from the real program.
    json show(int expectedStatus, bool withLocalAppData = false)
    {
        return report({"show", "--program", (dir.path() / "links" / "kestrum").string()}, expectedStatus,
                      withLocalAppData);
    }

    // Root of the tree. Paths given to dir.write are relative to it, and it returns the full path
    // of what it wrote.
    testing::TempDir dir;
};

using testing::pinned;
// Declared ahead of its definition because a test on standard input comes before it.
testing::ProgramRun withInput(const fs::path& input, const std::vector<std::string>& args, const fs::path& cwd,
                              const fs::path& scratch);

// Builds the expected form of one problem, to compare with what pinned() returns. `key` takes
// nullptr for a problem that belongs to no setting, and a hint or fixable that is left out becomes
// a JSON null, so it is still compared.
json problem(const char* kind, int line, int column, const json& key, const char* message,
             const json& hint = nullptr, const json& fixable = nullptr)
{
    // nlohmann::json turns a list of pairs that start with a string into an object, so this is one
    // object with seven members and not an array.
    return {{"kind", kind},       {"line", line}, {"column", column}, {"key", key},
            {"message", message}, {"hint", hint}, {"fixable", fixable}};
}

// Goes through a file that loads, a missing one, a syntax error, a wrong top-level value and wrong
// types. The last three are all "undecodable" but differ in which settings survive.
TEST_F(ToolTest, CheckReportsEachOutcome)
{
    // The upper-case key checks that keys match whatever their case, and the final newline that
    // trailing white space is accepted.
    const fs::path good = dir.write("good.json", "{\n  \"LOGLEVEL\": \"debug\",\n  \"webserverSecure\": true\n}\n");
    json r = report({"check", good.string()}, 0);
    EXPECT_EQ(r["loaded"], true);
    ASSERT_EQ(r["candidates"].size(), 1u);
    // Compares the whole object, so a field added to or dropped from a candidate fails here. The
    // index counts from 1, and empty lists and nulls are written out, not left off.
    EXPECT_EQ(r["candidates"][0],
              json({{"index", 1}, {"path", good.string()}, {"outcome", "loaded"}, {"error", nullptr},
                    {"problems", json::array()}, {"warnings", json::array()}, {"reason", nullptr}}));
    // Settings appear under their canonical names, whatever spelling the file used. latexEngine,
    // which the file does not set, is an empty text here and has no entry in the origins.
    EXPECT_EQ(r["settings"]["logLevel"], "debug");
    EXPECT_EQ(r["settings"]["webserverSecure"], true);
    EXPECT_EQ(r["settings"]["latexEngine"], "");
    // An origin points at the key, not at its value: two spaces come before the opening quote,
    // hence column 3. It keeps the spelling found in the file, "LOGLEVEL".
    EXPECT_EQ(r["origins"], json({{"logLevel", {{"candidate", 1}, {"line", 2}, {"column", 3}, {"key", "LOGLEVEL"}, {"sets", 1}}},
                                  {"webserverSecure", {{"candidate", 1}, {"line", 3}, {"column", 3}, {"key", "webserverSecure"}, {"sets", 1}}}}));

    // The parent directory exists and only the file is missing.
    r = report({"check", (dir.path() / "missing.json").string()}, 1);
    EXPECT_EQ(r["candidates"][0]["outcome"], "unreadable");
    EXPECT_EQ(r["candidates"][0]["error"], "Config file does not exist");
    ASSERT_EQ(r["candidates"][0]["problems"].size(), 1u);
    EXPECT_EQ(r["candidates"][0]["problems"][0]["kind"], "io");
    EXPECT_EQ(r["candidates"][0]["problems"][0]["line"], 0);
    EXPECT_EQ(r["candidates"][0]["problems"][0]["key"], nullptr);

    const fs::path syntax = dir.write("syntax.json", "{\n  \"logLevel\": \"a\",\n  \"x\": [1, 2,]\n}");
    r = report({"check", syntax.string()}, 1);
    EXPECT_EQ(r["candidates"][0]["outcome"], "undecodable");
    EXPECT_EQ(r["candidates"][0]["error"], "Config file could not be read");
    EXPECT_EQ(pinned(r["candidates"][0]["problems"]),
              json::array({problem("syntax", 3, 13, nullptr, "a comma after the last element",
                                   "remove the ',' at line 3, column 13: JSON allows no comma before a closing ']'", "safe")}));
    // What is new beside them: the engine's rule, where the mistake ends, the
    // edits that mend it, and that the reader stopped there.
    EXPECT_EQ(r["candidates"][0]["problems"][0]["rule"], "trailing-comma");
    // The end is exclusive: one character at column 13 ends at column 14.
    EXPECT_EQ(r["candidates"][0]["problems"][0]["endLine"], 3);
    EXPECT_EQ(r["candidates"][0]["problems"][0]["endColumn"], 14);
    EXPECT_EQ(r["candidates"][0]["problems"][0]["readerStop"], true);
    EXPECT_EQ(r["candidates"][0]["problems"][0]["fixes"],
              json::array({{{"offset", 33}, {"length", 1}, {"replacement", ""}, {"safety", "safe"},
                            {"message", "remove the comma before the closer"}}}));
    // After a syntax error nothing is stored, not even logLevel, which stood complete on the line
    // before the mistake. Wrong types, further down, behave differently.
    EXPECT_EQ(r["settings"]["logLevel"], "");
    EXPECT_EQ(r["origins"], json::object());

    const fs::path top = dir.write("top.json", "\n  [{\"logLevel\": \"a\"}]");
    r = report({"check", top.string()}, 1);
    // No last argument: this problem has a hint but its fixable is null.
    EXPECT_EQ(pinned(r["candidates"][0]["problems"]),
              json::array({problem("top-level", 2, 3, nullptr, "the top-level value must be an object or null",
                                   "the settings go in one object, not in an array: remove the '[' and ']' around it")}));
    EXPECT_EQ(r["origins"], json::object());

    // Two wrong types on two lines, with a good value between them and a null after them, show
    // that the reader goes on after a type error. Unlike an origin, a type problem points at the
    // value: column 14 is the 5, while the key starts at column 2.
    const fs::path types = dir.write("types.json",
                                     "{\"logLevel\": 5, \"latexEngine\": \"lua\",\n"
                                     " \"webserverSecure\": \"true\", \"logLevel\": null}");
    r = report({"check", types.string()}, 1);
    EXPECT_EQ(r["candidates"][0]["outcome"], "undecodable");
    EXPECT_EQ(pinned(r["candidates"][0]["problems"]),
              json::array({problem("type", 1, 14, "logLevel", "expected a string, found a number",
                                   "a text is written in double quotes: \"5\"", "unsafe"),
                           problem("type", 2, 21, "webserverSecure", "expected true or false, found a string",
                                   "write true without quotes", "unsafe")}));
    // The value that had the right type is kept although the file as a whole counts as
    // undecodable.
    EXPECT_EQ(r["settings"]["latexEngine"], "lua");
    // logLevel has no origin: its first value had the wrong type, and the later null neither sets
    // it nor counts as a problem.
    EXPECT_EQ(r["origins"], json({{"latexEngine", {{"candidate", 1}, {"line", 1}, {"column", 17}, {"key", "latexEngine"}, {"sets", 1}}}}));
}

TEST_F(ToolTest, ShowFollowsTheSearchAndTracesOrigins)
{
    // Candidate 1 fails on a wrong type after storing logLevel; 2 is skipped;
    // 3 loads and sets latexEngine twice under two spellings.
    dir.write("app/config.json", "{\"logLevel\": \"one\", \"latexEngine\": 5}");
    dir.write("home/.config/kestrum/config.json",
              "{\"latexEngine\": \"a\",\n \"LATEXENGINE\": \"three\"}");
    json r = show(0);
    EXPECT_EQ(r["loaded"], true);
    // Refers into `r`, so it is good only until `r` is assigned again.
    const json& c = r["candidates"];
    ASSERT_EQ(c.size(), 3u);
    // The candidate beside the program has its links resolved, so the expected path needs
    // canonical(), as the temporary directory may itself lie behind a link. The home candidate
    // below is built from HOME as given and is compared without it.
    EXPECT_EQ(c[0]["path"], (fs::canonical(dir.path()) / "app" / "config.json").string());
    EXPECT_EQ(c[0]["outcome"], "undecodable");
    // Column 36 is the 5: "latexEngine" begins at column 21 and is 13 characters with its quotes,
    // then come a colon and a space.
    EXPECT_EQ(pinned(c[0]["problems"]), json::array({problem("type", 1, 36, "latexEngine", "expected a string, found a number",
                                                     "a text is written in double quotes: \"5\"", "unsafe")}));
    // With LOCALAPPDATA unset there is no path to build, so the path is null and the reason tells
    // why. That differs from "unreadable", where a path was tried.
    EXPECT_EQ(c[1]["path"], nullptr);
    EXPECT_EQ(c[1]["outcome"], "skipped");
    EXPECT_EQ(c[1]["reason"], "LOCALAPPDATA is unset or empty");
    EXPECT_EQ(c[2]["path"], (dir.path() / "home" / ".config" / "kestrum" / "config.json").string());
    EXPECT_EQ(c[2]["outcome"], "loaded");
    // The settings gather over the candidates: a value stored by a failed candidate stays unless a
    // later one replaces it. So logLevel comes from candidate 1 and latexEngine from candidate 3.
    EXPECT_EQ(r["settings"]["logLevel"], "one");
    EXPECT_EQ(r["settings"]["latexEngine"], "three");
    EXPECT_EQ(r["origins"]["logLevel"], json({{"candidate", 1}, {"line", 1}, {"column", 2}, {"key", "logLevel"}, {"sets", 1}}));
    // Both spellings count as one setting, so it was set 2 times and the later one wins. The 5 in
    // candidate 1 had the wrong type and is not counted.
    EXPECT_EQ(r["origins"]["latexEngine"], json({{"candidate", 3}, {"line", 2}, {"column", 2}, {"key", "LATEXENGINE"}, {"sets", 2}}));
}

// The search stops at the first file that loads, but the report still lists the later candidates
// and tells which of them have a file that goes unused.
TEST_F(ToolTest, ShowReportsShadowedCandidates)
{
    dir.write("app/config.json", R"({"logLevel": "one"})");
    dir.write("home/.config/kestrum/config.json", R"({"logLevel": "three"})");
    // LOCALAPPDATA is set so that candidate 2 has a path but no file, next to candidate 3, which
    // has both. The two reasons below differ in just that.
    json r = show(0, true);
    const json& c = r["candidates"];
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0]["outcome"], "loaded");
    EXPECT_EQ(c[1]["outcome"], "not-tried");
    EXPECT_EQ(c[1]["path"], (dir.path() / "appdata" / "kestrum" / "config.json").string());
    EXPECT_EQ(c[1]["reason"], "candidate 1 loaded first; no file here");
    EXPECT_EQ(c[2]["outcome"], "not-tried");
    EXPECT_EQ(c[2]["reason"], "candidate 1 loaded first; the file here is shadowed");
    // The shadowed file's "three" must not leak into the settings, since it was never read.
    EXPECT_EQ(r["settings"]["logLevel"], "one");

    // Without LOCALAPPDATA, the candidate after a load has no path at all.
    r = show(0);
    // Looks the candidates up in `r` again, because the assignment above destroyed the array that
    // `c` refers to.
    EXPECT_EQ(r["candidates"][1]["path"], nullptr);
    EXPECT_EQ(r["candidates"][1]["outcome"], "not-tried");
}

// With LOCALAPPDATA set, the three candidates have paths and fail alike. Without it, candidate 2
// would be "skipped" and the loop would fail.
TEST_F(ToolTest, ShowWithNothingToLoad)
{
    json r = show(1, true);
    EXPECT_EQ(r["loaded"], false);
    for (const json& c : r["candidates"]) EXPECT_EQ(c["outcome"], "unreadable") << c;
}

TEST_F(ToolTest, EscapesBytesInTextsAndPaths)
{
    // The byte FF cannot occur in UTF-8, yet a POSIX file name may hold it, so the report has to
    // write a name that JSON cannot carry as it is.
    const std::string name = "odd\xFF.json";
    // In this raw string the backslashes reach the file as they stand, so the tool must decode the
    // JSON escapes itself. The pair D83D DE00 stands for one character, U+1F600, which is F0 9F 98
    // 80 in UTF-8.
    const fs::path odd = dir.write(name, R"({"logLevel":"q\"b\\n\nt\tz\u0000\u001f\u00e9\uD83D\uDE00\u007f"})");
    // Calls tool() and not report(), because the next check needs the bytes before a JSON parser
    // has undone the escapes.
    const testing::ProgramRun run = tool({"check", "--json", odd.string()});
    EXPECT_EQ(run.status, 0);
    // Control bytes are escaped on the wire; everything else is as is.
    EXPECT_NE(run.out.find(R"("q\"b\\n\nt\tz\u0000\u001f)" "\xC3\xA9\xF0\x9F\x98\x80\x7F" R"(")"), std::string::npos)
        << run.out;
    // The parser rejects strings that are not valid UTF-8, so a raw FF in the path would already
    // fail here.
    const json r = json::parse(run.out);
    // The length is given because the text holds a NUL, where a plain C string would end. It
    // counts 9 bytes up to the z, the NUL, 1F, 2 bytes for the accented letter, 4 for U+1F600 and
    // 7F: 18.
    EXPECT_EQ(r["settings"]["logLevel"], std::string("q\"b\\n\nt\tz\0\x1f\xC3\xA9\xF0\x9F\x98\x80\x7F", 18));
    // The invalid byte is replaced by U+FFFD, the three bytes EF BF BD. The name in the report is
    // then no longer the name on disk.
    EXPECT_EQ(r["candidates"][0]["path"], (dir.path() / "odd\xEF\xBF\xBD.json").string());
}

TEST_F(ToolTest, TextReportPointsAtProblems)
{
    const fs::path bad = dir.write("bad.json", "{\n  \"logLevel\": 5,\n  \"LOGLEVEL\": \"a\",\n  \"logLevel\": \"b\"\n}\n");
    const testing::ProgramRun run = tool({"check", bad.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(bad.string() + ":2:15: wrong type: expected a string, found a number"), std::string::npos)
        << run.out;
    // The excerpt is indented by eight. Two more spaces belong to the source line, and the caret
    // stands under column 15, so 8 + 14 = 22 spaces come before it.
    EXPECT_NE(run.out.find("\n          \"logLevel\": 5,\n                      ^\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("logLevel was set 2 times"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("line 4, column 3, key \"logLevel\"  <- wins"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "colour when not on a terminal";
}

// Returns `text` without its SGR sequences (ESC '[' digits and ';' then 'm').
std::string withoutColour(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\x1b[") == 0) {
            const std::size_t end = text.find_first_not_of("0123456789;", i + 2);
            if (end != std::string::npos && text[end] == 'm') {
                i = end;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

TEST_F(ToolTest, ColourOnATerminalUnlessOptedOutAndWhenAskedFor)
{
    const fs::path good = dir.write("good.json", R"({"logLevel":"a"})");
    const std::string home = "HOME=" + (dir.path() / "home").string();
    const struct {
        const char* name;
        std::vector<std::string> environment;
        std::vector<std::string> options;
        bool terminal;
        bool colour;
    } cases[] = {
        {"auto on a terminal", {home, "TERM=xterm"}, {}, true, true},
        {"--color=auto on a terminal", {home, "TERM=xterm"}, {"--color=auto"}, true, true},
        {"auto, not on a terminal", {home, "TERM=xterm"}, {}, false, false},
        {"auto with NO_COLOR", {home, "TERM=xterm", "NO_COLOR=1"}, {}, true, false},
        {"auto with an empty NO_COLOR", {home, "TERM=xterm", "NO_COLOR="}, {}, true, true},
        {"auto with TERM=dumb", {home, "TERM=dumb"}, {}, true, false},
        {"--color=never on a terminal", {home, "TERM=xterm"}, {"--color=never"}, true, false},
        {"--color=always, not on a terminal", {home, "TERM=dumb", "NO_COLOR=1"}, {"--color=always"}, false, true},
        {"--color alone is always", {home}, {"--color"}, false, true},
        {"the last choice wins", {home}, {"--color=always", "--color=never"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* command : {"check", "show"}) {
            std::vector<std::string> args{command};
            args.insert(args.end(), c.options.begin(), c.options.end());
            if (std::string_view(command) == "check") {
                args.push_back(good.string());
            } else {
                args.insert(args.end(), {"--program", (dir.path() / "links" / "kestrum").string()});
            }
            const auto runWith = [&](const std::vector<std::string>& withArgs) {
                return c.terminal ? testing::runProgramOnTerminal(KESTRUM_CONFIG_TOOL, withArgs, c.environment,
                                                                  dir.path(), dir.path() / "scratch")
                                  : testing::runProgram(KESTRUM_CONFIG_TOOL, withArgs, c.environment, dir.path(),
                                                        dir.path() / "scratch");
            };
            const testing::ProgramRun run = runWith(args);
            EXPECT_EQ(run.status, std::string_view(command) == "check" ? 0 : 1) << run.err;
            EXPECT_NE(run.out.find("loaded"), std::string::npos) << command << run.out;
            EXPECT_EQ(run.out.find("\x1b[") != std::string::npos, c.colour) << command << run.out;
            // The colours are all there is to it: without them the report is
            // the one --color=never prints.
            const std::string plain = withoutColour(run.out);
            EXPECT_EQ(plain.find('\x1b'), std::string::npos) << command << testing::printable(run.out);
            if (c.colour) {
                std::vector<std::string> never = args;
                never.insert(never.begin() + 1 + std::ptrdiff_t(c.options.size()), "--color=never");
                EXPECT_EQ(plain, runWith(never).out) << command;
            }
        }
    }
}

// Compares the output byte for byte. The codes are bold for the file names, cyan for the hunk
// header, red for removed lines and green for added ones, each closed by a reset before the line
// break.
TEST_F(ToolTest, FixDiffIsColouredAsGitColoursDiffs)
{
    dir.write("work/b.json", "{'logLevel': 'a'}\n");
    const std::string home = "HOME=" + (dir.path() / "home").string();
    const testing::ProgramRun coloured =
        testing::runProgramOnTerminal(KESTRUM_CONFIG_TOOL, {"fix", "--diff", "b.json"}, {home, "TERM=xterm"},
                                      dir.path() / "work", dir.path() / "scratch");
    EXPECT_EQ(coloured.status, 1);
    // A terminal writes each line break as CR LF.
    EXPECT_EQ(coloured.out, "\x1b[1m--- a/b.json\x1b[m\r\n\x1b[1m+++ b/b.json\x1b[m\r\n\x1b[36m@@ -1 +1 @@\x1b[m\r\n"
                            "\x1b[31m-{'logLevel': 'a'}\x1b[m\r\n\x1b[32m+{\"logLevel\": \"a\"}\x1b[m\r\n");
    // Still on a terminal, so only the option turns the colour off, and the CR LF line breaks
    // remain.
    const testing::ProgramRun never =
        testing::runProgramOnTerminal(KESTRUM_CONFIG_TOOL, {"fix", "--diff", "--color=never", "b.json"},
                                      {home, "TERM=xterm"}, dir.path() / "work", dir.path() / "scratch");
    EXPECT_EQ(never.out, "--- a/b.json\r\n+++ b/b.json\r\n@@ -1 +1 @@\r\n-{'logLevel': 'a'}\r\n+{\"logLevel\": \"a\"}\r\n");
    // tool() gives no terminal, so the default leaves the diff plain and fit to be fed to another
    // program.
    const testing::ProgramRun piped = tool({"fix", "--diff", "b.json"});
    EXPECT_EQ(piped.out.find('\x1b'), std::string::npos) << piped.out;
    const testing::ProgramRun always = tool({"fix", "--diff", "--color=always", "--unsafe", "b.json"});
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with". The other tests use the same idiom. Away from a terminal the line ends in a
    // bare LF.
    EXPECT_EQ(always.out.rfind("\x1b[1m--- a/b.json\x1b[m\n", 0), 0u) << always.out;
}

// Takes the overview and each command's own help as references, then checks that other ways to ask
// print the very same text with status 0.
TEST_F(ToolTest, HelpForEveryCommand)
{
    const std::string overview = tool({"--help"}).out;
    EXPECT_EQ(overview.rfind("usage: kestrum-config check [OPTION...] [--] FILE...\n", 0), 0u) << overview;
    for (const char* command : {"check", "fix", "show", "explain", "help"}) {
        SCOPED_TRACE(command);
        // The newline, the indent and the space after the name make sure a listed entry matches,
        // not a mention inside a sentence.
        EXPECT_NE(overview.find("\n  " + std::string(command) + " "), std::string::npos) << "not listed";
        const testing::ProgramRun byHelp = tool({"help", command});
        EXPECT_EQ(byHelp.status, 0);
        EXPECT_EQ(byHelp.err, "");
        EXPECT_EQ(byHelp.out.rfind("usage: kestrum-config " + std::string(command), 0), 0u) << byHelp.out;
        for (std::size_t begin = 0; begin < byHelp.out.size();) {
            const std::size_t end = byHelp.out.find('\n', begin);
            // The limit is in bytes and leaves the last column of an 80-column terminal free.
            EXPECT_LE(end - begin, 79u) << "too wide for a terminal: " << byHelp.out.substr(begin, end - begin);
            begin = end + 1;
        }
        // The same text however it is asked for, whatever else is on the line.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {command, "--help"}, {command, "-h"}, {command, "x.json", "--bogus", "--help"}}) {
            // The last of the three forms holds an option that is a usage error by itself; a
            // request for help takes precedence over it.
            const testing::ProgramRun run = tool(args);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, byHelp.out);
            EXPECT_EQ(run.err, "");
        }
    }
    const struct {
        std::vector<std::string> args;
    } overviews[] = {{{"--help"}}, {{"-h"}}, {{"help"}}};
    for (const auto& c : overviews) {
        const testing::ProgramRun run = tool(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, overview);
    }
    // After "--", "--help" is a FILE.
    const testing::ProgramRun file = tool({"check", "--json", "--", "--help"});
    // No file called --help exists in work/, so the status is 1 for an unreadable file, where help
    // would give 0.
    EXPECT_EQ(file.status, 1);
    EXPECT_NE(file.out.find("\"path\":\"--help\""), std::string::npos) << file.out;
}

TEST_F(ToolTest, ExplainReadsTheOneTableOfRules)
{
    const testing::ProgramRun list = tool({"explain"});
    EXPECT_EQ(list.status, 0);
    std::string ids;
    for (const Rule& rule : rules()) {
        SCOPED_TRACE(rule.id);
        if (!ids.empty()) ids += ", ";
        ids += rule.id;
        EXPECT_NE(list.out.find("\n  " + std::string(rule.id) + " "), std::string::npos) << list.out;
        const testing::ProgramRun run = tool({"explain", std::string(rule.id)});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const std::string head = std::string(rule.id) + (rule.severity == Severity::error ? " (error): " : " (warning): ") +
                                 std::string(rule.summary) + "\n\n";
        EXPECT_EQ(run.out, head + std::string(rule.explanation) + "\n");
        // What it finds, why it matters, an example and its fix, the example indented.
        EXPECT_EQ(rule.explanation.rfind("Finds ", 0), 0u);
        for (const char* part : {"\n\nWhy it matters: ", "\n\nExample", "\n\nFix: ", ":\n\n    "}) {
            EXPECT_NE(rule.explanation.find(part), std::string_view::npos) << part;
        }
        std::size_t begin = 0;
        while (begin < rule.explanation.size()) {
            const std::size_t end = std::min(rule.explanation.find('\n', begin), rule.explanation.size());
            EXPECT_LE(end - begin, 76u) << "a line too wide for a terminal: " << rule.explanation.substr(begin, end - begin);
            begin = end + 1;
        }
    }
    // The names some findings had before each had one rule still explain it,
    // and are no rules of their own.
    const std::pair<const char*, const char*> aliases[] = {{"quoted-boolean", "wrong-type"},
                                                           {"unquoted-number", "wrong-type"},
                                                           {"near-miss-key", "unknown-key"},
                                                           {"legacy-encoding", "invalid-utf8"}};
    for (const auto& [alias, rule] : aliases) {
        SCOPED_TRACE(alias);
        EXPECT_EQ(list.out.find("\n  " + std::string(alias) + " "), std::string::npos);
        EXPECT_EQ(tool({"explain", alias}).out, tool({"explain", rule}).out);
        EXPECT_NE(tool({"explain", rule}).out.find(alias), std::string::npos) << "the old name is not told";
    }
    const testing::ProgramRun unknown = tool({"explain", "type"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "kestrum-config: unknown rule 'type': choose one of " + ids + "\nTry 'kestrum-config --help'.\n");
}

// Returns the text of the file at `path`, or "" when it cannot be read.
std::string contentsOf(const fs::path& path)
{
    // Binary mode keeps line breaks as they are in the file.
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open gives an iterator equal to the end at once, hence the empty
    // string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns `text` as roff writes it in a manual page: each '-' as "\-".
std::string roff(std::string_view text)
{
    std::string out;
    // An unescaped '-' may be set as a hyphen, while "\-" gives the minus sign that readers type
    // and copy. Apostrophes are left to the caller.
    for (const char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

TEST_F(ToolTest, TheManualAndTheCompletionsFollowEveryRuleAndOption)
{
    const fs::path source = KESTRUM_SOURCE_DIR;
    const std::string manual = contentsOf(source / "man" / "kestrum-config.1");
    const std::string bash = contentsOf(source / "completion" / "kestrum-config.bash");
    const std::string zsh = contentsOf(source / "completion" / "_kestrum-config");
    ASSERT_FALSE(manual.empty() || bash.empty() || zsh.empty());
    // The RULES section lists every rule of the table, in its order, with its severity and summary.
    const std::size_t section = manual.find("\n.SH RULES\n");
    ASSERT_NE(section, std::string::npos);
    const std::string rulesSection = manual.substr(section, manual.find("\n.SH ", section + 1) + 1 - section);
    std::size_t at = 0;
    for (const Rule& rule : rules()) {
        SCOPED_TRACE(rule.id);
        std::string summary = roff(rule.summary);
        for (std::size_t q = summary.find('\''); q != std::string::npos; q = summary.find('\'', q)) {
            summary.replace(q, 1, "\\(aq");
        }
        // The entry's text runs to the next entry, over as many lines as it needs.
        const std::string head = ".TP\n.B " + roff(rule.id) + "\n";
        const std::size_t found = rulesSection.find(head, at);
        ASSERT_NE(found, std::string::npos) << head;
        at = found + head.size();
        std::string text = rulesSection.substr(at, rulesSection.find("\n.", at) - at);
        while (text.ends_with('\n')) text.pop_back();
        std::replace(text.begin(), text.end(), '\n', ' ');
        EXPECT_EQ(text, std::string(rule.severity == Severity::error ? "(error) " : "(warning) ") + summary);
    }
    std::size_t entries = 0;
    for (std::size_t tp = rulesSection.find("\n.TP\n"); tp != std::string::npos; tp = rulesSection.find("\n.TP\n", tp + 1)) {
        ++entries;
    }
    EXPECT_EQ(entries, rules().size()) << "a rule in the manual that the table does not have";
    // Every long option of every command's help has its entry in the manual and both completions.
    for (const char* command : {"check", "fix", "set", "unset", "get", "format", "show", "explain", "lsp"}) {
        const std::string help = tool({"help", command}).out;
        EXPECT_TRUE(help.starts_with("usage: kestrum-config " + std::string(command))) << help;
        for (std::size_t dash = help.find("\n  --"); dash != std::string::npos; dash = help.find("\n  --", dash + 1)) {
            const std::size_t end = help.find_first_of(" [=,\n", dash + 3);
            const std::string option = help.substr(dash + 3, end - dash - 3);
            if (option == "--") continue;
            SCOPED_TRACE(std::string(command) + " " + option);
            EXPECT_NE(manual.find(".B" + std::string(manual.find(".BI " + roff(option)) != std::string::npos ? "I " : " ") +
                                  roff(option)),
                      std::string::npos);
            EXPECT_NE(bash.find(option), std::string::npos);
            EXPECT_NE(zsh.find(option), std::string::npos);
        }
    }
}

// The limit counts warnings over the whole run, and only going over it fails: as many as the limit
// still pass.
TEST_F(ToolTest, MaxWarningsFailsARunWithMoreWarnings)
{
    // In these files the misspelled keys make the warnings: none in good.json, one in one.json and
    // two in two.json. bad.json has a wrong type, so it fails whatever the limit.
    dir.write("work/good.json", R"({"logLevel":"a"})");
    dir.write("work/one.json", R"({"logLevl":"a"})");
    dir.write("work/two.json", R"({"logLevl":"a", "latexEngin": "b"})");
    dir.write("work/bad.json", R"({"logLevel":1})");
    // In the third case one.json is given twice and counted twice: 2 warnings against a limit of 1
    // give status 1.
    const struct {
        const char* name;
        std::vector<std::string> files;
        const char* limit;  // nullptr for none
        int status;
    } cases[] = {
        {"no limit: warnings pass", {"two.json"}, nullptr, 0},
        {"as many warnings as allowed", {"one.json", "good.json"}, "1", 0},
        {"one more than allowed, over two files", {"one.json", "one.json"}, "1", 1},
        {"none allowed", {"one.json"}, "0", 1},
        {"none allowed, none there", {"good.json"}, "0", 0},
        {"warnings in one file", {"two.json"}, "1", 1},
        {"a file that does not load fails anyway", {"bad.json"}, "5", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The exit status must not depend on the format. Only the place of the note does.
        for (const std::string_view format : {"text", "json", "concise", "github", "gitlab", "sarif", "junit"}) {
            std::vector<std::string> args{"check", "--format", std::string(format)};
            // Without a limit the option is left out altogether, which is not the same as a limit
            // of 0.
            if (c.limit) args.insert(args.end(), {"--max-warnings", c.limit});
            args.insert(args.end(), c.files.begin(), c.files.end());
            const testing::ProgramRun run = tool(args);
            EXPECT_EQ(run.status, c.status) << format;
            // True where the limit is the cause of status 1. bad.json also gives 1 and has a
            // limit, but fails because it does not load, so no note is due.
            const bool over = c.status == 1 && c.limit && std::string(c.name) != "a file that does not load fails anyway";
            const std::string note = ", more than --max-warnings " + std::string(c.limit ? c.limit : "") + " allows.\n";
            // Text says why; the other formats keep their output as it is and say it on standard error.
            EXPECT_EQ(run.out.ends_with(note), over && format == "text") << format << run.out;
            // Standard output of the other formats is meant for programs, and a trailing sentence
            // would spoil the JSON or XML.
            EXPECT_EQ(run.err.ends_with(note), over && format != "text") << format << run.err;
        }
    }
    // -q prints findings without a format being named, and here too the note goes to standard
    // error. This run also uses the form with '='.
    const testing::ProgramRun quiet = tool({"check", "-q", "--max-warnings=0", "one.json"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "one.json:1:2: warning unknown-key: unknown key \"logLevl\" is ignored; did you mean \"logLevel\"?\n");
    EXPECT_EQ(quiet.err, "kestrum-config: 1 warning, more than --max-warnings 0 allows.\n");
}

// check and fix both take a directory as an operand, and reports name the file inside it, not the
// directory.
TEST_F(ToolTest, ADirectoryStandsForItsConfigJson)
{
    dir.write("work/conf/config.json", R"({"logLevel":"here"})");
    // A directory without a config.json is reported as an unreadable file under the path that was
    // tried.
    fs::create_directories(dir.path() / "work" / "empty");
    const struct {
        const char* operand;
        const char* path;
        const char* outcome;
    } cases[] = {
        {"conf", "conf/config.json", "loaded"},
        {"conf/", "conf/config.json", "loaded"},
        {"./conf", "./conf/config.json", "loaded"},
        {"empty", "empty/config.json", "unreadable"},
        {"conf/config.json", "conf/config.json", "loaded"},
    };
    // The path is compared as text: "conf/" must not give a double slash, and the leading "./" is
    // kept as the user typed it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operand);
        const json r = report({"check", c.operand}, std::string(c.outcome) == "loaded" ? 0 : 1);
        EXPECT_EQ(r["candidates"][0]["path"], c.path);
        EXPECT_EQ(r["candidates"][0]["outcome"], c.outcome);
        const testing::ProgramRun fix = tool({"fix", "--json", c.operand});
        EXPECT_NE(fix.out.find("\"path\":\"" + std::string(c.path) + "\""), std::string::npos) << fix.out;
    }
    // The key and the value are each in single quotes, which makes the 2 fixes counted in the
    // message below.
    dir.write("work/mend/config.json", "{'logLevel': 'a'}");
    const testing::ProgramRun written = tool({"fix", "--write", "mend"});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_TRUE(written.err.ends_with("\nmend/config.json: written with 2 fixes\n")) << written.err;
}

// Standard input has no path of its own, so an editor that pipes a file can name it. The name is
// only a label: app/config.json holds no file under work/ here.
TEST_F(ToolTest, StdinFilenameNamesStandardInputInEveryReport)
{
    dir.write("work/in.json", "{'logLevel': 'a'}");
    const fs::path work = dir.path() / "work";
    const fs::path input = work / "in.json";
    const fs::path scratch = dir.path() / "scratch";
    // The GitLab case gives "./app/config.json" and expects it without the "./", while text
    // formats show a name as given. The last case names a real file as operand, and there the
    // option changes nothing.
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* expected;  // what the output must hold
    } cases[] = {
        {"json", {"check", "--json", "--stdin-filename", "app/config.json", "-"}, "\"path\":\"app/config.json\""},
        {"text", {"check", "--stdin-filename=app/config.json", "-"}, "  1  app/config.json  undecodable\n"},
        {"concise", {"check", "-q", "--stdin-filename", "app/config.json", "-"}, "app/config.json:1:2: error single-quotes: "},
        {"github", {"check", "--format=github", "--stdin-filename", "app/config.json", "-"}, "file=app/config.json,"},
        {"gitlab", {"check", "--format=gitlab", "--stdin-filename", "./app/config.json", "-"},
         "\"path\":\"app/config.json\""},
        {"sarif", {"check", "--format=sarif", "--stdin-filename", "app/config.json", "-"},
         "{\"uri\":\"app/config.json\",\"uriBaseId\":\"%SRCROOT%\"}"},
        {"junit", {"check", "--format=junit", "--stdin-filename", "app/config.json", "-"}, "name=\"app/config.json\""},
        {"the default name", {"check", "-q", "-"}, "<stdin>:1:2: error single-quotes: "},
        {"fix --diff labels", {"fix", "--diff", "--stdin-filename", "app/config.json", "-"},
         "--- a/app/config.json\n+++ b/app/config.json\n"},
        {"fix --diff labels without a name", {"fix", "--diff", "-"}, "--- a/<stdin>\n+++ b/<stdin>\n"},
        {"fix --json", {"fix", "--json", "--stdin-filename", "app/config.json", "-"}, "\"path\":\"app/config.json\""},
        {"a file is named as given", {"check", "-q", "--stdin-filename", "other.json", "in.json"}, "in.json:1:2: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is in the run's standard input throughout; the arguments decide whether the
        // tool reads it.
        const testing::ProgramRun run = withInput(input, c.args, work, scratch);
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
    }
    // fix tells what it mended under the name, too.
    const testing::ProgramRun fix = withInput(input, {"fix", "--stdin-filename", "app/config.json", "-"}, work, scratch);
    // fix reports what it changed on standard error, which leaves standard output to the mended
    // document.
    EXPECT_NE(fix.err.find("app/config.json:1:2: fix: "), std::string::npos) << fix.err;
}

TEST_F(ToolTest, UsageErrorsNameTheMistakeInOneLine)
{
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "missing command: check, fix, set, unset, get, format, show, lsp, explain or help"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"--json", "check", "a.json"}, "unknown command '--json'"},
        {{"check"}, "missing FILE: check needs at least one"},
        {{"check", "--json", "-q"}, "missing FILE: check needs at least one"},
        {{"check", "--"}, "missing FILE: check needs at least one"},
        {{"check", "-x", "a.json"}, "unknown option '-x' for check"},
        {{"check", "-dash.json"}, "unknown option '-dash.json' for check"},
        {{"check", "a.json", "--quiet=yes"}, "unknown option '--quiet=yes' for check"},
        {{"check", "--program", "x", "a.json"}, "unknown option '--program' for check"},
        {{"check", "--color=sometimes", "a.json"},
         "unknown colour choice 'sometimes' for --color: choose one of auto, always, never"},
        {{"check", "--max-warnings", "a.json"}, "--max-warnings takes a count of warnings, not 'a.json'"},
        {{"check", "--max-warnings=-1", "a.json"}, "--max-warnings takes a count of warnings, not '-1'"},
        {{"check", "--max-warnings=", "a.json"}, "--max-warnings takes a count of warnings, not ''"},
        {{"check", "a.json", "--max-warnings"}, "missing N after --max-warnings"},
        {{"check", "a.json", "--stdin-filename"}, "missing NAME after --stdin-filename"},
        {{"check", "--stdin-filename=", "-"}, "--stdin-filename takes a NAME, not ''"},
        {{"show", "--max-warnings", "1"}, "unknown option '--max-warnings' for show"},
        {{"fix", "--color=yes", "a.json"}, "unknown colour choice 'yes' for --color: choose one of auto, always, never"},
        {{"fix", "a.json", "--stdin-filename"}, "missing NAME after --stdin-filename"},
        {{"help", "frobnicate"}, "unknown command 'frobnicate': choose one of check, fix, set, unset, get, format, show, lsp, explain, help"},
        {{"help", "check", "fix"}, "help takes one COMMAND, not 2"},
        {{"explain", "a", "b"}, "explain takes one RULE, not 2"},
        {{"show", "--bogus"}, "unknown option '--bogus' for show"},
        {{"show", "--program"}, "missing PATH after --program"},
        {{"show", "--program", "/nonexistent/kestrum"}, "no program at --program /nonexistent/kestrum"},
        {{"show", "--program=/nonexistent/kestrum"}, "no program at --program /nonexistent/kestrum"},
        {{"show", "--program", "/"}, "no program at --program /"},
        {{"show", "extra"}, "unexpected argument 'extra': show takes no FILE"},
        {{"check", "--format", "xml", "a.json"},
         "unknown format 'xml' for check: choose one of text, json, concise, github, gitlab, sarif, junit"},
        {{"check", "--format=", "a.json"},
         "unknown format '' for check: choose one of text, json, concise, github, gitlab, sarif, junit"},
        {{"check", "--format=SARIF", "a.json"},
         "unknown format 'SARIF' for check: choose one of text, json, concise, github, gitlab, sarif, junit"},
        {{"check", "a.json", "--format"}, "missing FORMAT after --format"},
        {{"check", "--format", "sarif"}, "missing FILE: check needs at least one"},
        {{"show", "--format", "sarif"}, "unknown format 'sarif' for show: choose one of text, json"},
        {{"show", "--format=junit"}, "unknown format 'junit' for show: choose one of text, json"},
        {{"show", "--format=concise"}, "unknown format 'concise' for show: choose one of text, json"},
    };
    for (const auto& c : cases) {
        const testing::ProgramRun run = tool(c.args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.err, "kestrum-config: " + std::string(c.message) + "\nTry 'kestrum-config --help'.\n");
        EXPECT_EQ(run.out, "");
    }
    const testing::ProgramRun version = tool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("kestrum-config ", 0), 0u);
}

// Splits JSON Lines into parsed objects.
std::vector<json> jsonLines(const std::string& out)
{
    std::vector<json> lines;
    std::size_t begin = 0;
    while (begin < out.size()) {
        const std::size_t end = out.find('\n', begin);
        if (end == std::string::npos) {
            // A failure that does not stop the test: the lines parsed so far are still returned.
            // The break is needed because end + 1 would wrap from npos to 0 and start the loop
            // over.
            ADD_FAILURE() << "last line not ended: " << out.substr(begin);
            break;
        }
        // An empty line would make the parser throw, so this also checks that there is nothing
        // between two reports.
        lines.push_back(json::parse(out.substr(begin, end - begin)));
        begin = end + 1;
    }
    return lines;
}

// Runs the tool with its standard input read from `input`.
testing::ProgramRun withInput(const fs::path& input, const std::vector<std::string>& args, const fs::path& cwd,
                              const fs::path& scratch)
{
    // With sh -c, the first word after the script becomes $0 and the others "$@", so the arguments
    // reach the tool unsplit. The input's path travels in the environment and not in the script,
    // so it needs no quoting. exec replaces the shell, which makes the status the tool's own.
    std::vector<std::string> shellArgs{"-c", "exec \"$0\" \"$@\" < \"$INPUT\"", KESTRUM_CONFIG_TOOL};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    // INPUT is the only variable passed, so unlike tool() this gives no HOME; the tests use it
    // with check and fix, which are handed what to read.
    return testing::runProgram("/bin/sh", shellArgs, {"INPUT=" + input.string()}, cwd, scratch);
}

// Each operand gives one line, in the order of the command line, even if it is given twice or
// cannot be read.
TEST_F(ToolTest, CheckReportsEveryFileInOrderAsJsonLines)
{
    dir.write("work/good.json", R"({"logLevel":"a"})");
    dir.write("work/bad.json", R"({"logLevel":1})");
    dir.write("work/-dash.json", R"({"latexEngine":"e"})");
    // Loads, but with a warning for the misspelled key, and sets a logLevel that differs from
    // good.json's, so a mix-up between the two would show.
    dir.write("work/stdin.json", "{\"logLevel\":\"piped\",\n \"logLevl\":\"x\"}");
    dir.write("work/empty.json", "");
    // Has no config.json, so it turns up as adir/config.json, unreadable.
    fs::create_directories(dir.path() / "work" / "adir");

    struct Line {
        const char* path;
        const char* outcome;
        const char* firstProblem;  // its message, or "" for none
    };
    // Among the options, quiet mode drops lines instead of shortening them, so a run where
    // everything loads prints nothing. After "--" a word such as "--json" is a file, but "-" keeps
    // its meaning.
    const struct {
        const char* name;
        std::vector<std::string> args;  // after "check"
        const char* input;              // file for standard input, or nullptr for /dev/null
        int status;
        std::vector<Line> lines;
    } cases[] = {
        {"a directory and a missing file among several",
         {"--json", "good.json", "adir", "missing.json", "bad.json", "good.json"},
         nullptr,
         1,
         {{"good.json", "loaded", ""},
          {"adir/config.json", "unreadable", "No such file or directory"},
          {"missing.json", "unreadable", "No such file or directory"},
          {"bad.json", "undecodable", "expected a string, found a number"},
          {"good.json", "loaded", ""}}},
        {"all load", {"good.json", "--json", "good.json"}, nullptr, 0,
         {{"good.json", "loaded", ""}, {"good.json", "loaded", ""}}},
        {"standard input among files", {"--json", "good.json", "-"}, "stdin.json", 0,
         {{"good.json", "loaded", ""}, {"<stdin>", "loaded", ""}}},
        {"empty standard input", {"--json", "-"}, nullptr, 1, {{"<stdin>", "undecodable", "document is empty"}}},
        {"'-' after '--' is still standard input", {"--json", "--", "-"}, "stdin.json", 0,
         {{"<stdin>", "loaded", ""}}},
        {"a name starting with '-' after '--'", {"--json", "--", "-dash.json", "--json"}, nullptr, 1,
         {{"-dash.json", "loaded", ""}, {"--json", "unreadable", "No such file or directory"}}},
        {"-q with --json keeps only what does not load", {"-q", "--json", "good.json", "bad.json", "empty.json"},
         nullptr, 1,
         {{"bad.json", "undecodable", "expected a string, found a number"},
          {"empty.json", "undecodable", "document is empty"}}},
        {"--quiet with --json when all load", {"--json", "--quiet", "good.json", "--", "-dash.json"}, nullptr, 0,
         {}},
        {"--format json is --json", {"--format", "json", "bad.json", "good.json"}, nullptr, 1,
         {{"bad.json", "undecodable", "expected a string, found a number"}, {"good.json", "loaded", ""}}},
        {"--format=json, the last format given wins", {"--format=sarif", "--format=json", "good.json"}, nullptr, 0,
         {{"good.json", "loaded", ""}}},
        {"--json after --format text", {"--format", "text", "--json", "good.json"}, nullptr, 0,
         {{"good.json", "loaded", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"check"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Only cases with an input file go through the shell.
        const testing::ProgramRun run =
            c.input ? withInput(dir.path() / "work" / c.input, args, dir.path() / "work", dir.path() / "scratch")
                    : tool(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, "");
        const std::vector<json> lines = jsonLines(run.out);
        // Stops here on a mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(lines.size(), c.lines.size()) << run.out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // A check reports on one file a line, so there is a single candidate, at index 0.
            const json& candidate = lines[i]["candidates"][0];
            EXPECT_EQ(lines[i]["loaded"], std::string(c.lines[i].outcome) == "loaded");
            EXPECT_EQ(candidate["path"], c.lines[i].path);
            EXPECT_EQ(candidate["outcome"], c.lines[i].outcome);
            // An empty text asks for no problems at all. Warnings are not looked at here, so
            // stdin.json still passes.
            if (*c.lines[i].firstProblem == '\0') {
                EXPECT_EQ(candidate["problems"], json::array());
            } else {
                // Ends the test before the next line would index an empty array.
                ASSERT_FALSE(candidate["problems"].empty());
                EXPECT_EQ(candidate["problems"][0]["message"], c.lines[i].firstProblem);
            }
        }
    }
    // A file given once more is read once more, with its own settings.
    const std::vector<json> twice = jsonLines(tool({"check", "--json", "good.json", "stdin.json"}).out);
    ASSERT_EQ(twice.size(), 2u);
    // Settings do not carry over from one file to the next, unlike the candidates of show, which
    // share one set.
    EXPECT_EQ(twice[1]["settings"]["logLevel"], "piped");
    EXPECT_EQ(twice[1]["candidates"][0]["warnings"].size(), 1u);
}

// Checks the exact output: one line a finding, in the form file, line, column, severity, rule and
// message, and nothing for a file without findings.
TEST_F(ToolTest, QuietAndConciseGiveOneLineAFinding)
{
    dir.write("work/good.json", R"({"logLevel":"a"})");
    dir.write("work/warned.json", R"({"logLevel":"a", "logLevl": "typo"})");
    // Two mistakes: no comma after "a" and a number for a text. The first is reported at column
    // 18, just past the value, where the comma belongs, and does not keep the second from being
    // found.
    dir.write("work/bad.json", "{\n  \"logLevel\": \"a\"\n  \"latexEngine\": 1\n}\n");
    // The unknown key has a number, which is only warned about for its name: a type is not
    // expected of a key that is ignored.
    dir.write("work/types.json", "{\"logLevl\": 1, \"webserverSecure\": \"true\"}");
    const std::string warned = "warned.json:1:18: warning unknown-key: unknown key \"logLevl\" is ignored; did you "
                               "mean \"logLevel\"?\n";
    // Files come in the order of the arguments, and within types.json the warning at column 2
    // comes before the error at column 35. Warnings are not gathered in a block of their own.
    const std::string rest =
        "bad.json:2:18: error missing-comma: a comma is missing after this value\n"
        "bad.json:3:18: error wrong-type: expected a string, found a number for \"latexEngine\"\n"
        "missing.json:1:1: error io: cannot read the file: No such file or directory\n"
        "types.json:1:2: warning unknown-key: unknown key \"logLevl\" is ignored; did you mean \"logLevel\"?\n"
        "types.json:1:35: error wrong-type: expected true or false, found a string for \"webserverSecure\"\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {"a file that loads without a warning prints nothing", {"check", "-q", "good.json"}, 0, ""},
        {"a file that loads keeps its warnings", {"check", "--quiet", "good.json", "warned.json"}, 0, warned},
        {"problems and warnings, in the order of each file",
         {"check", "--quiet", "good.json", "warned.json", "bad.json", "missing.json", "types.json"}, 1, warned + rest},
        {"--format concise prints the same lines",
         {"check", "--format", "concise", "good.json", "warned.json", "bad.json", "missing.json", "types.json"}, 1,
         warned + rest},
        {"--format=concise with --quiet", {"check", "-q", "--format=concise", "warned.json"}, 0, warned},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::ProgramRun run = tool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

// Returns the excerpt line and the caret line under the first wrong type of
// a full text report, each without its indent of eight.
std::pair<std::string, std::string> excerptOf(const std::string& out)
{
    // The excerpt starts on the line after the message, so the three positions are the start of
    // the excerpt, the start of the caret line and its end.
    const std::size_t problem = out.find(": wrong type: ");
    // Puts the whole output in the second part, so the failed comparison prints it.
    if (problem == std::string::npos) return {"no wrong type", out};
    const std::size_t first = out.find('\n', problem) + 1;
    const std::size_t second = out.find('\n', first) + 1;
    const std::size_t third = out.find('\n', second);
    // A line without the full indent gets a '!' in front, so it cannot match what the test
    // expects.
    const auto unindent = [](std::string line) { return line.starts_with("        ") ? line.substr(8) : "!" + line; };
    return {unindent(out.substr(first, second - 1 - first)), unindent(out.substr(second, third - second))};
}

// The cut is measured in bytes, but the caret is placed in terminal columns. The cases with wide
// and combining characters keep those two apart.
TEST_F(ToolTest, ExcerptsShowSixtyBytesEitherSideOfTheProblem)
{
    // Seventy letters are more than the sixty that fit, so they force a cut; the sixty-letter
    // texts serve to build what should remain.
    const std::string a70(70, 'a');
    const std::string b70(70, 'b');
    const std::string a60(60, 'a');
    const std::string b60(60, 'b');
    // In the case cut on both sides, 15 bytes lie between the a's and the 1, so 60 - 15 = 45 a's
    // are left. After the cut the 1 itself counts, with 8 more bytes before the b's, so 60 - 9 =
    // 51 b's are left. The caret follows the three dots and 60 bytes: 63. With exactly sixty bytes
    // on each side there are no dots.
    const struct {
        const char* name;
        std::string document;  // its problem is the "1" of "logLevel"
        std::string line;      // as shown
        std::size_t caret;     // column of the caret under it, 0-based
    } cases[] = {
        {"short line", "{\"logLevel\": 1}", "{\"logLevel\": 1}", 13},
        {"cut on both sides", "{\"x\": \"" + a70 + "\", \"logLevel\": 1, \"y\": \"" + b70 + "\"}",
         "..." + a60.substr(0, 60 - 15) + "\", \"logLevel\": 1, \"y\": \"" + b60.substr(0, 60 - 9) + "...",
         3 + 60},
        {"exactly sixty bytes either side",
         "{\"x\": \"" + std::string(60 - 22, 'a') + "\", \"logLevel\": 1" + std::string(58, ' ') + "}",
         "{\"x\": \"" + std::string(60 - 22, 'a') + "\", \"logLevel\": 1" + std::string(58, ' ') + "}", 60},
        {"later line, carriage return dropped", "{\r\n\"logLevel\": 1\r\n}\r\n", "\"logLevel\": 1", 12},
        {"long line after a short one", "{\n\"x\": \"" + a70 + "\", \"logLevel\": 1}",
         "..." + a60.substr(0, 60 - 15) + "\", \"logLevel\": 1}", 63},
        // Each wide character takes two columns of a terminal, a combining mark none.
        {"after wide characters", "{\"\xE5\x90\x8D\xE5\x89\x8D\": \"\xF0\x9F\x98\x80\", \"logLevel\": 1}",
         "{\"\xE5\x90\x8D\xE5\x89\x8D\": \"\xF0\x9F\x98\x80\", \"logLevel\": 1}", 27},
        {"after a combining mark", "{\"e\xCC\x81\": \"x\", \"logLevel\": 1}",
         "{\"e\xCC\x81\": \"x\", \"logLevel\": 1}", 23},
        {"after full-width and Hangul", "{\"\xEF\xBC\xA1\xEA\xB0\x80\": 0, \"logLevel\": 1}",
         "{\"\xEF\xBC\xA1\xEA\xB0\x80\": 0, \"logLevel\": 1}", 2 + 4 + 18},
        // A bare carriage return ends a line, as in files from old Macs.
        {"bare carriage returns", "{\r\"x\": \"a\",\r\"logLevel\": 1\r}\r", "\"logLevel\": 1", 12},
    };
    // The same file is written anew for each case, so the reports differ only in the excerpt.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("work/long.json", c.document);
        const testing::ProgramRun run = tool({"check", "long.json"});
        EXPECT_EQ(run.status, 1);
        const auto [line, caret] = excerptOf(run.out);
        EXPECT_EQ(line, c.line) << run.out;
        // For the full-width case: 2 columns for the brace and quote, 4 for two wide characters
        // and 18 up to the 1 make 24, though those two characters take 6 bytes. Trailing spaces
        // after the caret would fail too.
        EXPECT_EQ(caret, std::string(c.caret, ' ') + "^") << run.out;
    }
}

// The tally appears only with more than one file and counts operands, so the same file given twice
// counts as 2.
TEST_F(ToolTest, FullTextReportsStandApartAndEndWithATally)
{
    dir.write("work/good.json", R"({"logLevel":"a"})");
    const testing::ProgramRun all = tool({"check", "good.json", "good.json"});
    EXPECT_EQ(all.status, 0);
    // An empty line separates the reports, and each numbers its candidate from 1 again.
    EXPECT_NE(all.out.find("The file loads.\n\nFile:\n  1  good.json  loaded\n"), std::string::npos) << all.out;
    EXPECT_TRUE(all.out.ends_with("The file loads.\n\nAll 2 files load.\n")) << all.out;
    // The missing file is in the middle, which shows that a failure does not end the run.
    const testing::ProgramRun some = tool({"check", "good.json", "missing.json", "good.json"});
    EXPECT_EQ(some.status, 1);
    EXPECT_TRUE(some.out.ends_with("\n1 of 3 files do not load.\n")) << some.out;
    // One file: the report alone, as before.
    const testing::ProgramRun one = tool({"check", "good.json"});
    EXPECT_TRUE(one.out.ends_with("\nThe file loads.\n")) << one.out;
    // --format text is the default.
    const testing::ProgramRun text = tool({"check", "--format", "text", "good.json", "missing.json", "good.json"});
    // Compared with the earlier run and not with a fixed text, so this stays right when the
    // wording of the report changes.
    EXPECT_EQ(text.status, some.status);
    EXPECT_EQ(text.out, some.out);
}

// Quiet mode keeps to the exit status when a file loads and otherwise prints just the list of
// candidates, in text or JSON.
TEST_F(ToolTest, QuietShowSpeaksOnlyWhenNothingLoads)
{
    const std::string program = (dir.path() / "links" / "kestrum").string();
    const testing::ProgramRun nothing = tool({"show", "-q", "--program", program});
    EXPECT_EQ(nothing.status, 1);
    // The path beside the program comes out with links resolved, the home path as HOME gives it,
    // so the two are built differently.
    const std::string beside = (fs::canonical(dir.path()) / "app" / "config.json").string();
    const std::string home = (dir.path() / "home" / ".config" / "kestrum" / "config.json").string();
    // Each unreadable candidate takes two lines, the second with the system's reason, while the
    // skipped one has its reason on its own line.
    EXPECT_EQ(nothing.out, "Candidates, in search order:\n"
                           "  1  " + beside + "  unreadable\n"
                           "     " + beside + ": cannot read: No such file or directory\n"
                           "  2  skipped (LOCALAPPDATA is unset or empty)\n"
                           "  3  " + home + "  unreadable\n"
                           "     " + home + ": cannot read: No such file or directory\n");
    const testing::ProgramRun nothingJson = tool({"show", "--json", "--quiet", "--program", program});
    EXPECT_EQ(nothingJson.status, 1);
    EXPECT_EQ(jsonLines(nothingJson.out).size(), 1u);

    // From here on candidate 3 loads. Candidate 1 is still missing and 2 still skipped, but quiet
    // mode does not mention them.
    dir.write("home/.config/kestrum/config.json", R"({"logLevel":"a"})");
    // The second round passes -q and --quiet together, so it also checks that repeating the option
    // is accepted.
    for (const char* option : {"--json", "--quiet"}) {
        const testing::ProgramRun loads = tool({"show", "-q", option, "--program", program});
        EXPECT_EQ(loads.status, 0);
        EXPECT_EQ(loads.out, "");
        EXPECT_EQ(loads.err, "");
    }
}

// Runs the tool and the library's reader on the same bytes and compares the results, so a fixture
// needs no expected values of its own.
TEST_F(ToolTest, CheckAgreesWithTheLibrary)
{
    // Covers files that load and files that fail in different ways: an empty file, a byte order
    // mark, one setting under two spellings, wrong types, a trailing comma, an array on top, bytes
    // that are not UTF-8 and half of a surrogate pair.
    const char* const fixtures[] = {
        "{}",
        "null",
        "",
        "\xEF\xBB\xBF{}",
        R"({"logLevel":"a","LogLevel":"b","webserverSecure":false,"certificateKeyPath":"\u00e9"})",
        R"({"logLevel":1,"latexEngine":"x","webserverSecure":"true"})",
        R"({"logLevel":"a",})",
        R"([{"logLevel":"a"}])",
        "{\"webserverDomain\":\"bad\xC0\xAF\",\"executionLock\":[1,{\"a\":null}],\"LATEXOUTPUTPATH\":\"o\"}",
        R"({"latexSourcePath":null,"logFilePath":"\uD800"})",
    };
    int n = 0;
    for (const char* fixture : fixtures) {
        const fs::path file = dir.write("fixture" + std::to_string(n++) + ".json", fixture);
        Config expected;
        // `expected` is compared even if the status is a failure, because values stored before or
        // beside a mistake must agree as well.
        const Status status = _configReaderParse(file.string(), expected);
        const json r = report({"check", file.string()}, status.ok() ? 0 : 1);
        SCOPED_TRACE(testing::printable(fixture));
        EXPECT_EQ(r["loaded"], status.ok());
        // Both branches are made json values, since the two arms of ?: need a common type and null
        // has none with a string.
        EXPECT_EQ(r["candidates"][0]["error"], status.ok() ? json(nullptr) : json(std::string(status.error)));
        // Walks the settings by number, so a text setting added to the library is compared without
        // a change here.
        for (std::size_t i = 0; i < kSettingCount; ++i) {
            const auto setting = Setting(i);
            const json& value = r["settings"][std::string(settingKey(setting))];
            if (isBoolean(setting)) {
                // Reads one fixed field, which holds as long as WebserverSecure is the only
                // boolean setting. A second one would need its own field chosen here.
                EXPECT_EQ(value, expected.WebserverSecure);
            } else {
                EXPECT_EQ(value, textSetting(expected, setting)) << settingKey(setting);
            }
        }
    }
}

}  // namespace
}  // namespace kestrum
