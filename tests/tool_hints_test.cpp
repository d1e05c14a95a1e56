// kestrum-config's hints for the mistakes of hand-edited JSON and its
// did-you-mean warnings for ignored keys, as its text and JSON reports show
// them.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "pinned_fields.hpp"
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the configuration checker as a child process on small damaged or odd documents and compares
// its JSON and text reports with expected positions, hints, warnings and fixability. A test writes
// documents into a temporary directory, hands their paths to tool(), parses standard output and
// looks at the first candidate of a report. The hint test feeds one table through a single run per
// format and pairs rows with reports by index, so the order of files on the command line matters.
// The remaining tests run the program on one file at a time. Message texts are compared literally,
// so rewording one in the program means changing it here too.
testing::ProgramRun tool(const testing::TempDir& dir, const std::vector<std::string>& args)
{
    // The scratch directory has to exist before its path goes to runProgram. create_directories
    // accepts a directory that is already there, so a test may call this helper repeatedly with
    // one TempDir.
    fs::create_directories(dir.path() / "scratch");
    // HOME names the temporary directory, so whatever the program looks up through HOME is found
    // under the test's own directory and does not depend on the account that runs the tests.
    return testing::runProgram(KESTRUM_CONFIG_TOOL, args, {"HOME=" + dir.path().string()}, dir.path(),
                               dir.path() / "scratch");
}

// Splits JSON Lines into parsed objects.
std::vector<json> jsonLines(const std::string& out)
{
    // Objects are kept in output order, which lets the caller pair line i with the i-th file it
    // named.
    std::vector<json> lines;
    std::istringstream in(out);
    // getline yields no extra empty line after a final line break, so three terminated lines give
    // three objects. A blank or malformed line makes json::parse throw, which fails the calling
    // test.
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

// One row of the hint table: a document with a fault, the place where the reader must stop and the
// advice expected there. The test checks the same row against both report formats.
struct Mistake {
    // Shown by SCOPED_TRACE when a check fails, since the generated file names carry just the
    // row's index.
    const char* name;
    // A std::string and not a C string, because the UTF-16 rows contain zero bytes. Those rows
    // pass an explicit length, 6 or 4, as the constructor would otherwise stop at the first zero.
    std::string document;
    int line;
    // Counted from 1. A missing comma is reported just after the value before it: in the row for
    // missing commas between members the text "info" closes at column 20, so 21 is expected here
    // while the hint itself names column 20.
    int column;
    // The JSON report must then hold null for the hint, and the text report must show no hint line
    // for this problem.
    const char* hint;  // nullptr when none is given
};

// Shared by the rows for an opening marker and for a middle marker, which must get the same advice
// although the reader meets them in different places: before the first member and after one.
constexpr const char* kConflictHint =
    "this line is a merge-conflict marker: a merge stopped here on a conflict. Keep the lines you want from "
    "between the markers (<<<<<<<, ======= and >>>>>>>), remove the rest and the markers, then check again";

// Every problem keeps the reader's position; the hint says what to do.
const std::vector<Mistake> kMistakes = {
    {"a // comment line", "{\n  // the log level\n  \"logLevel\": \"info\"\n}\n", 2, 3,
     "JSON has no comments: remove this one (a note can stay as a member that sets nothing, such as "
     "\"_comment\": \"...\")"},
    {"a /* comment */ after the value", "{\"logLevel\": \"info\" /* why */}", 1, 21,
     "JSON has no comments: remove this one (a note can stay as a member that sets nothing, such as "
     "\"_comment\": \"...\")"},
    {"a # comment", "# settings\n{}", 1, 1,
     "JSON has no comments: remove this one (a note can stay as a member that sets nothing, such as "
     "\"_comment\": \"...\")"},
    {"single-quoted key", "{\n  'logLevel': 'info'\n}\n", 2, 3,
     "strings and keys take double quotes: write \"logLevel\", not 'logLevel'"},
    {"single-quoted value", "{\"logLevel\": 'info'}", 1, 14,
     "strings and keys take double quotes: write \"info\", not 'info'"},
    {"missing comma between members", "{\n  \"logLevel\": \"info\"\n  \"logFilePath\": \"/var/log/app.log\"\n}\n", 2, 21,
     "a comma is missing between two members: add ',' after the value that ends at line 2, column 20"},
    {"missing comma after a number", "{\"a\": 1 \"b\": 2}", 1, 8,
     "a comma is missing between two members: add ',' after the value that ends at line 1, column 7"},
    {"missing comma between elements", "{\n  \"x\": [1, 2\n        3]\n}\n", 2, 13,
     "a comma is missing between two elements: add ',' after the value that ends at line 2, column 12"},
    {"missing comma between objects", "{\"x\": [{} {}]}", 1, 10,
     "a comma is missing between two elements: add ',' after the value that ends at line 1, column 9"},
    {"unquoted key", "{\n  logLevel: \"info\"\n}\n", 2, 3, "a key must be quoted: write \"logLevel\""},
    {"unquoted key after a member", "{\"logLevel\": \"a\", latex_engine: \"b\"}", 1, 19,
     "a key must be quoted: write \"latex_engine\""},
    {"Windows path", "{\n  \"logFilePath\": \"C:\\logs\\app.log\"\n}\n", 2, 21,
     "a backslash starts an escape in JSON, and '\\l' is not one: write \"C:\\\\logs\\\\app.log\", or "
     "\"C:/logs/app.log\" (Windows takes '/' too)"},
    {"Windows path with \\u", "{\"logFilePath\": \"C:\\users\\app.log\"}", 1, 20,
     "'\\u' starts an escape of four hex digits, such as \\u00e9: write \"C:\\\\users\\\\app.log\", or "
     "\"C:/users/app.log\" (Windows takes '/' too)"},
    {"network path", "{\"logFilePath\": \"\\\\host\\share\"}", 1, 24,
     "a backslash starts an escape in JSON, and '\\s' is not one: write \"\\\\\\\\host\\\\share\", or "
     "\"//host/share\" (Windows takes '/' too)"},
    {"unknown escape", "{\"logLevel\": \"a\\qb\"}", 1, 16,
     "a backslash starts an escape in JSON, and '\\q' is not one: write a backslash itself as '\\\\' (or use '/' "
     "in Windows paths)"},
    {"tab in a string", "{\n  \"logLevel\": \"in\tfo\"\n}\n", 2, 18, "a tab cannot stand inside a string: write it as \\t"},
    {"line break in a string", "{\n  \"logLevel\": \"info,\n  \"latexEngine\": \"x\"\n}\n", 2, 21,
     "a string cannot run over a line break: close the string opened at line 2, column 15 with '\"' on its "
     "line, or write the break as \\n"},
    {"other control byte in a string", "{\"logLevel\": \"a\x01\"}", 1, 16,
     "a control character cannot stand inside a string: write it as \\u0001"},
    {"missing closing brace", "{\n  \"logLevel\": \"info\"\n", 3, 1,
     "the file ends while the object opened at line 1, column 1 is still open: add '}' at the end"},
    {"missing closers after a trailing comma", "{\n  \"logLevel\": \"info\",\n  \"x\": [1, 2,\n", 4, 1,
     "the file ends with 2 objects and arrays still open, the innermost the array opened at line 3, column 8: "
     "end the file with ']}'"},
    {"a deep pile left open", "{\"x\":[[[[[[[[[[", 1, 16,
     "the file ends with 11 objects and arrays still open, the innermost the array opened at line 1, column 15"},
    {"string never closed", "{\"logLevel\": \"info", 1, 19,
     "the string opened at line 1, column 14 never ends: add the closing '\"'"},
    {"one closer too many", "{\n  \"logLevel\": \"info\"\n}\n}\n", 4, 1,
     "this '}' has nothing to close: the top-level value already ended at line 3, column 1"},
    {"one ] too many", "{\"x\": [1]]}", 1, 10, "this ']' cannot close the object opened at line 1, column 1: write '}'"},
    {"a closer and nothing else", "}", 1, 1, "this '}' has nothing to close"},
    {"closer of the wrong kind", "{\"x\": [1}", 1, 9,
     "this '}' cannot close the array opened at line 1, column 7: write ']'"},
    {"byte-order mark", "\xEF\xBB\xBF{\"logLevel\": \"info\"}", 1, 1,
     "the file starts with a byte-order mark, which some editors add when they save \"UTF-8 with BOM\": save it "
     "as UTF-8 without one, or remove it with sed -i '1s/^\\xEF\\xBB\\xBF//' FILE"},
    {"trailing comma in an object", "{\n  \"logLevel\": \"a\",\n}", 2, 18,
     "remove the ',' at line 2, column 18: JSON allows no comma before a closing '}'"},
    {"trailing comma in an array", "{\"x\": [1, 2, ]}", 1, 12,
     "remove the ',' at line 1, column 12: JSON allows no comma before a closing ']'"},
    {"text after the top-level value", "{}\n{}", 2, 1,
     "only whitespace may follow the top-level value, which ended at line 1, column 2"},
    {"missing colon", "{\"logLevel\" \"a\"}", 1, 13, "write ':' between the key and its value"},
    {"equals sign for a colon", "{\"logLevel\" = \"a\"}", 1, 13, "a key and its value are separated by ':', not '='"},
    {"missing value", "{\"logLevel\":}", 1, 13, "a value is missing after the ':' at line 1, column 12"},
    {"two commas", "{\"a\": 1,, \"b\": 2}", 1, 9, "two commas in a row: remove one"},
    {"leading comma", "[,1]", 1, 2, "remove this ',': nothing comes before it"},
    {"capitalised literal", "{\"webserverSecure\": True}", 1, 21,
     "true, false and null are written in lower case: write true"},
    {"unquoted text", "{\"logLevel\": info}", 1, 14, "a text value takes double quotes: write \"info\""},
    {"unquoted word for the boolean", "{\"WEBSERVERSECURE\": yes}", 1, 21, "webserverSecure takes true or false"},
    {"unquoted word in an array", "{\"x\": [a]}", 1, 8, "a text value takes double quotes: write \"a\""},
    {"a word at the top", "logLevel", 1, 1, nullptr},
    {"a capitalised literal at the top", "Null", 1, 1, "true, false and null are written in lower case: write null"},
    {"NaN", "{\"x\": NaN}", 1, 7,
     "JSON cannot hold NaN or Infinity: write a text (\"Infinity\"), a large number (1e308) or null instead"},
    {"typographic quotes", "{\xE2\x80\x9ClogLevel\xE2\x80\x9D: \"a\"}", 1, 2,
     "this is a LEFT DOUBLE QUOTATION MARK (U+201C), a typographic quote as word processors write them: JSON "
     "takes the plain double quote (\")"},
    {"no-break space", "{\xC2\xA0\"logLevel\": \"a\"}", 1, 2,
     "this is a no-break space (U+00A0), which JSON does not count as whitespace: replace it with a plain "
     "space"},
    {"fullwidth quotation mark", "{\xEF\xBC\x82logLevel\xEF\xBC\x82: \"a\"}", 1, 2,
     "this is a FULLWIDTH QUOTATION MARK (U+FF02), a typographic quote as word processors write them: JSON "
     "takes the plain double quote (\")"},
    {"ideographic space", "{\xE3\x80\x80\"logLevel\": \"a\"}", 1, 2,
     "this is an ideographic space (U+3000), which JSON does not count as whitespace: replace it with a plain "
     "space"},
    {"fullwidth comma", "{\"a\": 1\xEF\xBC\x8C \"b\": 2}", 1, 8,
     "this is a FULLWIDTH COMMA (U+FF0C), which looks like ',' but is not JSON's: write ','"},
    {"fullwidth colon", "{\"a\"\xEF\xBC\x9A 1}", 1, 5,
     "this is a FULLWIDTH COLON (U+FF1A), which looks like ':' but is not JSON's: write ':'"},
    {"ideographic comma", "{\"a\": [1\xE3\x80\x81 2]}", 1, 9,
     "this is an IDEOGRAPHIC COMMA (U+3001), which looks like ',' but is not JSON's: write ','"},
    {"merge-conflict marker", "{\n<<<<<<< HEAD\n  \"logLevel\": \"a\"\n=======\n  \"logLevel\": \"b\"\n>>>>>>> main\n}\n",
     2, 1, kConflictHint},
    {"merge-conflict middle marker after a member", "{\n  \"logLevel\": \"a\"\n=======\n}\n", 3, 1, kConflictHint},
    {"form feed", "{\f}", 1, 2,
     "only spaces, tabs and line breaks may stand between the parts of a document: remove this control "
     "character"},
    {"empty file", "", 1, 1, "the file is empty: a configuration that sets nothing is written {}"},
    {"whitespace only", "\n\n  ", 3, 3, "the file is empty: a configuration that sets nothing is written {}"},
    // Mistakes whose bytes do not show the fix get no hint.
    {"leading zero", "{\"n\": 01}", 1, 8,
     "a number in JSON cannot start with 0: write 1, or \"01\" in double quotes for a text"},
    {"cut literal", "{\"b\": tru}", 1, 7, nullptr},  // at the word, not after it
    {"invalid \\u escape", "{\"logLevel\": \"\\u12G4\"}", 1, 15,
     "'\\u' starts an escape of four hex digits, such as \\u00e9: write a backslash itself as '\\\\' (or use '/' "
     "in Windows paths)"},
    // Wrong types, where the fix is plain.
    {"quoted true", "{\"webserverSecure\": \"true\"}", 1, 21, "write true without quotes"},
    {"quoted FALSE", "{\"webserverSecure\": \"FALSE\"}", 1, 21, "write false without quotes"},
    {"yes for the boolean", "{\"webserverSecure\": \"yes\"}", 1, 21,
     "webserverSecure takes true or false, written without quotes"},
    {"number for the boolean", "{\"webserverSecure\": 1}", 1, 21,
     "webserverSecure takes true or false, written without quotes"},
    {"number for a text", "{\"logLevel\": 3}", 1, 14, "a text is written in double quotes: \"3\""},
    {"true for a text", "{\"logLevel\": true}", 1, 14, "a text is written in double quotes: \"true\""},
    {"object for a text", "{\"logLevel\": {}}", 1, 14, nullptr},
    {"settings in an array", "[\n  {\"logLevel\": \"a\"}\n]", 1, 1,
     "the settings go in one object, not in an array: remove the '[' and ']' around it"},
    {"other array at the top", "[1]", 1, 1, nullptr},
    {"string at the top", "\"logLevel\"", 1, 1, nullptr},
    // The advice of the mistakes that a reader of the earlier hints found wrong or missing.
    {"quotes inside a text", "{\"logLevel\": \"say \"hi\" now\"}", 1, 19,
     "escape each '\"' inside the text: write \\\"hi\\\""},
    {"a '}' missing mid-file, by the indentation",
     "{\n  \"a\": {\n    \"b\": 1\n  \"logLevel\": \"x\"\n}\n", 4, 3,
     "the object opened at line 2, column 8 seems, by the indentation, to end before this line: add '}' after "
     "the value that ends at line 3, column 10 (or ',' there, if what follows belongs inside it)"},
    {"FALSE for a text setting", "{\"logLevel\": FALSE}", 1, 14,
     "logLevel takes a text, which is written in double quotes: write \"FALSE\""},
    {"FALSE for the boolean", "{\"webserverSecure\": FALSE}", 1, 21,
     "true, false and null are written in lower case: write false"},
    {"';' for ','", "{\"a\": 1; \"b\": 2}", 1, 8,
     "items are separated by ',', not ';': write ',' in place of this ';'"},
    {"a value missing", "{\"a\": , \"b\": 1}", 1, 7, "a value is missing after the ':' at line 1, column 5"},
    {"'{{'", "{{\"a\": 1}}", 1, 2,
     "a member starts with its key, not with '{': remove this '{' (and the closer that goes with it), or give it "
     "a key, such as \"name\": {"},
    {"an array left open mid-file", "{\n  \"a\": [1, 2,\n  \"b\": 3\n}\n", 3, 6,
     "the array opened at line 2, column 8 is still open where a member follows: add ']' after its last element"},
    {"a hexadecimal number", "{\"a\": 0x1F}", 1, 7, "JSON has no hexadecimal numbers: write 31"},
    {"a leading zero", "{\"a\": 08080}", 1, 8,
     "a number in JSON cannot start with 0: write 8080, or \"08080\" in double quotes for a text"},
    {"a leading decimal point", "{\"a\": .5}", 1, 7, "a number in JSON starts with a digit: write 0.5"},
    {"a leading plus", "{\"a\": +5}", 1, 7, "a number in JSON takes no '+': remove it"},
    {"an unclosed /*", "{\"a\": 1 /* x\n}", 1, 9,
     "this comment opened with '/*' never ends: close it with '*/', or remove it (JSON has no comments)"},
    {"a UTF-16 file with its byte-order mark", std::string("\xFF\xFE{\0}\0", 6), 1, 1,
     "the file is in UTF-16, and a configuration is read as UTF-8: save it as UTF-8 (in Notepad: Save as, "
     "Encoding UTF-8; or iconv -f UTF-16 -t UTF-8)"},
    {"a UTF-16 file without one", std::string("{\0}\0", 4), 1, 2,
     "the file is in UTF-16, and a configuration is read as UTF-8: save it as UTF-8 (in Notepad: Save as, "
     "Encoding UTF-8; or iconv -f UTF-16 -t UTF-8)"},
    {"a file without its opening '{'", "\"logLevel\": \"x\"}", 1, 1,
     "the file lacks the '{' that opens the settings: add '{' before the first key"},
    {"JavaScript's \\x escape", "{\"b\": \"\\x41\"}", 1, 8,
     "'\\x' is an escape of JavaScript, not of JSON: write \\u0041"},
    {"JavaScript's \\' escape", "{\"b\": \"it\\'s\"}", 1, 10, "'\\'' is an escape of JavaScript, not of JSON: write '"},
    {"JavaScript's \\0 escape", "{\"b\": \"\\0\"}", 1, 8,
     "'\\0' is an escape of JavaScript, not of JSON: write \\u0000"},
    {"a Windows path keeps its backslash", "{\"logFilePath\": \"C:\\x86\"}", 1, 20,
     "a backslash starts an escape in JSON, and '\\x' is not one: write \"C:\\\\x86\", or \"C:/x86\" (Windows "
     "takes '/' too)"},
    {"an unquoted key in letters beyond ASCII", "{cl\xC3\xA9: \"a\"}", 1, 2,
     "a key must be quoted: write \"cl\xC3\xA9\""},
};

// Checks the whole table with two runs of the program, one per format, both given all the files at
// once. The JSON run proves position and hint as fields; the text run proves that the same hint is
// printed under the same position.
TEST(Hints, EachMistakeGetsItsHintInTextAndJson)
{
    testing::TempDir dir;
    std::vector<std::string> paths;
    // The index in the name keeps the paths distinct and in table order. The text search further
    // down looks for the path followed by a colon, so "mistake1.json:" cannot match inside
    // "mistake10.json:".
    for (std::size_t i = 0; i < kMistakes.size(); ++i) {
        paths.push_back(dir.write("mistake" + std::to_string(i) + ".json", kMistakes[i].document).string());
    }
    // The format option must stay at index 1, because the text run reuses this list and overwrites
    // that one element.
    std::vector<std::string> args{"check", "--json"};
    args.insert(args.end(), paths.begin(), paths.end());
    const testing::ProgramRun jsonRun = tool(dir, args);
    // The exit status covers the run as a whole, so one value is checked for all the files
    // together.
    EXPECT_EQ(jsonRun.status, 1);
    const std::vector<json> reports = jsonLines(jsonRun.out);
    // This has to stop the test, not just record a failure: the loop below indexes reports with
    // the table's index, and a shorter list would be read past its end.
    ASSERT_EQ(reports.size(), kMistakes.size()) << jsonRun.out;

    // Replaces "--json" and leaves the command and the paths as they were, so both runs see the
    // same files in the same order.
    args[1] = "--format=text";
    const testing::ProgramRun textRun = tool(dir, args);
    EXPECT_EQ(textRun.status, 1);

    for (std::size_t i = 0; i < kMistakes.size(); ++i) {
        const Mistake& m = kMistakes[i];
        SCOPED_TRACE(m.name);
        const json& candidate = reports[i]["candidates"][0];
        // Confirms the pairing by index. If the program skipped or reordered a file, this fails
        // first and explains the mismatches that follow it.
        EXPECT_EQ(candidate["path"], paths[i]);
        // check names every fault; the one of interest is where the reader stopped.
        const json* stop = nullptr;
        // A document may have several faults listed, so the list is searched for the one flagged
        // as the reader's stop. Position and hint in the table refer to that one, wherever it
        // stands in the list.
        for (const json& p : candidate["problems"]) {
            if (p["readerStop"] == true) {
                // A second flagged fault ends the test here, since the table could not say which
                // of the two it describes.
                ASSERT_EQ(stop, nullptr) << "two faults where the reader stopped: " << candidate;
                // Points into reports, which outlives the loop, so the pointer stays valid after
                // the search.
                stop = &p;
            }
        }
        // Without a flagged fault there is nothing to compare, and the dereference on the next
        // line would be invalid.
        ASSERT_NE(stop, nullptr) << candidate;
        const json& problem = *stop;
        EXPECT_EQ(problem["line"], m.line);
        EXPECT_EQ(problem["column"], m.column);
        // Both branches are made json values so that an absent hint compares as JSON null. The
        // null pointer itself must not reach the string conversion of json(m.hint).
        EXPECT_EQ(problem["hint"], m.hint ? json(m.hint) : json(nullptr));

        // The text report: this problem up to the next finding, or to the
        // report's settings.
        const std::string where = paths[i] + ":" + std::to_string(m.line) + ":" + std::to_string(m.column) + ": ";
        // The text run holds the findings of all files in one output. Path, line and column
        // together pick out the start of this row's problem.
        const std::size_t begin = textRun.out.find(where);
        ASSERT_NE(begin, std::string::npos) << textRun.out;
        // A following finding starts on a new line with five spaces and an absolute path. When one
        // of the two searches finds nothing it returns npos, the largest value, so min picks the
        // other; when both fail, end is npos too.
        const std::size_t end = std::min(textRun.out.find("\n     /", begin), textRun.out.find("\nSettings:", begin));
        // The cut includes the line break at end, because the hint search below needs a break
        // after the hint. With npos as the count, substr takes everything up to the end of the
        // output.
        const std::string text = textRun.out.substr(begin, end == std::string::npos ? end : end + 1 - begin);
        if (m.hint) {
            // The line breaks around the hint and the eight spaces before it make this a match of
            // the complete line, so extra words after the expected hint fail the test.
            EXPECT_NE(text.find("\n        hint: " + std::string(m.hint) + "\n"), std::string::npos) << text;
        } else {
            // Looks at this problem's slice alone; a hint that belongs to the next finding lies
            // beyond the cut and does not count.
            EXPECT_EQ(text.find("hint:"), std::string::npos) << text;
        }
    }
}

// Puts keys that must draw a warning beside keys that must not, all in one document. Since the
// full list is compared, an unwanted warning for "abc", "$schema" or a nested "logLevl" fails just
// as a lost one does.
TEST(Warnings, NearKeysAreNamedWithTheSettingTheyMissed)
{
    testing::TempDir dir;
    // Keys that select a setting (any case, escaped, folding letters) and
    // keys too short, far, nested or '$'-led get no warning.
    const fs::path file = dir.write("keys.json",
                                    "{\n"
                                    "  \"$schema\": \"https://example.org/config.schema.json\",\n"
                                    "  \"logLevl\": \"debug\",\n"
                                    "  \"LOGLEVEL\": \"info\",\n"
                                    "  \"log_level\": 1, \"LOG-LEVEL\": [\"x\"],\n"
                                    "  \"\\u006cogFilePath\": \"/l\", \"web\xC5\xBF" "erverSecure\": true,\n"
                                    "  \"webserverSecured\": false,\n"
                                    "  \"abc\": 1, \"log\": 2, \"comment\": \"x\", \"latexPath\": \"p\",\n"
                                    "  \"nested\": {\"logLevl\": 1, \"latexEngin\": [{\"certificatPath\": 2}]}\n"
                                    "}\n");
    const testing::ProgramRun run = tool(dir, {"check", "--json", file.string()});
    // Near-miss keys are reported, yet the run must end with 0 and the file must count as loaded.
    EXPECT_EQ(run.status, 0) << "warnings never fail a file";
    const json report = json::parse(run.out);
    EXPECT_EQ(report["loaded"], true);
    // Builds the expected object for one warning. The message is put together from the same key
    // and suggestion as the separate fields, so the sentence and the fields cannot disagree.
    const auto warning = [](int line, int column, const char* key, const char* suggestion) {
        return json{{"kind", "unknown-key"},
                    {"line", line},
                    {"column", column},
                    {"key", key},
                    {"suggestion", suggestion},
                    {"message", std::string("unknown key \"") + key + "\" is ignored; did you mean \"" + suggestion +
                                    "\"?"},
                    {"fixable", "unsafe"}};
    };
    EXPECT_EQ(testing::pinned(report["candidates"][0]["warnings"]),
              json::array({warning(3, 3, "logLevl", "logLevel"), warning(5, 3, "log_level", "logLevel"),
                           warning(5, 19, "LOG-LEVEL", "logLevel"),
                           warning(7, 3, "webserverSecured", "webserverSecure")}));

    // No format option is given here, so this also covers what the command prints by default.
    const testing::ProgramRun text = tool(dir, {"check", file.string()});
    EXPECT_EQ(text.status, 0);
    // The quoted source line is set in by eight spaces and keeps its own two, which gives ten. The
    // caret for column 3 stands after 8 + 2 = 10 spaces, right under the key's opening quote.
    EXPECT_NE(text.out.find(file.string() + ":3:3: warning: unknown key \"logLevl\" is ignored; did you mean "
                                            "\"logLevel\"?\n          \"logLevl\": \"debug\",\n          ^\n"),
              std::string::npos)
        << text.out;
}

// Every member the file holds is judged, whether or not the file loads and
// whether or not a fix mends it; a top-level value that is no object has none.
TEST(Warnings, ComeForEveryMemberOfTheFile)
{
    testing::TempDir dir;
    const struct {
        const char* name;
        const char* document;
        int status;
        std::size_t warnings;
    } cases[] = {
        {"loads", R"({"latexEngne": "x"})", 0, 1},
        {"wrong type", R"({"latexEngne": "x", "logLevel": 1})", 1, 1},
        {"a syntax error that fix mends", R"({"latexEngne": "x",})", 1, 1},
        {"a syntax error that fix cannot mend", R"({"latexEngne": "x" @})", 1, 1},
        {"after a fault that no fix mends", "{\"logLevel\": \"a\" @\n\"latexEngne\": \"x\"}", 1, 1},
        {"after a merge conflict", "{\n<<<<<<< a\n\"logLevel\": \"a\",\n=======\n\"logLevel\": \"b\",\n>>>>>>> b\n"
                                   "\"latexEngne\": \"x\"}", 1, 1},
        {"top-level null", "null", 0, 0},
        {"top-level array", R"([{"latexEngne": "x"}])", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write("case.json", c.document);
        const testing::ProgramRun run = tool(dir, {"check", "--json", file.string()});
        EXPECT_EQ(run.status, c.status);
        const json report = json::parse(run.out);
        EXPECT_EQ(report["candidates"][0]["warnings"].size(), c.warnings) << report;
    }
}

// Each problem and warning says whether `kestrum-config fix` mends it, and
// with which fixes: in --json and as a line of the text report.
TEST(Fixable, ProblemsAndWarningsSayWhetherFixMendsThem)
{
    testing::TempDir dir;
    // Rows are chosen so that the first problem, or the first warning where there is no problem,
    // is the one meant. In the row with a comment before NaN the comment comes first, and its
    // "safe" must hold although the NaN behind it cannot be mended.
    const struct {
        const char* name;
        // May hold bytes that are not valid UTF-8: the last two rows differ by the byte 81 alone,
        // which takes the offered fix away.
        std::string document;
        json fixable;            // of the one problem or warning
        std::string what = "";  // what the text says the fix does, after "fixable with ..."
    } cases[] = {
        {"a comment", "{\"logLevel\": \"a\" // b\n}", "safe"},
        {"a byte-order mark", "\xEF\xBB\xBF{}", "safe"},
        {"a trailing comma", "{\"logLevel\": \"a\",}", "safe"},
        {"a missing comma", "{\"logLevel\": \"a\"\n\"latexEngine\": \"b\"}", "safe"},
        {"an object left open", "{\"logLevel\": \"a\"", "safe"},
        {"a fullwidth comma", "{\"logLevel\": \"a\"\xEF\xBC\x8C \"latexEngine\": \"b\"}", "safe"},
        {"a mistake fix mends before one it cannot", "{// a\n\"logLevel\": NaN}", "safe"},
        {"a merge-conflict marker", "{\n<<<<<<< HEAD\n}\n", nullptr},
        {"NaN", "{\"logLevel\": NaN}", nullptr},
        {"settings in an array", "[{}]", nullptr},
        {"a quoted boolean", "{\"webserverSecure\": \"false\"}", "unsafe"},
        {"a number for a text", "{\"logLevel\": 3}", "unsafe"},
        {"an object for a text", "{\"logLevel\": {}}", nullptr},
        {"a near-miss key", "{\"logLevl\": \"a\"}", "unsafe", ": rename the key to \"logLevel\""},
        {"a near-miss key of a setting set already", "{\"LOGLEVEL\": \"a\",\n \"log_level\": \"b\"}", "unsafe",
         ": rename the key to \"logLevel\", which the file sets already (key \"LOGLEVEL\" at line 1): the later of "
         "the two would win"},
        {"Windows-1252 text", "{\"logLevel\": \"caf\xE9\"}", "unsafe"},
        {"a byte Windows-1252 does not define", "{\"logLevel\": \"caf\xE9\x81\"}", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write("case.json", c.document);
        const json report = json::parse(tool(dir, {"check", "--json", file.string()}).out);
        const json& candidate = report["candidates"][0];
        // Guarantees that at least one of the two lists has an element, which the [0] on the next
        // line relies on.
        ASSERT_GE(candidate["problems"].size() + candidate["warnings"].size(), 1u) << candidate;
        // Problems take precedence. A near-miss key causes no problem, so its row falls through to
        // the warnings, whereas a number given for a text is found among the problems.
        const json& found = candidate["problems"].empty() ? candidate["warnings"][0] : candidate["problems"][0];
        EXPECT_EQ(found["fixable"], c.fixable) << found;

        const std::string text = tool(dir, {"check", file.string()}).out;
        // The leading line break and eight spaces tie the match to the start of a report line, so
        // the word inside a message does not count. A null in the table means that no such line
        // may appear.
        const std::size_t line = text.find("\n        fixable");
        if (c.fixable.is_null()) {
            EXPECT_EQ(line, std::string::npos) << text;
        } else {
            ASSERT_NE(line, std::string::npos) << text;
            // Here line is the index of the break before the wanted text. With breaks at 10 and 50
            // the cut starts at 11 and takes 50 - 10 = 40 characters, so it ends with the second
            // break, as the expected text does.
            EXPECT_EQ(text.substr(line + 1, text.find('\n', line + 1) - line),
                      (c.fixable == "safe" ? "        fixable with kestrum-config fix"
                                           : "        fixable with kestrum-config fix --unsafe") + c.what + "\n")
                << text;
        }
    }
}

// Covers which bytes are named, how several in one text are gathered into one warning, and which
// setting is given. A warning names a key just when the bytes stand in a setting's value; for
// "note" and for the damaged key itself the key is null.
TEST(Warnings, BytesThatAreNotUtf8AreNamedWithTheSettingTheyReach)
{
    testing::TempDir dir;
    // Windows-1252 bytes in a setting's value, in another member's and in a
    // key; valid UTF-8 and escapes beside them draw no warning.
    const fs::path file = dir.write("latin.json",
                                    "{\n"
                                    "  \"logFilePath\": \"C:\\\\Users\\\\Zo\xEB\\\\caf\xC3\xA9 \x93x\x94\",\n"
                                    "  \"note\": \"na\xEFve \\u00e9\",\n"
                                    "  \"cl\xE9\": 1\n"
                                    "}\n");
    const testing::ProgramRun run = tool(dir, {"check", "--json", file.string()});
    EXPECT_EQ(run.status, 0) << "warnings never fail a file";
    const json report = json::parse(run.out);
    // The key is a json value and not a C string, so that null can be passed for text that belongs
    // to no setting.
    const auto warning = [](int line, int column, const json& key, const char* bytes, const std::string& message) {
        return json{{"kind", "invalid-utf8"}, {"line", line},       {"column", column},  {"key", key},
                    {"bytes", bytes},         {"message", message}, {"fixable", "unsafe"}};
    };
    const std::string legacy = ": the file may be saved in a legacy encoding, such as Windows-1252";
    // One warning a text, at its first such byte, with their count.
    EXPECT_EQ(testing::pinned(report["candidates"][0]["warnings"]),
              json::array({warning(2, 32, "logFilePath", "EB 93 94",
                                   "bytes EB 93 94 are not UTF-8 and read as U+FFFD in the value of \"logFilePath\"" +
                                       legacy),
                           warning(3, 14, nullptr, "EF", "byte EF is not UTF-8 and reads as U+FFFD" + legacy),
                           warning(4, 6, nullptr, "E9", "byte E9 is not UTF-8 and reads as U+FFFD" + legacy)}));
    // The expected objects above have no count, so it is compared on the report itself. The bytes
    // are EB, 93 and 94; the valid pair C3 A9 between them is left out.
    EXPECT_EQ(report["candidates"][0]["warnings"][0]["count"], 3);

    // Warnings of both kinds come in document order.
    const std::pair<const char*, json> orders[] = {
        {"{\"a\": \"\xE9\", \"logLevl\": \"b\"}", json{"invalid-utf8", "unknown-key"}},
        {"{\"logLevl\": \"\xE9\"}", json{"unknown-key", "invalid-utf8"}},
    };
    // The first document has the bad byte in an earlier member. In the second both warnings
    // concern one member, and the key, which comes before its value, must be named first.
    for (const auto& [document, kinds] : orders) {
        const json found = json::parse(tool(dir, {"check", "--json", dir.write("order.json", document).string()}).out);
        // Started as an empty array, not as null, so that a report without warnings is compared as
        // [] with the expected kinds.
        json foundKinds = json::array();
        for (const json& w : found["candidates"][0]["warnings"]) foundKinds.push_back(w["kind"]);
        EXPECT_EQ(foundKinds, kinds) << document;
    }

    const testing::ProgramRun text = tool(dir, {"check", file.string()});
    // The raw byte E9 is echoed unchanged in the quoted line. Column 6 puts the caret after 8 + 5
    // = 13 spaces. Hint and fixable line must follow directly, in this order.
    EXPECT_NE(text.out.find(file.string() + ":4:6: warning: byte E9 is not UTF-8 and reads as U+FFFD" + legacy +
                            "\n          \"cl\xE9\": 1\n             ^\n"
                            "        hint: re-encode the file from Windows-1252 to UTF-8\n"
                            "        fixable with kestrum-config fix --unsafe\n"),
              std::string::npos)
        << text.out;
}

}  // namespace
}  // namespace kestrum
