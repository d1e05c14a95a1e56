// End-to-end runs of kestrum-config fix over small fixtures: its modes and
// exit statuses, what it prints where, its JSON lines, the places it gives
// for a fault that remains, bad input, and how --write treats the file it
// replaces (links, permissions, owner, a file that already loads).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "test_support.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kBom = "\xEF\xBB\xBF{\"logLevel\": \"a\"}\n";
const std::string kBomFixed = "{\"logLevel\": \"a\"}\n";
const std::string kComment = "{\n  // the level\n  \"logLevel\": \"a\",\n}\n";
const std::string kCommentFixed = "{\n  \"logLevel\": \"a\"\n}\n";
const std::string kGood = "{\"logLevel\": \"a\"}\n";
// Fixes that change what loads: only with --unsafe.
const std::string kQuoted = "{\n  \"webserverSecure\": \"true\"\n}\n";
const std::string kQuotedFixed = "{\n  \"webserverSecure\": true\n}\n";
const std::string kNearMiss = "{\"logLevl\": \"a\"}\n";
const std::string kNearMissFixed = "{\"logLevel\": \"a\"}\n";
const std::string kPath = "{\"logFilePath\": \"C:\\new\\table.txt\"}\n";
const std::string kPathFixed = "{\"logFilePath\": \"C:\\\\new\\\\table.txt\"}\n";
const std::string kTabPath = "{\"logFilePath\": \"C:/logs/a\tb.txt\"}\n";
const std::string kTabPathFixed = "{\"logFilePath\": \"C:/logs/a\\u0009b.txt\"}\n";
// A merge left half done: only a person can choose a side.
const std::string kConflict = "{\n<<<<<<< ours\n  \"logLevel\": \"a\"\n=======\n  \"logLevel\": \"b\"\n>>>>>>> theirs\n}\n";

// Binary mode keeps carriage returns and other bytes as they are on disk. A file that cannot be
// opened gives an empty string, so a comparison with "" does not prove that the file exists; the
// checks on directory listings cover that.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Lists the names in `dir`, sorted.
std::vector<std::string> names(const fs::path& dir)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename().string());
    // directory_iterator promises no order. Sorting gives the order of std::map keys, so the
    // result can be compared directly with the names of a fixture map.
    std::sort(found.begin(), found.end());
    return found;
}

// GoogleTest builds a new fixture object for each test, so files written by one test are not seen
// by another. The tool runs in work/, while scratch/ is handed to runProgram separately, which
// keeps listings of work/ down to the test's files and whatever the tool leaves there.
class FixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // work/ has to exist before the first run, since it is the directory the tool is started
        // in.
        fs::create_directories(dir.path() / "work");
        fs::create_directories(dir.path() / "scratch");
    }

    fs::path work() const { return dir.path() / "work"; }

    // Runs the tool in work/, standard input from `input` under work/ when given.
    testing::ProgramRun tool(std::vector<std::string> args, const char* input = nullptr)
    {
        // args is a copy, so the caller's vector can be used again for another run.
        args.insert(args.begin(), "fix");
        if (input == nullptr) return testing::runProgram(KESTRUM_CONFIG_TOOL, args, {}, work(), dir.path() / "scratch");
        // The argument after the -c script becomes $0 and the rest "$@", so the tool gets its
        // arguments unsplit: {"-"} runs as the tool with "fix" and "-". The input path travels in
        // the environment, not in the script text, so its characters need no quoting. exec puts
        // the tool in the shell's place, so the exit status is the tool's own.
        std::vector<std::string> shellArgs{"-c", "exec \"$0\" \"$@\" < \"$INPUT\"", KESTRUM_CONFIG_TOOL};
        shellArgs.insert(shellArgs.end(), args.begin(), args.end());
        return testing::runProgram("/bin/sh", shellArgs, {"INPUT=" + (work() / input).string()}, work(),
                                   dir.path() / "scratch");
    }

    // dir.write takes paths relative to this directory, hence the work/ prefix in the tests,
    // whereas the tool is given names relative to work/.
    testing::TempDir dir;
};

// What fix tells names only fixes that exist, each fault once, at places
// of the file as it was; and --unsafe settles the file in one run.
TEST_F(FixTest, TellsOfEachFixOnceAndOnlyOfFixesThatExist)
{
    const struct {
        const char* name;
        std::string file;
        std::vector<std::string> lines;  // in order on standard error
        std::vector<std::string> absent;
    } cases[] = {
        {"a closer left out after a comma, before members at the outer indentation",
         "{\n  \"logLevel\": \"info\",\n  \"smtp\": {\n    \"port\": 25,\n  \"webserverDomain\": \"a.example\",\n"
         "  \"certificatePath\": \"/etc/c.pem\"\n}\n",
         {"config.json:4:15: unsafe fix, made only with --unsafe: the object opened at line 3 is never closed",
          "config.json: not mended: a fault remains that no safe fix covers (see the unsafe fixes)"},
         {": fix: "}},
        {"unsafe fixes that would not mend the file are not pointed to",
         "{\n  \"a\": {\n    \"b\": 1\n  \"c\": x y\n}\n",
         {"unsafe fix, made only with --unsafe", "config.json: not mended: a fault remains that no fix covers;"},
         {"see the unsafe fixes"}},
        {"a rename names the other member at its line in the file, above the comments that go",
         "{\n  // one\n  // two\n  \"logLevel\": \"a\",\n  \"logLevl\": \"b\"\n}\n",
         {"which the file sets already (key \"logLevel\" at line 4)"}, {"at line 2"}},
        {"a path's backslashes, several edits of one fault each",
         "{\"logFilePath\": \"C:\\new\\table\\log.txt\"}\n",
         {"config.json:1:20: fix: '\\n' in a Windows path reads as an escape",
          "config.json:1:24: fix: '\\t' in a Windows path", "config.json:1:30: fix: '\\l' is not a JSON escape",
          "config.json: 3 fixes; it loads after them"},
         {"unsafe"}},
        {"the unsafe fix of a path's control escapes, two edits of one fault",
         "{\"logFilePath\": \"C:\\new\\table\"}\n",
         {"config.json:1:20: unsafe fix, made only with --unsafe: 2 escapes such as",
          "config.json: loads as it is; left unchanged"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("work/config.json", c.file);
        const testing::ProgramRun run = tool({"config.json"});
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            const std::size_t found = run.err.find(line, at);
            EXPECT_NE(found, std::string::npos) << "no \"" << line << "\" in order in:\n" << run.err;
            if (found != std::string::npos) at = found + line.size();
        }
        for (const std::string& text : c.absent) EXPECT_EQ(run.err.find(text), std::string::npos) << run.err;
        // No line is told twice.
        std::set<std::string> told;
        for (std::size_t from = 0, to; (to = run.err.find('\n', from)) != std::string::npos; from = to + 1) {
            const std::string line = run.err.substr(from, to - from);
            if (line.find(": fix: ") != std::string::npos || line.find(": unsafe fix") != std::string::npos) {
                EXPECT_TRUE(told.insert(line).second) << "told twice: " << line;
            }
        }
        // One unsafe run settles the file: a second changes nothing.
        const testing::ProgramRun once = tool({"--unsafe", "config.json"});
        if (once.status == 0) {
            dir.write("work/once.json", once.out);
            EXPECT_EQ(tool({"--unsafe", "once.json"}).err, "once.json: loads as it is; left unchanged\n");
        }
    }
}

TEST_F(FixTest, ModesPrintDiffOrWrite)
{
    const std::map<std::string, std::string> fixtures = {
        {"bom.json", kBom}, {"comment.json", kComment}, {"good.json", kGood},
        {"conflict.json", kConflict}, {"-dash.json", kBom}, {"quoted.json", kQuoted}, {"near.json", kNearMiss},
        {"twice.json", "{\"LOGLEVEL\": \"a\",\n \"log_level\": \"b\"}"}, {"path.json", kPath}, {"tab.json", kTabPath}};
    const struct {
        const char* name;
        std::vector<std::string> args;  // after "fix"
        const char* input;              // under work/, for standard input
        int status;
        std::string out;
        std::vector<std::string> err;                 // lines that standard error holds, in order
        std::map<std::string, std::string> rewritten;  // files that change, and to what
    } cases[] = {
        {"no mode prints the mended file and leaves it", {"bom.json"}, nullptr, 0, kBomFixed,
         {"bom.json:1:1: fix: ", "bom.json: 1 fix; it loads after them"}, {}},
        {"a file that loads is printed as it is", {"good.json"}, nullptr, 0, kGood,
         {"good.json: loads as it is; left unchanged"}, {}},
        {"a fault that no fix covers prints nothing and exits 2", {"conflict.json"}, nullptr,2, "",
         {"conflict.json:2:1: error: ", "    <<<<<<< ours", "    ^",
          "conflict.json: not mended: a fault remains that no fix covers; nothing printed"}, {}},
        {"standard input", {"-"}, "comment.json", 0, kCommentFixed, {"<stdin>: 2 fixes; it loads after them"}, {}},
        {"'-' after '--' is standard input", {"--", "-"}, "bom.json", 0, kBomFixed, {"<stdin>: 1 fix"}, {}},
        {"--diff shows the change and exits 1", {"--diff", "bom.json"}, nullptr, 1,
         "--- a/bom.json\n+++ b/bom.json\n@@ -1 +1 @@\n-" + kBom + "+" + kBomFixed, {"bom.json: 1 fix"}, {}},
        {"--diff of files that load is empty and exits 0", {"good.json", "--diff", "good.json"}, nullptr, 0, "",
         {"good.json: loads as it is", "good.json: loads as it is"}, {}},
        {"--diff leaves out a file it cannot mend", {"--diff", "conflict.json", "comment.json"}, nullptr,2,
         "--- a/comment.json\n+++ b/comment.json\n@@ -1,4 +1,3 @@\n {\n-  // the level\n-  \"logLevel\": \"a\",\n"
         "+  \"logLevel\": \"a\"\n }\n",
         {"conflict.json: not mended", "comment.json: 2 fixes"}, {}},
        {"--write mends in place and prints nothing", {"--write", "bom.json", "good.json", "comment.json"}, nullptr,
         0, "",
         {"bom.json: written with 1 fix", "good.json: loads as it is; left unchanged", "comment.json: written with 2 fixes"},
         {{"bom.json", kBomFixed}, {"comment.json", kCommentFixed}}},
        {"--write leaves what it cannot mend and goes on", {"conflict.json", "--write", "bom.json"}, nullptr,2, "",
         {"conflict.json:2:1: error: ", "conflict.json: not mended: a fault remains that no fix covers; nothing written",
          "bom.json: written with 1 fix"},
         {{"bom.json", kBomFixed}}},
        {"-q says nothing when everything loads", {"-q", "--write", "bom.json", "good.json"}, nullptr, 0, "", {},
         {{"bom.json", kBomFixed}}},
        {"--quiet keeps what does not load", {"--diff", "--quiet", "conflict.json", "good.json"}, nullptr,2, "",
         {"conflict.json:2:1: error: ", "conflict.json: not mended"}, {}},
        {"an unsafe fix is only listed without --unsafe", {"--write", "quoted.json", "near.json"}, nullptr,2, "",
         {"quoted.json:2:22: unsafe fix, made only with --unsafe: ", "(wrong-type)",
          "quoted.json:2:22: wrong type: ", "fixable with kestrum-config fix --unsafe",
          "quoted.json: not mended: a fault remains that no safe fix covers (see the unsafe fixes); nothing written",
          "near.json:1:2: unsafe fix, made only with --unsafe: unknown key \"logLevl\" is ignored; did you mean "
          "\"logLevel\"?: rename the key to \"logLevel\" (unknown-key)",
          "near.json: loads as it is; left unchanged"},
         {}},
        {"--unsafe makes them, in a file that loads too", {"--write", "--unsafe", "quoted.json", "near.json"}, nullptr,
         0, "", {"quoted.json:2:22: fix: ", "quoted.json: written with 1 fix", "near.json: written with 1 fix"},
         {{"quoted.json", kQuotedFixed}, {"near.json", kNearMissFixed}}},
        {"a path's control escapes are only listed without --unsafe", {"--write", "path.json", "tab.json"}, nullptr,
         0, "",
         {"path.json:1:20: unsafe fix, made only with --unsafe: 2 escapes such as \"\\n\" put control characters into "
          "the path of logFilePath: double the backslash (control-character)\npath.json: loads as it is; left unchanged", "tab.json:1:", "(tab-in-string)", "tab.json: written with 1 fix"},
         {{"tab.json", kTabPathFixed}}},
        {"--unsafe doubles them, and a raw tab in a path is only escaped", {"--write", "--unsafe", "path.json",
         "tab.json"}, nullptr, 0, "", {"path.json: written with 2 fixes", "tab.json: written with 1 fix"},
         {{"path.json", kPathFixed}, {"tab.json", kTabPathFixed}}},
        {"a rename says that it sets a setting twice", {"--write", "--unsafe", "twice.json"}, nullptr, 0, "",
         {"twice.json:2:2: fix: unknown key \"log_level\" is ignored; did you mean \"logLevel\"?: rename the key to \"logLevel\", which the file sets already (key \"LOGLEVEL\"): the "
          "later of the two would win (unknown-key)"},
         {{"twice.json", "{\"LOGLEVEL\": \"a\",\n \"logLevel\": \"b\"}"}}},
        {"a name that starts with '-' after '--'", {"--write", "--", "-dash.json"}, nullptr, 0, "",
         {"-dash.json: written with 1 fix"}, {{"-dash.json", kBomFixed}}},
        {"--exit-non-zero-on-fix: 1 when --write changed a file", {"--write", "--exit-non-zero-on-fix", "bom.json",
         "good.json"}, nullptr, 1, "", {"bom.json: written with 1 fix", "good.json: loads as it is"},
         {{"bom.json", kBomFixed}}},
        {"--exit-non-zero-on-fix: 0 when nothing changed", {"--write", "--exit-non-zero-on-fix", "good.json"},
         nullptr, 0, "", {"good.json: loads as it is; left unchanged"}, {}},
        {"--exit-non-zero-on-fix: 2 still when a file cannot be mended",
         {"--write", "--exit-non-zero-on-fix", "bom.json", "conflict.json"}, nullptr, 2, "",
         {"bom.json: written with 1 fix", "conflict.json: not mended"}, {{"bom.json", kBomFixed}}},
        {"--exit-non-zero-on-fix without --write is a usage error", {"--exit-non-zero-on-fix", "bom.json"}, nullptr,
         2, "", {"kestrum-config: --exit-non-zero-on-fix goes with --write", "Try 'kestrum-config --help'."}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, bytes] : fixtures) dir.write("work/" + name, bytes);
        const testing::ProgramRun run = tool(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(testing::printable(run.out), testing::printable(c.out));
        std::size_t at = 0;
        for (const std::string& line : c.err) {
            const std::size_t found = run.err.find(line, at);
            EXPECT_NE(found, std::string::npos) << "no \"" << line << "\" in order in:\n" << run.err;
            if (found != std::string::npos) at = found + line.size();
        }
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "");
        }
        for (const auto& [name, bytes] : fixtures) {
            const auto changed = c.rewritten.find(name);
            EXPECT_EQ(testing::printable(slurp(work() / name)),
                      testing::printable(changed == c.rewritten.end() ? bytes : changed->second))
                << name;
        }
        std::vector<std::string> expectedNames;
        for (const auto& [name, bytes] : fixtures) expectedNames.push_back(name);
        EXPECT_EQ(names(work()), expectedNames) << "a stray file";
    }
}

// Compares two ways to the same result: the output of --diff applied by patch and by git to fresh
// copies must give the bytes that --write produces.
TEST_F(FixTest, DiffsApplyWithPatchAndGit)
{
#if !defined(KESTRUM_PATCH) || !defined(KESTRUM_GIT)
    // The paths of both programs are compiled in as macros; if either is undefined, the test is
    // reported as skipped, not as passed.
    GTEST_SKIP() << "patch or git not found";
#else
    // Files that mix mistakes, with carriage returns, without a last line
    // break, in a directory with a space in its name; one that loads.
    const std::map<std::string, std::string> fixtures = {
        {"crlf.json", "{\r\n  'logLevel': 'info', // inline\r\n  webserverSecure = True,\r\n"
                      "  \"logFilePath\": \"C:\\logs\\app.log\",\r\n  /* block\r\n     comment */\r\n"
                      "  \"latexEngine\":\t\"lua\"\r\n"},
        {"no-newline.json", "# settings\n{\"logLevel\": \"a\",}"},
        {"my dir/bom.json", kBom},
        {"long.json", [] {
             std::string text = "{\n  // first\n";
             for (int i = 0; i < 30; ++i) text += "  \"k" + std::to_string(i) + "\": " + std::to_string(i) + ",\n";
             return text + "  \"last\": 'x',\n}\n";
         }()},
        {"good.json", kGood},
    };
    std::vector<std::string> args{"--diff"};
    for (const auto& [name, bytes] : fixtures) {
        dir.write("work/" + name, bytes);
        args.push_back(name);
    }
    // long.json is now named twice, the second time with a leading "./". Being last, this extra
    // section can be cut off below.
    args.push_back("./long.json");
    const testing::ProgramRun diff = tool(args);
    EXPECT_EQ(diff.status, 1) << diff.err;
    ASSERT_NE(diff.out, "");
    EXPECT_NE(diff.out.find("--- a/long.json\n"), std::string::npos);
    // A file that loads must add nothing to the diff, not even a header.
    EXPECT_EQ(diff.out.find("good.json"), std::string::npos);
    // Drops the section of the repeated long.json, because its change cannot be applied a second
    // time. The cut relies on "./long.json" getting the same header as long.json; otherwise rfind
    // would stop at the earlier section and lose the files after it.
    dir.write("change.diff", diff.out.substr(0, diff.out.rfind("--- a/long.json")));

    // What --write makes of them is what the diff makes of them.
    std::vector<std::string> writeArgs{"--write"};
    for (const auto& [name, bytes] : fixtures) writeArgs.push_back(name);
    // From here on work/ holds the mended files, which are the reference for both appliers. The
    // diff had to be taken before this, while the files still had their faults.
    ASSERT_EQ(tool(writeArgs).status, 0);
    // Fixing the fixed files changes nothing.
    writeArgs[0] = "--diff";
    const testing::ProgramRun again = tool(writeArgs);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.out, "");
    // The first element is the program, the rest its arguments. -p1 strips the a/ and b/ of the
    // headers, --batch and --forward keep patch from asking questions or reversing a change, and
    // --unsafe-paths lets git apply work on a directory that is not a repository's working tree.
    const std::vector<std::pair<std::string, std::vector<std::string>>> appliers = {
        {"patch", {KESTRUM_PATCH, "-p1", "--batch", "--forward", "-i", (dir.path() / "change.diff").string()}},
        {"git", {KESTRUM_GIT, "apply", "--unsafe-paths", (dir.path() / "change.diff").string()}},
    };
    for (const auto& [name, command] : appliers) {
        SCOPED_TRACE(name);
        const fs::path copy = dir.path() / name;
        // Each applier starts from the unmended bytes in a directory of its own, since work/ has
        // been rewritten and the first applier changes its copy.
        for (const auto& [file, bytes] : fixtures) dir.write(name + "/" + file, bytes);
        const std::vector<std::string> applierArgs(command.begin() + 1, command.end());
        // HOME points into the copy, so the personal git configuration of whoever runs the tests
        // plays no part. The run starts in the copy because the paths in the diff are relative.
        const testing::ProgramRun run = testing::runProgram(command[0], applierArgs, {"PATH=/usr/bin:/bin", "HOME=" + copy.string()},
                                                            copy, dir.path() / "scratch");
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        for (const auto& [file, bytes] : fixtures) {
            EXPECT_EQ(testing::printable(slurp(copy / file)), testing::printable(slurp(work() / file))) << file;
        }
    }
#endif
}

TEST_F(FixTest, UsageErrorsWriteNothing)
{
    // Written once for all cases, as none may change it.
    dir.write("work/bom.json", kBom);
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "missing FILE: fix needs at least one"},
        {{"--write", "--"}, "missing FILE: fix needs at least one"},
        {{"bom.json", "bom.json"}, "fix prints one repaired FILE; for several, give --diff or --write"},
        {{"--diff", "--write", "bom.json"}, "--diff and --write do not go together"},
        {{"--diff", "--json", "bom.json"}, "--diff and --json do not go together: both print on standard output"},
        {{"--write", "bom.json", "-"}, "--write cannot rewrite standard input: give a FILE, or leave out --write"},
        {{"--in-place", "bom.json"}, "unknown option '--in-place' for fix"},
        {{"-w", "bom.json"}, "unknown option '-w' for fix"},
        {{"--write=yes", "bom.json"}, "unknown option '--write=yes' for fix"},
        {{"--format", "sarif", "bom.json"},
         "unknown format 'sarif' for fix: choose one of text, json (check --format sarif reports what fix would mend)"},
        {{"--format=junit", "--write", "bom.json"},
         "unknown format 'junit' for fix: choose one of text, json (check --format junit reports what fix would mend)"},
        {{"--format", "yaml", "bom.json"}, "unknown format 'yaml' for fix: choose one of text, json"},
        {{"bom.json", "--format"}, "missing FORMAT after --format"},
        {{"--diff", "--format", "json", "bom.json"},
         "--diff and --json do not go together: both print on standard output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const testing::ProgramRun run = tool(c.args);
        EXPECT_EQ(run.status, 2);
        // Full equality, so no report about a file may appear beside the usage message.
        EXPECT_EQ(run.err, "kestrum-config: " + std::string(c.message) + "\nTry 'kestrum-config --help'.\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(slurp(work() / "bom.json"), kBom);
    }
}

// The runs here have neither --write nor --diff, so they leave the files alone and can be compared
// with each other over the same input.
TEST_F(FixTest, FormatJsonIsJsonAndTextIsTheDefault)
{
    dir.write("work/bom.json", kBom);
    dir.write("work/good.json", kGood);
    const testing::ProgramRun withJson = tool({"--json", "bom.json", "good.json"});
    const testing::ProgramRun format = tool({"--format", "json", "bom.json", "good.json"});
    EXPECT_EQ(format.status, withJson.status);
    EXPECT_EQ(format.out, withJson.out);
    // Two empty outputs would also be equal, so this makes sure that the comparison above meant
    // something.
    EXPECT_NE(format.out, "");
    // The last format given wins: text prints the mended document.
    const testing::ProgramRun text = tool({"bom.json"});
    const testing::ProgramRun last = tool({"--json", "--format=text", "bom.json"});
    EXPECT_EQ(last.status, text.status);
    EXPECT_EQ(last.out, text.out);
    EXPECT_EQ(last.err, text.err);
    EXPECT_EQ(slurp(work() / "bom.json"), kBom);
}

// Splits JSON Lines into parsed objects.
std::vector<json> jsonLines(const std::string& out)
{
    std::vector<json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    EXPECT_TRUE(out.empty() || out.back() == '\n');
    return lines;
}

// With --json there is one object per FILE, in the order of the arguments, so lines[0] to lines[3]
// stand for the four names given, including the one that does not exist.
TEST_F(FixTest, JsonLinesGiveTheFixesAndWhatRemains)
{
    dir.write("work/bom.json", kBom);
    dir.write("work/good.json", kGood);
    dir.write("work/conflict.json", kConflict);
    testing::ProgramRun run = tool({"--json", "bom.json", "good.json", "conflict.json", "missing.json"});
    EXPECT_EQ(run.status, 2);
    // With --json the faults go into the objects on standard output, and standard error stays
    // empty.
    EXPECT_EQ(run.err, "");
    std::vector<json> lines = jsonLines(run.out);
    // ASSERT, because the indexing below would run past the end if a line were missing.
    ASSERT_EQ(lines.size(), 4u) << run.out;
    // No mode with --json is a dry run: the report alone.
    EXPECT_EQ(slurp(work() / "bom.json"), kBom);

    const json& bom = lines[0];
    EXPECT_EQ(bom["path"], "bom.json");
    EXPECT_EQ(bom["loaded"], true);
    EXPECT_EQ(bom["changed"], true);
    // changed says that the fixes alter the text, written that the file on disk was replaced. In a
    // dry run the first is true without the second.
    EXPECT_EQ(bom["written"], false);
    ASSERT_EQ(bom["fixes"].size(), 1u);
    EXPECT_EQ(bom["fixes"][0]["kind"], "byte-order-mark");
    EXPECT_EQ(bom["fixes"][0]["safety"], "safe");
    EXPECT_EQ(bom["fixes"][0]["line"], 1);
    EXPECT_EQ(bom["fixes"][0]["column"], 1);
    EXPECT_EQ(bom["fixes"][0]["before"], "\xEF\xBB\xBF");
    EXPECT_EQ(bom["fixes"][0]["after"], "");
    EXPECT_TRUE(bom["fixes"][0]["message"].is_string());
    EXPECT_EQ(bom["available"], json::array());
    EXPECT_EQ(bom["problems"], json::array());

    EXPECT_EQ(lines[1]["changed"], false);
    EXPECT_EQ(lines[1]["fixes"], json::array());

    // What remains is what check says of the file.
    const json& conflict = lines[2];
    EXPECT_EQ(conflict["loaded"], false);
    const testing::ProgramRun checked =
        testing::runProgram(KESTRUM_CONFIG_TOOL, {"check", "--json", "conflict.json"}, {}, work(), dir.path() / "scratch");
    // check is given one file, so its report is in candidates[0]. Comparing the whole list ties
    // every field of a remaining problem to what check reports.
    EXPECT_EQ(conflict["problems"], json::parse(checked.out)["candidates"][0]["problems"]);
    ASSERT_EQ(conflict["problems"].size(), 1u);
    EXPECT_EQ(conflict["problems"][0]["line"], 2);

    // A file that cannot be read has no place in a text, so its lines and columns are 0. The whole
    // object is compared, so a field added to problems or removed from them shows up here.
    // json::array is spelled out so that the outer braces make a list, while the inner pairs
    // become an object.
    EXPECT_EQ(lines[3]["problems"],
              json::array({{{"kind", "io"}, {"line", 0}, {"column", 0}, {"key", nullptr},
                            {"message", "cannot fix: No such file or directory"}, {"hint", nullptr}, {"fixable", nullptr},
                            {"rule", "io"}, {"endLine", 0}, {"endColumn", 0}, {"fixes", json::array()},
                            {"readerStop", false}}}));

    // An unsafe fix is listed as available, with the bytes it would change.
    dir.write("work/quoted.json", kQuoted);
    run = tool({"--json", "quoted.json"});
    lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    // The text is valid JSON but has a string where a boolean belongs, so it does not load, and
    // without --unsafe nothing is fixed.
    EXPECT_EQ(lines[0]["loaded"], false);
    EXPECT_EQ(lines[0]["fixes"], json::array());
    ASSERT_EQ(lines[0]["available"].size(), 1u);
    EXPECT_EQ(lines[0]["available"][0]["kind"], "quoted-boolean");
    EXPECT_EQ(lines[0]["available"][0]["safety"], "unsafe");
    EXPECT_EQ(lines[0]["available"][0]["before"], "\"true\"");
    EXPECT_EQ(lines[0]["available"][0]["after"], "true");
    // at(0) throws on an empty list, whereas [0] on a json array that is not const would append a
    // null and hide the cause.
    EXPECT_EQ(lines[0]["problems"].at(0)["fixable"], "unsafe");
    // With --unsafe the same fix moves from available to fixes, and the document counts as loaded
    // although this dry run leaves the file as it was.
    run = tool({"--json", "--unsafe", "quoted.json"});
    lines = jsonLines(run.out);
    EXPECT_EQ(lines.at(0)["loaded"], true);
    EXPECT_EQ(lines.at(0)["fixes"].at(0)["kind"], "quoted-boolean");
    EXPECT_EQ(lines.at(0)["available"], json::array());

    // Quiet: only the lines of what does not load; --write reports what it wrote.
    run = tool({"--json", "-q", "--write", "bom.json", "good.json", "conflict.json"});
    EXPECT_EQ(run.status, 2);
    lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_EQ(lines[0]["path"], "conflict.json");
    // --write alone does not make written true: a file that already loads is not replaced.
    run = tool({"--json", "--write", "good.json"});
    EXPECT_EQ(jsonLines(run.out).at(0)["written"], false);
    // The quiet run has mended bom.json, so the mark is put back; without it there would be
    // nothing to write.
    dir.write("work/bom.json", kBom);
    run = tool({"--json", "--write", "bom.json"});
    EXPECT_EQ(jsonLines(run.out).at(0)["written"], true);
}

TEST_F(FixTest, ARemainingFaultIsPlacedInTheFileAsItWas)
{
    // The byte-order mark goes, and the fault after it is then 3 bytes (one
    // character) to the left of where it is in the file; the hint's place
    // moves too, in characters as the words of hints count.
    dir.write("work/after.json", "\xEF\xBB\xBF{\"logLevel\": \"a\"} x\n");
    dir.write("work/plain.json", "{\"logLevel\": \"a\"} x\n");
    const testing::ProgramRun plain =
        testing::runProgram(KESTRUM_CONFIG_TOOL, {"check", "--json", "plain.json"}, {}, work(), dir.path() / "scratch");
    json expected = json::parse(plain.out)["candidates"][0]["problems"];
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(expected[0]["column"], 19);
    EXPECT_NE(expected[0]["hint"].get<std::string>().find("line 1, column 17"), std::string::npos) << expected;
    expected[0]["column"] = 22;
    expected[0]["endColumn"] = expected[0]["endColumn"].get<int>() + 3;
    std::string hint = expected[0]["hint"];
    hint.replace(hint.find("line 1, column 17"), 17, "line 1, column 18");
    expected[0]["hint"] = hint;

    testing::ProgramRun run = tool({"--json", "after.json"});
    EXPECT_EQ(run.status, 2);
    const std::vector<json> lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["problems"], expected);
    // The text shows the file's own line, with the caret under the fault.
    run = tool({"after.json"});
    EXPECT_NE(run.err.find("after.json:1:20: error: unexpected text after the top-level value\n"
                           "    \xEF\xBB\xBF{\"logLevel\": \"a\"} x\n"
                           "                       ^\n"),
              std::string::npos)
        << run.err;
}

TEST_F(FixTest, BadInputIsReportedAndTheOthersAreStillMended)
{
    dir.write("work/bom.json", kBom);
    dir.write("work/binary.json", std::string("{\"\0\x01\xFF", 6));
    // Without its byte-order mark, only a person can tell the encoding.
    dir.write("work/utf16.json", std::string("{\0}\0", 4));
    dir.write("work/empty.json", "");
    fs::create_directories(work() / "adir");
    ASSERT_EQ(::mkfifo((work() / "fifo").c_str(), 0644), 0);
    fs::create_symlink("nowhere.json", work() / "dangling.json");
    {
        // 64 MiB of a document that would load.
        std::ofstream big(work() / "big.json", std::ios::binary);
        big << "{\"logLevel\": \"";
        const std::string block(1 << 20, 'a');
        for (int i = 0; i < 64; ++i) big << block;
        big << "\"}";
    }
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"missing.json", "No such file or directory"},
        {"dangling.json", "No such file or directory"},
        {"adir", "No such file or directory"},
        {"fifo", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {"binary.json", "a binary file, not a text document (a NUL byte at line 1, column 3)"},
        {"utf16.json", "the file is in UTF-16, and a configuration is read as UTF-8: save it as UTF-8 (in Notepad: Save as, Encoding UTF-8; or iconv -f UTF-16 -t UTF-8)"},
        {"empty.json", "the file is empty (a configuration holds at least {})"},
        {"big.json", "larger than 32 MiB, which no configuration file is"},
    };
    // A directory stands for the config.json in it, which is not there.
    const auto shown = [](const std::string& file) { return file == "adir" ? file + "/config.json" : file; };
    std::vector<std::string> all{"--write"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        for (const char* mode : {"--write", "--diff"}) {
            const testing::ProgramRun run = tool({mode, c.file});
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, shown(c.file) + ": cannot fix: " + c.message + "\n");
        }
        all.push_back(c.file);
        all.push_back("bom.json");
    }
    // All at once, with a file to mend after each: every one is reported,
    // and the one that can be mended is.
    const std::vector<std::string> before = names(work());
    const testing::ProgramRun run = tool(all);
    EXPECT_EQ(run.status, 2);
    for (const auto& c : cases) {
        EXPECT_NE(run.err.find(shown(c.file) + ": cannot fix: " + c.message + "\n"), std::string::npos) << run.err;
    }
    EXPECT_NE(run.err.find("bom.json: written with 1 fix\n"), std::string::npos) << run.err;
    EXPECT_EQ(slurp(work() / "bom.json"), kBomFixed);
    EXPECT_EQ(slurp(work() / "empty.json"), "");
    EXPECT_EQ(fs::file_size(work() / "big.json"), (64u << 20) + 16);
    EXPECT_EQ(names(work()), before);

    // Standard input too large, or empty.
    const testing::ProgramRun big = tool({"-"}, "big.json");
    EXPECT_EQ(big.status, 2);
    EXPECT_EQ(big.err, "<stdin>: cannot fix: larger than 32 MiB, which no configuration file is\n");
    const testing::ProgramRun empty = tool({"-"}, "empty.json");
    EXPECT_EQ(empty.err, "<stdin>: cannot fix: the file is empty (a configuration holds at least {})\n");
}

// Covers what --write must keep when it replaces a file: the link that led to it, the permission
// bits and, where it can be tested, the owner and group.
TEST_F(FixTest, WriteKeepsTheFileItReplaces)
{
    // Through a link, to the file it names, with its permission bits.
    dir.write("work/real/target.json", kBom);
    // A relative link target is resolved from the directory that holds the link, so this names
    // work/real/target.json.
    fs::create_symlink("real/target.json", work() / "link.json");
    fs::permissions(work() / "real" / "target.json", fs::perms(0640));
    // Giving a file to another user takes root on the usual systems, so ownership is checked in
    // runs as root and left out otherwise. chown takes plain numbers, so no accounts with these
    // ids are needed.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((work() / "real" / "target.json").c_str(), 4321, 8765), 0);
    }
    testing::ProgramRun run = tool({"--write", "link.json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(work() / "link.json"));
    EXPECT_EQ(slurp(work() / "real" / "target.json"), kBomFixed);
    struct stat st {};
    ASSERT_EQ(::stat((work() / "real" / "target.json").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits along with set-user-ID,
    // set-group-ID and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 8765u);
    }
    // Looks beside the target, not beside the link, so a temporary file left next to the replaced
    // file would show.
    EXPECT_EQ(names(work() / "real"), std::vector<std::string>{"target.json"});

    // A file that loads is not even rewritten: same inode, same time.
    const fs::path good = dir.write("work/good.json", kGood);
    // Set back by an hour so that a rewrite is visible even where file times are coarse. The inode
    // shows a replacement by a new file and the time a write into the old one, so both are
    // compared.
    const auto old = fs::last_write_time(good) - std::chrono::hours(1);
    fs::last_write_time(good, old);
    struct stat before {};
    ASSERT_EQ(::stat(good.c_str(), &before), 0);
    run = tool({"--write", "good.json"});
    EXPECT_EQ(run.status, 0);
    struct stat after {};
    ASSERT_EQ(::stat(good.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(fs::last_write_time(good), old);

    // Fixing a fixed file changes nothing.
    run = tool({"--diff", "real/target.json"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}


// One edit as fix --json and check --json both give it: where it starts,
// how many bytes it replaces and with what, how safe it is, and the rule,
// line and column of the finding that it mends.
using Edit = std::tuple<std::size_t, std::size_t, std::string, std::string, std::string, int, int>;

// Returns the edits of one line of fix --json: those it made and those it
// left for --unsafe.
std::multiset<Edit> fixEdits(const json& line)
{
    std::multiset<Edit> edits;
    for (const char* list : {"fixes", "available"}) {
        for (const json& f : line[list]) {
            const std::size_t start = f["edit"]["start"]["offset"];
            const std::size_t end = f["edit"]["end"]["offset"];
            edits.emplace(f["offset"], end - start, f["after"], f["safety"], f["rule"], f["line"], f["column"]);
        }
    }
    return edits;
}

// Returns the edits that check --json attaches to the findings of its one candidate.
std::multiset<Edit> checkEdits(const json& report)
{
    std::multiset<Edit> edits;
    for (const char* list : {"problems", "warnings"}) {
        for (const json& finding : report["candidates"][0][list]) {
            for (const json& f : finding["fixes"]) {
                edits.emplace(f["offset"], f["length"], f["replacement"], f["safety"], finding["rule"],
                              finding["line"], finding["column"]);
            }
        }
    }
    return edits;
}

// Returns `original` with the edits that fix --json says it made.
std::string applyReported(const std::string& original, const json& fixes)
{
    std::string out;
    std::size_t at = 0;
    for (const json& f : fixes) {
        const std::size_t start = f["edit"]["start"]["offset"];
        const std::size_t end = f["edit"]["end"]["offset"];
        out += original.substr(at, start - at);
        out += f["after"].get<std::string>();
        at = end;
    }
    return out + original.substr(at);
}

// fix mends a file with the edits that check attaches to its findings, each
// named by the finding it mends, and prints what those edits make; with
// --unsafe too, where the unsafe edits are the ones check offers.
TEST_F(FixTest, MakesTheEditsThatCheckOffersAndPrintsWhatTheyMake)
{
    std::string wide = "\xFF\xFE";
    for (const char c : std::string("{'logLevel': 'a',}")) wide += std::string{c, '\0'};
    const struct {
        const char* name;
        std::string document;
        bool loadsAfter;        // fix mends it
        bool loadsAfterUnsafe;  // fix --unsafe mends it
        bool unsafeAsChecked;   // the edits of fix --unsafe are edits that check offers
    } cases[] = {
        {"safe fixes only", "\xEF\xBB\xBF{\n  // c\n  'logLevel': 'info',\n  logFilePath: \"/a\",,\n  \"webserverSecure\": True,\n}\n",
         true, true, true},
        {"a rename that takes in the safe fix of its quotes, beside other unsafe fixes",
         "{\n  'logLevl': \"a\",\n  \"webserverSecure\": \"true\",\n  \"logFilePath\": \"C:\\new\\table.txt\", // x\n}\n",
         false, true, true},
        {"a fault that no fix mends among safe ones", "{\n  \"logLevel\": \"a\",,\n  \"latexEngine\": @,\n  \"logFilePath\": \"b\" // c\n}\n",
         false, false, true},
        {"closers that only the indentation places", "{\n  \"x\": {\n    \"a\": 1\n  \"logLevl\": \"x\"\n}\n", false, true,
         false},
        {"quotes inside a text", "{\"logLevel\": \"say \"hi\" now\",}\n", false, true, true},
        {"bytes of a legacy encoding", "{\"latexEngine\": \"lua\x93tex\x94\", // c\n}\n", true, true, true},
        {"UTF-16 with its mark", wide, true, true, true},
        {"containers left open at the end", "{\"logLevel\": \"a\", \"x\": {\"b\": [1", true, true, true},
        {"a file that loads, with a misspelt key", kNearMiss, true, true, true},
        {"a value of the wrong type", kQuoted, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("work/case.json", c.document);
        const testing::ProgramRun checked = testing::runProgram(KESTRUM_CONFIG_TOOL, {"check", "--json", "case.json"},
                                                                {}, work(), dir.path() / "scratch");
        const std::multiset<Edit> offered = checkEdits(json::parse(checked.out));
        ASSERT_FALSE(offered.empty());

        const std::vector<json> lines = jsonLines(tool({"--json", "case.json"}).out);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(fixEdits(lines[0]), offered);
        EXPECT_EQ(lines[0]["loaded"], c.loadsAfter);
        const testing::ProgramRun printed = tool({"case.json"});
        EXPECT_EQ(printed.status, c.loadsAfter ? 0 : 2);
        // What does not load is not printed.
        EXPECT_EQ(printed.out, c.loadsAfter ? applyReported(c.document, lines[0]["fixes"]) : "");

        const std::vector<json> unsafeLines = jsonLines(tool({"--json", "--unsafe", "case.json"}).out);
        ASSERT_EQ(unsafeLines.size(), 1u);
        EXPECT_EQ(unsafeLines[0]["loaded"], c.loadsAfterUnsafe);
        EXPECT_EQ(unsafeLines[0]["available"], json::array());
        if (c.unsafeAsChecked) {
            for (const Edit& edit : fixEdits(unsafeLines[0])) EXPECT_EQ(offered.count(edit), 1u) << std::get<2>(edit);
        }
        const testing::ProgramRun unsafePrinted = tool({"--unsafe", "case.json"});
        EXPECT_EQ(unsafePrinted.out, c.loadsAfterUnsafe ? applyReported(c.document, unsafeLines[0]["fixes"]) : "");
    }
}

}  // namespace
}  // namespace kestrum
