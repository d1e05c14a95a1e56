// The unified diffs of fix --diff, checked by the tools that apply them:
// each diff of a table of documents and edits must turn the document into
// the edited one under GNU patch -p1 and under git apply, and a few are
// compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "fix/unified_diff.hpp"

namespace kestrum::tool {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that carriage returns and a missing final line break reach the comparison
// unchanged. A path that cannot be opened gives an empty string, so an emptied file and one that a
// tool deleted read the same.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct DiffCase {
    const char* name;
    std::string original;
    // Each edit is a byte offset, a count of bytes to remove and the text to put there. {10, 1,
    // ""} on "{\n  \"a\": 1,\n}\n" removes the comma at byte 10; a count of 0 only inserts, and an
    // offset equal to the size appends.
    std::vector<Edit> edits;
};

// Covers the places where line arithmetic is delicate: the first and last byte, a last line with
// or without its break, lines that vanish or split, an empty document, and edits whose context
// lines do or do not overlap.
std::vector<DiffCase> diffCases()
{
    std::string longFile;
    for (int i = 1; i <= 40; ++i) longFile += "  \"k" + std::to_string(i) + "\": " + std::to_string(i) + ",\n";
    // These offsets are into longFile, but the documents put "{\n" in front, which shifts
    // everything by 2. In a document, line20 is therefore the start of the k20 line, before its
    // two spaces, and line20 + 1 falls between those spaces. Only k21 to k23 lie between the k20
    // and k24 edits, so their three-line contexts meet; k1 and k20 have 18 lines between them, so
    // theirs do not.
    const std::size_t line20 = longFile.find("\"k20\"");
    const std::size_t line24 = longFile.find("\"k24\"");
    return {
        {"one line changed", "{\n  \"a\": 1,\n}\n", {{10, 1, ""}}},
        {"first byte", "\xEF\xBB\xBF{}\n", {{0, 3, ""}}},
        {"a whole line removed", "{\n  // note\n  \"a\": 1\n}\n", {{2, 10, ""}}},
        {"no line break at the end, last line changed", "{\"a\": 1,}", {{7, 1, ""}}},
        {"no line break at the end, first line changed", "// c\n{\n}", {{0, 5, ""}}},
        {"line break added at the end", "{}", {{2, 0, "\n"}}},
        {"line break removed at the end", "{}\n", {{2, 1, ""}}},
        {"line break removed inside joins two lines", "{\n\"a\": 1,\n\n\"b\": 2}\n", {{9, 1, ""}}},
        {"insertion at a line start", "{\n\"a\": 1\n}\n", {{2, 0, "  "}}},
        {"insertion at the end", "{\"a\": [1\n", {{9, 0, "]}\n"}}},
        {"several edits on one line", "{'a': 'b',}\n", {{1, 1, "\""}, {3, 1, "\""}, {6, 1, "\""}, {8, 1, "\""}, {9, 1, ""}}},
        {"carriage returns kept", "{\r\n  \"a\": 1,\r\n}\r\n", {{12, 1, ""}}},
        {"everything removed", "// only\n", {{0, 8, ""}}},
        {"empty document", "", {{0, 0, "{}\n"}}},
        {"far apart: two hunks", "{\n" + longFile + "}\n", {{2, 2, ""}, {line20 + 1, 0, "\n"}}},
        {"within six lines: one hunk", "{\n" + longFile + "}\n", {{line20, 0, " "}, {line24, 0, " "}}},
        {"an edit that changes nothing", "{}\n", {{0, 1, "{"}}},
    };
}

// Writes `original` to DIR/NAME, applies `diff` there with `command`; returns the result.
std::string applied(const fs::path& dir, const std::string& original, const std::string& diff,
                    const std::vector<std::string>& command)
{
    fs::create_directories(dir);
    // The unnamed streams are destroyed at the end of their statements, which flushes and closes
    // both files before the program starts.
    std::ofstream(dir / "config.json", std::ios::binary) << original;
    std::ofstream(dir / "change.diff", std::ios::binary) << diff;
    // The program itself is passed separately, so its name is dropped here. The diff's path goes
    // last because patch's "-i" takes the argument that follows it.
    std::vector<std::string> args(command.begin() + 1, command.end());
    args.push_back((dir / "change.diff").string());
    // HOME points into the case's own directory so that a user's git settings cannot change the
    // outcome.
    const kestrum::testing::ProgramRun run =
        kestrum::testing::runProgram(command[0], args, {"PATH=/usr/bin:/bin", "HOME=" + dir.string()}, dir, dir);
    // A failed run is recorded with the tool's output and the file is still read; the ASSERT
    // macros need a function returning void.
    EXPECT_EQ(run.status, 0) << command[0] << ": " << run.out << run.err;
    return slurp(dir / "config.json");
}

TEST(UnifiedDiff, PatchAndGitApplyAgree)
{
    // --batch and --forward keep patch from asking questions or trying a diff in reverse, so a bad
    // diff fails instead of waiting for input.
    const std::vector<std::pair<std::string, std::vector<std::string>>> tools = {
        {KESTRUM_PATCH, {KESTRUM_PATCH, "-p1", "--batch", "--forward", "-i"}},
        {KESTRUM_GIT, {KESTRUM_GIT, "apply", "--unsafe-paths"}},
    };
    const kestrum::testing::TempDir dir;
    int n = 0;
    for (const DiffCase& c : diffCases()) {
        SCOPED_TRACE(c.name);
        const std::string expected = applyEdits(c.original, c.edits);
        const std::string diff = unifiedDiff(c.original, c.edits, "config.json");
        // Edits that leave the text as it was, such as replacing "{" with "{", must give no diff
        // at all, not even headers, so there is nothing to hand to the tools.
        if (expected == c.original) {
            EXPECT_EQ(diff, "");
            continue;
        }
        ASSERT_TRUE(diff.starts_with("--- a/config.json\n+++ b/config.json\n@@ -")) << diff;
        for (const auto& [tool, command] : tools) {
            // Both tools change config.json in place, so each run gets a fresh numbered directory
            // and starts from the original.
            const fs::path where = dir.path() / std::to_string(n++);
            EXPECT_EQ(kestrum::testing::printable(applied(where, c.original, diff, command)),
                      kestrum::testing::printable(expected))
                << tool << "\n" << diff;
        }
    }
}

TEST(UnifiedDiff, NamesThatNeedQuotesStillApply)
{
    const std::string original = "{\"a\": 1,}\n";
    const std::vector<Edit> edits{{7, 1, ""}};
    const kestrum::testing::TempDir dir;
    int n = 0;
    // The names hold spaces, a directory, a tab, a quote, a backslash and bytes outside ASCII,
    // which the headers must carry so that both tools find the same file. -p1 strips only the
    // leading "a/" or "b/", so "my dir/" stays part of the path.
    for (const std::string name : {"plain.json", "my dir/a b.json", "tab\there.json", "quote\"d.json",
                                   "back\\slash.json", "caf\xC3\xA9.json"}) {
        SCOPED_TRACE(kestrum::testing::printable(name));
        const std::string diff = unifiedDiff(original, edits, name);
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{KESTRUM_PATCH, "-p1", "--batch", "--forward", "-i"},
              std::vector<std::string>{KESTRUM_GIT, "apply", "--unsafe-paths"}}) {
            const fs::path where = dir.path() / std::to_string(n++);
            // For "my dir/a b.json" this makes the inner directory too; for a plain name it makes
            // just the run's own.
            fs::create_directories((where / name).parent_path());
            std::ofstream(where / name, std::ios::binary) << original;
            std::ofstream(where / "change.diff", std::ios::binary) << diff;
            std::vector<std::string> args(command.begin() + 1, command.end());
            args.push_back((where / "change.diff").string());
            const kestrum::testing::ProgramRun run = kestrum::testing::runProgram(
                command[0], args, {"PATH=/usr/bin:/bin", "HOME=" + where.string()}, where, where);
            EXPECT_EQ(run.status, 0) << command[0] << ": " << run.out << run.err << diff;
            // Read back under the exact name: had the tool changed some other file, the comma at
            // byte 7 would still be here.
            EXPECT_EQ(slurp(where / name), "{\"a\": 1}\n") << command[0];
        }
    }
}

TEST(UnifiedDiff, HunksAsDiffWritesThem)
{
    const struct {
        const char* name;
        std::string original;
        std::vector<Edit> edits;
        std::string diff;
    } cases[] = {
        {"context is three lines", "1\n2\n3\n4\nx\n6\n7\n8\n9\n", {{8, 1, "5"}},
         "--- a/c.json\n+++ b/c.json\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-x\n+5\n 6\n 7\n 8\n"},
        {"a removed line and no line break at the end", "{\n# c\n}", {{2, 4, ""}},
         "--- a/c.json\n+++ b/c.json\n@@ -1,3 +1,2 @@\n {\n-# c\n }\n\\ No newline at end of file\n"},
        {"the last line break removed", "{}\n", {{2, 1, ""}},
         "--- a/c.json\n+++ b/c.json\n@@ -1 +1 @@\n-{}\n+{}\n\\ No newline at end of file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unifiedDiff(c.original, c.edits, "c.json"), c.diff);
    }
}

TEST(UnifiedDiff, ColouredAsGitColoursThem)
{
    constexpr const char* bold = "\x1b[1m";
    constexpr const char* cyan = "\x1b[36m";
    constexpr const char* red = "\x1b[31m";
    constexpr const char* green = "\x1b[32m";
    constexpr const char* reset = "\x1b[m";
    // The reset comes before the line break, so no colour runs on into the next line.
    const auto in = [&](const char* colour, const std::string& line) { return colour + line + reset + "\n"; };
    const struct {
        const char* name;
        std::string original;
        std::vector<Edit> edits;
        std::string coloured;
    } cases[] = {
        {"headers, range, removed, added and context lines", "1\n2\nx\n", {{4, 1, "3"}},
         in(bold, "--- a/c.json") + in(bold, "+++ b/c.json") + in(cyan, "@@ -1,3 +1,3 @@") + " 1\n 2\n" +
             in(red, "-x") + in(green, "+3")},
        // Lines are counted off each hunk's range: a removed "--" line is no header.
        {"lines that look like headers", "{\n-- 1\n++ 2\n}", {{2, 5, ""}, {7, 5, ""}},
         in(bold, "--- a/c.json") + in(bold, "+++ b/c.json") + in(cyan, "@@ -1,4 +1,2 @@") + " {\n" +
             in(red, "--- 1") + in(red, "-++ 2") + " }\n\\ No newline at end of file\n"},
        {"two hunks", "a\n1\n2\n3\n4\n5\n6\n7\n8\nb\n", {{0, 1, "A"}, {18, 1, "B"}},
         in(bold, "--- a/c.json") + in(bold, "+++ b/c.json") + in(cyan, "@@ -1,4 +1,4 @@") + in(red, "-a") +
             in(green, "+A") + " 1\n 2\n 3\n" + in(cyan, "@@ -7,4 +7,4 @@") + " 6\n 7\n 8\n" + in(red, "-b") +
             in(green, "+B")},
        {"no newline at the end, after an added line", "{}", {{0, 2, "[]"}},
         in(bold, "--- a/c.json") + in(bold, "+++ b/c.json") + in(cyan, "@@ -1 +1 @@") + in(red, "-{}") +
             "\\ No newline at end of file\n" + in(green, "+[]") + "\\ No newline at end of file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colouredDiff(unifiedDiff(c.original, c.edits, "c.json")), c.coloured);
    }
    // Edits that change nothing give an empty diff, which must stay empty, without stray escape
    // codes.
    EXPECT_EQ(colouredDiff(""), "");
}

}  // namespace
}  // namespace kestrum::tool
