// The repair engine behind `kestrum-config fix`: the exact bytes each mistake
// is mended to, alone and mixed, in files with LF and CRLF line breaks, and
// that what the reader loads, or what was repaired once, is left as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/diagnostics.hpp"
#include "kestrum/json_reader.hpp"
#include "diagnostics/repair.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using tool::Fix;
using tool::FixSafety;
using tool::repairDocument;

// Calls the repair function in process on damaged documents and compares the exact bytes it
// returns, the kinds of fix it applied and those it merely offers. Tables of input and expected
// output for safe fixes go through expectRepair, which also checks the recorded edits against the
// input and repairs the result once more. Unsafe fixes, refusals and documents that must stay
// untouched have loops of their own. The last two tests put whole folders of documents through
// expectSettled, which knows no expected output and checks general rules instead: well-formed
// input is unchanged by safe fixes, and a second repair changes nothing.
struct RepairCase {
    // Appears in the failure trace together with the printable input.
    const char* name;
    // The offsets and lengths of the reported fixes refer to this text, not to the repaired one.
    std::string input;
    std::string expected;            // the repaired document
    std::vector<std::string> kinds;  // the kinds of the fixes applied, in document order
};

// Returns `text` with each "\n" made "\r\n".
std::string crlf(std::string_view text)
{
    // The input must use LF alone: an existing "\r\n" would come out as "\r\r\n". Other characters
    // pass through, so "a\nb" becomes "a\r\nb".
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Reduces fixes to their kinds for comparison with a table row. Order and repetition are kept, so
// two bad escapes in one path must show up as two entries.
std::vector<std::string> kindsOf(const std::vector<Fix>& fixes)
{
    std::vector<std::string> kinds;
    for (const Fix& fix : fixes) kinds.emplace_back(fix.kind);
    return kinds;
}

// Tells whether the reader gets through a document's syntax. A wrong type counts as loading,
// because safe fixes leave it alone: after the comment and the trailing comma are gone,
// "webserverSecure": "true" is still quoted and the repair has nevertheless done its work.
bool loads(std::string_view document)
{
    // Needed as the decoder's target; the values read into it are thrown away.
    Config config;
    const ReadResult result = decodeConfig(document, config);
    return result.code == ReadCode::ok || result.code == ReadCode::wrongType;
}

// Checks one case: the bytes, the kinds, that each fix describes the bytes it
// replaced, that the result loads and that it repairs to itself.
void expectRepair(const RepairCase& c)
{
    // Many inputs hold control bytes or look alike in print, so the trace shows the input in
    // printable form beside the name.
    SCOPED_TRACE(std::string(c.name) + " [" + testing::printable(c.input) + "]");
    // The false asks for safe fixes alone, which is why the loop below can demand that safety of
    // whatever was applied.
    const tool::Repair repair = repairDocument(c.input, false);
    EXPECT_EQ(testing::printable(repair.document), testing::printable(c.expected));
    EXPECT_EQ(kindsOf(repair.applied), c.kinds);
    // First input offset not yet covered by an earlier fix. After a fix at offset 7 with length 2
    // it is 9, so the next may begin at 9 but not at 8.
    std::size_t end = 0;
    for (const Fix& fix : repair.applied) {
        EXPECT_EQ(fix.safety, FixSafety::safe);
        EXPECT_GE(fix.offset, end) << "fixes overlap or are out of order";
        // Ties the record to the input: the text a fix claims to replace must be found at its
        // offset. For a pure insertion the length is 0 and both sides are empty.
        EXPECT_EQ(fix.before, c.input.substr(fix.offset, fix.length));
        end = fix.offset + fix.length;
    }
    // Matching the expected bytes is not enough; this also catches a row whose expected text is
    // itself broken.
    EXPECT_TRUE(loads(repair.document));
    // Repairing must settle after one pass. An edit that gave the next pass something new to mend
    // would fail here.
    EXPECT_EQ(repairDocument(repair.document, false).document, repair.document);
}

// Pins down how far an edit reaches. A comment after a member goes with the blanks before it and
// leaves the line break; a comment alone on its line takes the whole line along. Likewise {"a": 1
// ,\n} becomes {"a": 1\n}, losing the blank together with the comma, while [1, 2, ] keeps the
// blank behind it.
TEST(Repair, MendsEachMistakeWithTheSmallestEdit)
{
    const std::vector<RepairCase> cases = {
        {"byte-order mark", "\xEF\xBB\xBF{\"logLevel\": \"info\"}\n", "{\"logLevel\": \"info\"}\n",
         {"byte-order-mark"}},
        {"line comment after a member", "{\"logLevel\": \"info\", // default\n\"latexEngine\": \"x\"}\n",
         "{\"logLevel\": \"info\",\n\"latexEngine\": \"x\"}\n", {"comment"}},
        {"line holding only a comment goes with its line break",
         "{\n  // the level\n  \"logLevel\": \"info\"\n}\n", "{\n  \"logLevel\": \"info\"\n}\n", {"comment"}},
        {"hash comment", "# settings\n{\"logLevel\": \"info\"}\n", "{\"logLevel\": \"info\"}\n", {"comment"}},
        {"block comment between tokens", "{\"logLevel\": /* was debug */ \"info\"}",
         "{\"logLevel\": \"info\"}", {"comment"}},
        {"block comment over lines", "{\n  /* one\n     two */\n  \"logLevel\": \"info\"\n}",
         "{\n  \"logLevel\": \"info\"\n}", {"comment"}},
        {"block comment between two words without blanks", "{\"a\": [1/**/2]}", "{\"a\": [1, 2]}",
         {"missing-comma", "comment"}},
        {"comment on the last line without a line break", "{}\n// end", "{}\n", {"comment"}},
        {"trailing comma in an object", "{\"logLevel\": \"info\",}", "{\"logLevel\": \"info\"}", {"trailing-comma"}},
        {"trailing comma in an array", "{\"a\": [1, 2, ]}", "{\"a\": [1, 2 ]}", {"trailing-comma"}},
        {"trailing comma after blanks at a line's end", "{\"a\": 1 ,\n}", "{\"a\": 1\n}", {"trailing-comma"}},
        {"trailing comma alone on its line", "{\n  \"a\": [1\n  ,\n  ]\n}", "{\n  \"a\": [1\n  ]\n}",
         {"trailing-comma"}},
        {"doubled comma", "{\"a\": 1,, \"b\": 2}", "{\"a\": 1, \"b\": 2}", {"doubled-comma"}},
        {"doubled comma alone on its line", "{\r\n  \"a\": 1,\r\n  ,\r\n  \"b\": 2\r\n}",
         "{\r\n  \"a\": 1,\r\n  \"b\": 2\r\n}", {"doubled-comma"}},
        {"comma before the first member", "{, \"a\": 1}", "{ \"a\": 1}", {"doubled-comma"}},
        {"missing comma between members", "{\n  \"a\": 1\n  \"b\": 2\n}", "{\n  \"a\": 1,\n  \"b\": 2\n}",
         {"missing-comma"}},
        {"missing comma between elements", "{\"a\": [1 2 \"x\"]}", "{\"a\": [1, 2, \"x\"]}",
         {"missing-comma", "missing-comma"}},
        {"single-quoted key and string", "{'logLevel': 'say \"hi\" it\\'s'}",
         "{\"logLevel\": \"say \\\"hi\\\" it's\"}", {"single-quotes", "single-quotes"}},
        {"unquoted key", "{logLevel: \"info\", $x_1.y-z: 1}", "{\"logLevel\": \"info\", \"$x_1.y-z\": 1}",
         {"unquoted-key", "unquoted-key"}},
        {"unquoted key before a comment and a Unicode space", "{a /* b */\xC2\xA0: 1}", "{\"a\"  : 1}",
         {"unquoted-key", "comment", "unicode-space"}},
        {"typographic quotes at a line's end, a comma missing",
         "{\xE2\x80\x9C" "a\xE2\x80\x9D: 1,\n \"b\": \xE2\x80\x9C" "c\xE2\x80\x9D\n \"d\": 2}",
         "{\"a\": 1,\n \"b\": \"c\",\n \"d\": 2}", {"typographic-quotes", "typographic-quotes", "missing-comma"}},
        {"typographic quotes", "{\xE2\x80\x9ClogLevel\xE2\x80\x9D: \xE2\x80\x9Cinfo\xE2\x80\x9D}",
         "{\"logLevel\": \"info\"}", {"typographic-quotes", "typographic-quotes"}},
        {"a typographic quote closed by a plain one", "{\xE2\x80\x9C" "a\": \"b\"}", "{\"a\": \"b\"}",
         {"typographic-quotes"}},
        {"typographic single quotes keep an apostrophe",
         "{\"a\": \xE2\x80\x98it\xE2\x80\x99s\xE2\x80\x99}", "{\"a\": \"it\xE2\x80\x99s\"}", {"typographic-quotes"}},
        {"equals for colon", "{\"logLevel\" = \"info\"}", "{\"logLevel\" : \"info\"}", {"equals-for-colon"}},
        {"literal case", "{\"a\": True, \"b\": FALSE, \"c\": Null, \"d\": None, \"e\": true}",
         "{\"a\": true, \"b\": false, \"c\": null, \"d\": null, \"e\": true}",
         {"literal-case", "literal-case", "literal-case", "literal-case"}},
        {"invalid escapes keep their backslash", "{\"logFilePath\": \"C:\\logs\\app.log\"}",
         "{\"logFilePath\": \"C:\\\\logs\\\\app.log\"}", {"invalid-escape", "invalid-escape"}},
        {"valid escapes are never touched", "{\"a\": \"C:\\temp\\n\\u00e9\\/\\\"\"}",
         "{\"a\": \"C:\\temp\\n\\u00e9\\/\\\"\"}", {}},
        {"short \\u escape", "{\"a\": \"\\user\"}", "{\"a\": \"\\\\user\"}", {"invalid-escape"}},
        {"tab in a string", "{\"a\": \"x\ty\"}", "{\"a\": \"x\\ty\"}", {"tab-in-string"}},
        {"no-break space between tokens", "{\"a\":\xC2\xA0" "1}", "{\"a\": 1}", {"unicode-space"}},
        {"ideographic space between tokens", "{\xE3\x80\x80\"a\": 1}", "{ \"a\": 1}", {"unicode-space"}},
        {"no-break space inside a string stays", "{\"a\": \"x\xC2\xA0y\"}", "{\"a\": \"x\xC2\xA0y\"}", {}},
        {"containers left open, closed at the end", "{\"a\": {\"b\": [1, 2\n", "{\"a\": {\"b\": [1, 2\n]}}\n",
         {"unclosed-container"}},
        {"containers left open without a line break at the end", "{\"a\": [1", "{\"a\": [1]}",
         {"unclosed-container"}},
        {"open after a trailing comma", "{\"a\": 1,\n", "{\"a\": 1\n}\n", {"trailing-comma", "unclosed-container"}},
        {"closers with nothing to close", "{\"a\": 1}}]\n", "{\"a\": 1}\n", {"unmatched-closer", "unmatched-closer"}},
        {"closer alone on its line", "{\"a\": 1}\n}\n", "{\"a\": 1}\n", {"unmatched-closer"}},
        {"a line of closers and comments goes whole", "{\"a\": 1}\n\t] /* x */ ]\n", "{\"a\": 1}\n",
         {"unmatched-closer"}},
        {"fullwidth comma and colon", "{\"a\"\xEF\xBC\x9A 1\xEF\xBC\x8C \"b\": 2}", "{\"a\": 1, \"b\": 2}",
         {"look-alike-punctuation", "look-alike-punctuation"}},
        {"fullwidth comma as a trailing comma", "{\"a\": 1\xEF\xBC\x8C}", "{\"a\": 1}", {"trailing-comma"}},
        {"look-alike inside a string stays", "{\"a\": \"1\xEF\xBC\x8C" "2\"}", "{\"a\": \"1\xEF\xBC\x8C" "2\"}", {}},
        {"byte-order mark inside", "{\"a\": 1,\xEF\xBB\xBF \"b\": 2}", "{\"a\": 1, \"b\": 2}", {"byte-order-mark"}},
    };
    for (const RepairCase& c : cases) expectRepair(c);
}

// Line breaks of every kind, comments that touch, quotes that could pair two
// ways, and the JSON5 forms, each mended to what the writer meant.
TEST(Repair, MendsJson5AndEveryLineEnding)
{
    const std::vector<RepairCase> cases = {
        {"a line comment ends at a CR alone",
         "{\r  \"logLevel\": \"info\", // default\r  \"latexEngine\": \"lualatex\"\r}\r",
         "{\r  \"logLevel\": \"info\",\r  \"latexEngine\": \"lualatex\"\r}\r", {"comment"}},
        {"a comment line goes with its CR", "{\r  // c\r  \"logLevel\": \"info\"\r}\r",
         "{\r  \"logLevel\": \"info\"\r}\r", {"comment"}},
        {"a comment line goes with its CRLF in a file of mixed breaks", "{\r  // c\r\n  \"a\": 1\n}\r",
         "{\r  \"a\": 1\n}\r", {"comment"}},
        {"comments that overlap are one edit", "{\n/* a\n*/ # c\n\"a\": 1}", "{\n\"a\": 1}", {"comment"}},
        {"a block comment and a line comment before a member",
         "{\n  /* the old\n     engine */ // keep\n  \"latexEngine\": \"x\"\n}", "{\n  \"latexEngine\": \"x\"\n}",
         {"comment"}},
        {"typographic quotes, a missing comma and a single-quoted key",
         "{\"logLevel\": \xE2\x80\x9C" "a\xE2\x80\x9D 'latexEngine': \"x\"}",
         "{\"logLevel\": \"a\", \"latexEngine\": \"x\"}", {"typographic-quotes", "missing-comma", "single-quotes"}},
        {"typographic quotes before ';'", "{\"logLevel\": \xE2\x80\x9C" "a\xE2\x80\x9D; \"b\": 1}",
         "{\"logLevel\": \"a\", \"b\": 1}", {"typographic-quotes", "look-alike-punctuation"}},
        {"unquoted keys in letters beyond ASCII", "{cl\xC3\xA9: \"a\", web\xC5\xBFserverSecure: true, \xE5\x90\x8D: 1}",
         "{\"cl\xC3\xA9\": \"a\", \"web\xC5\xBFserverSecure\": true, \"\xE5\x90\x8D\": 1}",
         {"unquoted-key", "unquoted-key", "unquoted-key"}},
        {"unquoted keys with escapes, ZWNJ and a combining mark", "{\\u0061b: 1, x\xE2\x80\x8Cy: 2, e\xCC\x81: 3}",
         "{\"\\u0061b\": 1, \"x\xE2\x80\x8Cy\": 2, \"e\xCC\x81\": 3}", {"unquoted-key", "unquoted-key", "unquoted-key"}},
        {"JavaScript escapes as the writer meant them", "{\"a\": \"it\\'s \\x41\\v\\0 \\09\"}",
         "{\"a\": \"it's \\u0041\\u000b\\u0000 \\\\09\"}",
         {"invalid-escape", "invalid-escape", "invalid-escape", "invalid-escape", "invalid-escape"}},
        {"a Windows path keeps its backslashes", "{\"logFilePath\": \"C:\\logs\\x86\\v1\"}",
         "{\"logFilePath\": \"C:\\\\logs\\\\x86\\\\v1\"}", {"invalid-escape", "invalid-escape", "invalid-escape"}},
        {"the closer goes after the trailing comments", "{\n  \"a\": 1\n  // trailing\n",
         "{\n  \"a\": 1\n}\n", {"comment", "unclosed-container"}},
        {"the closer keeps the file's CRLF", "{\r\n  \"a\": [1\r\n", "{\r\n  \"a\": [1\r\n]}\r\n",
         {"unclosed-container"}},
        {"JSON5 numbers", "{\"a\": [0x1F, 0x1e5, +1, .5, 5., -.5, 5.e3, +0x10, 0XfF]}",
         "{\"a\": [31, 485, 1, 0.5, 5.0, -0.5, 5.0e3, 16, 255]}",
         {"number-form", "number-form", "number-form", "number-form", "number-form", "number-form", "number-form",
          "number-form", "number-form"}},
        {"line continuations after LF, CRLF, CR and U+2028",
         "{\"a\": \"one \\\ntwo\", \"b\": 'x\\\r\ny', \"c\": \"p\\\rq\", \"d\": \"u\\\xE2\x80\xA8v\"}",
         "{\"a\": \"one two\", \"b\": \"xy\", \"c\": \"pq\", \"d\": \"uv\"}",
         {"line-continuation", "single-quotes", "line-continuation", "line-continuation"}},
        {"JSON5 whitespace", "{\v\"a\"\f:\xC2\xA0" "1,\xE2\x80\xA8\"b\":\xE2\x80\xA9" "2\xEF\xBB\xBF}",
         "{ \"a\" : 1, \"b\": 2}",
         {"unicode-space", "unicode-space", "unicode-space", "unicode-space", "unicode-space", "byte-order-mark"}},
        {"a line comment ends at U+2028", "{\"a\": 1, // c\xE2\x80\xA8\"b\": 2}", "{\"a\": 1,  \"b\": 2}",
         {"comment", "unicode-space"}},
        {"';' for ','", "{\"a\": 1; \"b\": [1; 2]}", "{\"a\": 1, \"b\": [1, 2]}",
         {"look-alike-punctuation", "look-alike-punctuation"}},
        {"a file lacking its opening '{'", "\"logLevel\": \"x\"}", "{\"logLevel\": \"x\"}", {"missing-opener"}},
        {"a file lacking both its braces", "logLevel: \"x\"\n", "{\"logLevel\": \"x\"\n}\n",
         {"missing-opener", "unquoted-key", "unclosed-container"}},
        {"a raw control character in a string", "{\"a\": \"x\x01y\"}", "{\"a\": \"x\\u0001y\"}",
         {"control-in-string"}},
    };
    // Besides the bytes, the helper demands that the fixes do not overlap. This matters for the
    // rows where comments touch or where a comma is inserted between two rewritten strings.
    for (const RepairCase& c : cases) expectRepair(c);
}

// A text whose backslashes are a Windows path's, by its start or by the
// setting it names, once one of them starts no JSON escape: every one is
// the author's, those of JSON's escapes and of a leading "\\" too. Elsewhere
// JSON5's reading stays.
TEST(Repair, ReadsEachBackslashOfAWindowsPathAsThePaths)
{
    const struct {
        const char* name;
        std::string value;     // as written, between the quotes
        std::string expected;  // as mended
        const char* key = "logFilePath";
    } cases[] = {
        {"escapes beside one that is none", R"(C:\new\table\log.txt)", R"(C:\\new\\table\\log.txt)"},
        {"a hexadecimal escape and a backspace", R"(D:\tex\x64\bin)", R"(D:\\tex\\x64\\bin)", "webserverDomain"},
        {"a share's two leading backslashes", R"(\\fileserver\certs\server.pem)",
         R"(\\\\fileserver\\certs\\server.pem)", "webserverDomain"},
        {"a variable, and \\x that makes no control character", R"(%LOCALAPPDATA%\x86\a)",
         R"(%LOCALAPPDATA%\\x86\\a)", "logLevel"},
        {"a vertical tab that is none", R"(\\server\share\work\Kestrum\v2)",
         R"(\\\\server\\share\\work\\Kestrum\\v2)", "logLevel"},
        {"\\0 in a path", R"(C:\data\0\n)", R"(C:\\data\\0\\n)", "logLevel"},
        {"a path setting's text, however it starts", R"(logs\new\x)", R"(logs\\new\\x)"},
        {"a quote escaped in a path stays one", R"(C:\a \"b\" \c)", R"(C:\\a \"b\" \\c)"},
        {"JSON5 elsewhere", R"(it\'s \x41\v\n)", R"(it's \u0041\u000b\n)", "logLevel"},
        {"a path without a foreign escape is left to the unsafe fix", R"(C:\new\table)", R"(C:\new\table)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = std::string("{\"") + c.key + "\": \"" + c.value + "\"}";
        const tool::Repair repair = repairDocument(input, false);
        EXPECT_EQ(repair.document, std::string("{\"") + c.key + "\": \"" + c.expected + "\"}");
        EXPECT_TRUE(loads(repair.document));
        // In single quotes it reads the same, where no quote inside needs its backslash.
        const std::string single = std::string("{\"") + c.key + "\": '" + c.value + "'}";
        if (c.value.find_first_of("'\"") == std::string::npos) {
            EXPECT_EQ(repairDocument(single, false).document, repair.document);
        }
    }
}

// Returns `text` (ASCII and Latin-1 in UTF-8, or a character beyond the
// BMP) in `encoding`, after its byte-order mark when `mark`.
std::string wide(std::u32string_view text, int width, bool little, bool mark)
{
    std::string out;
    const auto unit = [&](std::uint32_t u) {
        for (int k = 0; k < width; ++k) {
            const int shift = 8 * (little ? k : width - 1 - k);
            out.push_back(char((u >> shift) & 0xFF));
        }
    };
    if (mark) unit(0xFEFF);
    for (const char32_t c : text) {
        if (width == 2 && c > 0xFFFF) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

// A file in UTF-16 or UTF-32 is one finding, its encoding: with its mark,
// the safe fix rewrites it as UTF-8, every character kept (and the text's
// own mistakes mended in the same edit); without one, there is no fix.
TEST(Repair, RewritesAFileInUtf16OrUtf32WithItsMarkAsUtf8)
{
    const std::u32string text = U"{\n  \"logLevel\": \"caf\u00e9 \U0001F600\",\n}\n";
    const std::string utf8 = "{\n  \"logLevel\": \"caf\xC3\xA9 \xF0\x9F\x98\x80\"\n}\n";
    for (const int width : {2, 4}) {
        for (const bool little : {true, false}) {
            SCOPED_TRACE(std::to_string(width * 8) + (little ? " LE" : " BE"));
            const std::string bytes = wide(text, width, little, true);
            const tool::Repair repair = repairDocument(bytes, false);
            EXPECT_EQ(kindsOf(repair.applied), std::vector<std::string>{"wide-encoding"});
            EXPECT_EQ(testing::printable(repair.document), testing::printable(utf8));
            EXPECT_TRUE(repair.available.empty());
            const std::vector<Diagnostic> diagnostics = diagnose(bytes);
            ASSERT_EQ(diagnostics.size(), 1u);
            EXPECT_EQ(diagnostics[0].rule, "wide-encoding");
            EXPECT_EQ(diagnostics[0].begin.offset, 0u);
            EXPECT_EQ(diagnostics[0].end.offset, std::size_t(width));

            // Without the mark: one finding, the reader's, with the advice, and no fix.
            const std::string unmarked = wide(text, width, little, false);
            const tool::Repair refused = repairDocument(unmarked, false);
            EXPECT_TRUE(refused.applied.empty());
            EXPECT_TRUE(refused.available.empty());
            EXPECT_EQ(refused.document, unmarked);
            EXPECT_FALSE(refused.refusal.empty());
            const std::vector<Diagnostic> unmarkedDiagnostics = diagnose(unmarked);
            ASSERT_EQ(unmarkedDiagnostics.size(), 1u);
            EXPECT_TRUE(unmarkedDiagnostics[0].fixes.empty());
            EXPECT_NE(unmarkedDiagnostics[0].hint.find("in UTF-" + std::to_string(width * 8)), std::string::npos);
        }
    }
    // Bytes that are no text of the encoding its mark names are left alone.
    for (const std::string& broken : {std::string("\xFF\xFE{\0}", 5), std::string("\xFF\xFE\x00\xD8{\0", 6)}) {
        const tool::Repair repair = repairDocument(broken, false);
        EXPECT_TRUE(repair.applied.empty()) << testing::printable(broken);
        EXPECT_EQ(repair.document, broken);
    }
}

// Returns `document` without the whitespace between its tokens.
std::string squashed(std::string_view document)
{
    std::string out;
    bool inString = false;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const char c = document[i];
        if (inString && c == '\\' && i + 1 < document.size()) {
            out += document.substr(i++, 2);
            continue;
        }
        if (c == '"') inString = !inString;
        if (inString || (c != ' ' && c != '\t' && c != '\n' && c != '\r')) out += c;
    }
    return out;
}

// Tells whether each line of `document` (strict JSON) that starts with an
// item is indented by one step more for each container it stands in, and
// each that starts with a closer as far as the line that opened it.
bool regularlyIndented(std::string_view document)
{
    std::size_t depth = 0, step = 0;
    bool inString = false, lineStart = true;
    std::size_t indent = 0;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const char c = document[i];
        if (lineStart && (c == ' ' || c == '\t')) {
            ++indent;
            continue;
        }
        if (c == '\n') {
            lineStart = true;
            indent = 0;
            continue;
        }
        if (lineStart && c != '\r') {
            const std::size_t level = c == '}' || c == ']' ? depth - 1 : depth;
            if (step == 0 && level > 0) step = indent / level;
            if (indent != level * step) return false;
        }
        lineStart = false;
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

// Real configuration files indented regularly, each with the closer of a
// nested object or array left out where a comma follows it, the comma kept
// after the last item inside: the safe fixes never load the file with the
// members after it inside, and the unsafe ones put it back where the
// indentation shows it stood.
TEST(Repair, PutsACloserLeftOutOfARealFileBackWhereItsIndentationShows)
{
    const fs::path folder = fs::path(KESTRUM_SOURCE_DIR) / ".." / "shared" / "corpus" / "configs";
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file()) files.push_back(it->path());
    }
    if (files.empty()) GTEST_SKIP() << "no real configuration files at " << folder;
    std::sort(files.begin(), files.end());
    std::size_t tried = 0, regularFiles = 0;
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string withUnsafe = repairDocument(original, true).document;
        // Where the indentation is not regular it shows nothing, and the closers go at the end.
        if (!regularlyIndented(original)) continue;
        ++regularFiles;
        // Its lines, each with its line break.
        std::vector<std::string> lines;
        for (std::size_t from = 0; from < original.size();) {
            const std::size_t end = std::min(original.find('\n', from), original.size() - 1) + 1;
            lines.push_back(original.substr(from, end - from));
            from = end;
        }
        for (std::size_t k = 1; k + 1 < lines.size(); ++k) {
            const std::size_t first = lines[k].find_first_not_of(" \t");
            const std::string_view rest = std::string_view(lines[k]).substr(std::min(first, lines[k].size()));
            if (!(rest.starts_with("},") || rest.starts_with("],"))) continue;

            const std::size_t last = lines[k - 1].find_last_not_of(" \t\r\n");
            if (last == std::string::npos || std::string_view(",{[").find(lines[k - 1][last]) != std::string_view::npos) {
                continue;
            }
            std::string mutated;
            for (std::size_t j = 0; j < lines.size(); ++j) {
                if (j == k) continue;
                mutated += j + 1 == k ? lines[j].substr(0, last + 1) + "," + lines[j].substr(last + 1) : lines[j];
            }
            SCOPED_TRACE(path.filename().string() + ", the closer of line " + std::to_string(k + 1));
            ++tried;
            const tool::Repair safe = repairDocument(mutated, false);
            if (loads(safe.document)) {
                EXPECT_EQ(squashed(safe.document), squashed(original));
            }
            // The file's own unsafe fixes (a near-miss key) are made as well.
            EXPECT_EQ(squashed(repairDocument(mutated, true).document), squashed(withUnsafe));
        }
    }
    EXPECT_GT(regularFiles, 0u);
    EXPECT_GT(tried, 0u);
}

// A closer missing in the middle of a file: the indentation shows where it
// goes, but only as an unsafe fix; the safe fixes never nest the keys after
// it inside the open container.
TEST(Repair, InfersAMidFileCloserOnlyAsAnUnsafeFix)
{
    const std::string smtp =
        "{\n  \"smtp\": {\n    \"host\": \"mail\",\n    \"port\": 25,\n  \"logLevel\": \"x\",\n"
        "  \"webserverSecure\": true\n}\n";
    const std::string smtpClosed =
        "{\n  \"smtp\": {\n    \"host\": \"mail\",\n    \"port\": 25},\n  \"logLevel\": \"x\",\n"
        "  \"webserverSecure\": true\n}\n";
    const struct {
        const char* name;
        std::string input;
        std::string unsafeResult;  // empty: no unsafe reading loads
        std::vector<std::string> available;
    } cases[] = {
        {"an object", "{\n  \"a\": {\n    \"b\": 1\n  \"logLevel\": \"x\"\n}\n",
         "{\n  \"a\": {\n    \"b\": 1},\n  \"logLevel\": \"x\"\n}\n", {"unclosed-container", "missing-comma"}},
        {"an array", "{\n  \"a\": [1, 2,\n  \"logLevel\": \"x\"\n}\n", "{\n  \"a\": [1, 2],\n  \"logLevel\": \"x\"\n}\n",
         {"unclosed-container"}},
        {"two levels", "{\n  \"a\": {\n    \"b\": {\n      \"c\": 1\n  \"logLevel\": \"x\"\n}\n",
         "{\n  \"a\": {\n    \"b\": {\n      \"c\": 1}},\n  \"logLevel\": \"x\"\n}\n",
         {"unclosed-container", "unclosed-container", "missing-comma"}},
        {"after a comma, with both closers missing", "{\n  \"a\": {\n    \"b\": 1,\n  \"logLevel\": \"x\"\n",
         "{\n  \"a\": {\n    \"b\": 1},\n  \"logLevel\": \"x\"\n}\n", {"unclosed-container", "unclosed-container"}},
        // The closer at the end closes the inner object, and the root is left
        // open: closing that at the end would put the members after it inside.
        {"after a comma, one closer missing", smtp, smtpClosed, {"unclosed-container"}},
        {"after a comma, in an array", "{\n  \"a\": [\n    1,\n  \"logLevel\": \"x\"\n}\n",
         "{\n  \"a\": [\n    1],\n  \"logLevel\": \"x\"\n}\n", {"unclosed-container"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tool::Repair safe = repairDocument(c.input, false);
        EXPECT_FALSE(loads(safe.document)) << testing::printable(safe.document);
        EXPECT_EQ(kindsOf(safe.available), c.available);
        for (const Fix& fix : safe.available) EXPECT_EQ(fix.safety, FixSafety::unsafe);
        if (c.unsafeResult.empty()) continue;
        const tool::Repair repair = repairDocument(c.input, true);
        EXPECT_EQ(testing::printable(repair.document), testing::printable(c.unsafeResult));
        Config config;
        EXPECT_TRUE(decodeConfig(repair.document, config).ok());
        EXPECT_EQ(config.LogLevel, "x");
    }
    // Flat indentation shows nothing: a comma missing is then a comma missing.
    const tool::Repair flat = repairDocument("{\n\"a\": {\n\"b\": 1\n\"logLevel\": \"x\"\n}\n}\n", false);
    EXPECT_EQ(kindsOf(flat.applied), std::vector<std::string>{"missing-comma"});
    EXPECT_TRUE(flat.available.empty());
}

// Values that JSON cannot hold are refused, and the repair says why.
TEST(Repair, RefusesInfinityAndNaNWithTheReason)
{
    // Covers the bare word, a signed word and one inside an array; the plus sign is a form that is
    // dropped before ordinary numbers, but it must not turn this value into something acceptable.
    for (const char* document : {"{\"a\": NaN}", "{\"a\": -Infinity}", "{\"a\": [+Infinity]}"}) {
        SCOPED_TRACE(document);
        // Unsafe fixes are allowed here to show that the refusal does not depend on the mode.
        const tool::Repair repair = repairDocument(document, true);
        EXPECT_FALSE(loads(repair.document));
        EXPECT_EQ(repair.refusal, "JSON cannot hold Infinity or NaN: write a text (\"Infinity\"), a large number "
                                  "(1e308) or null instead");
    }
    // Inside quotes the same word is an ordinary text, so there is no refusal and the reason is
    // empty.
    EXPECT_EQ(repairDocument("{\"a\": \"NaN\"}", false).refusal, "");
}

// What only a person can mend is left as it is, with no fix at all.
TEST(Repair, LeavesWhatOnlyAPersonCanMend)
{
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"merge-conflict markers", "{\n<<<<<<< HEAD\n  \"logLevel\": \"a\",\n=======\n  \"logLevel\": \"b\"\n>>>>>>> main\n}\n"},
        {"a middle marker after mistakes", "// c\n{\"a\": 1,}\n=======\n"},
        {"indented markers", "{\n  // c\n  <<<<<<< HEAD\n  \"logLevel\": \"a\",\n  =======\n  \"logLevel\": \"b\",\n  >>>>>>> main\n}\n"},
        {"a string that never ends", "{\"logLevel\": \"info,\n  \"latexEngine\": \"x\"\n}\n"},
        {"a comment that never ends", "{\"logLevel\": \"info\" /* to do"},
        {"NaN", "{\"logLevel\": NaN}"},
        {"a missing value", "{\"logLevel\": }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tool::Repair repair = repairDocument(c.input, true);
        EXPECT_EQ(repair.document, c.input);
        EXPECT_TRUE(repair.applied.empty()) << kindsOf(repair.applied).front();
        EXPECT_FALSE(loads(repair.document));
    }
}

// The two documents of the report that asked for `fix`, and every mistake in one file.
TEST(Repair, MendsFilesThatMixMistakes)
{
    const std::string mixed =
        "\xEF\xBB\xBF// service settings\n"
        "{\n"
        "  logLevel: 'debug', # was info\n"
        "  \"logFilePath\" = \"C:\\logs\\app.log\",\n"
        "  \xE2\x80\x9ClatexEngine\xE2\x80\x9D: \"pdf\tlatex\"\n"
        "  \"latexSourcePath\"\xEF\xBC\x9A \"src\",,\n"
        "  \"webserverSecure\":\xC2\xA0True,\n"
        "  /* the rest\n"
        "     is old */\n"
        "  \"extra\": [1, 2,],\n";
    const std::string mixedFixed =
        "{\n"
        "  \"logLevel\": \"debug\",\n"
        "  \"logFilePath\" : \"C:\\\\logs\\\\app.log\",\n"
        "  \"latexEngine\": \"pdf\\u0009latex\",\n"
        "  \"latexSourcePath\": \"src\",\n"
        "  \"webserverSecure\": true,\n"
        "  \"extra\": [1, 2]\n}\n";
    const std::vector<std::string> mixedKinds = {
        "byte-order-mark", "comment", "unquoted-key", "single-quotes", "comment", "equals-for-colon",
        "invalid-escape", "invalid-escape", "typographic-quotes", "tab-in-string", "missing-comma",
        "look-alike-punctuation", "doubled-comma", "unicode-space", "literal-case", "comment",
        "trailing-comma", "trailing-comma", "unclosed-container"};
    const std::vector<RepairCase> cases = {
        {"comments after the last member",
         "{\n  \"logLevel\": \"info\",\n  \"latexEngine\": \"pdflatex\"\n  // \"webserverDomain\": \"localhost\",\n"
         "  // \"webserverSecure\": true,\n  // one\n  // two\n  // three\n}\n",
         "{\n  \"logLevel\": \"info\",\n  \"latexEngine\": \"pdflatex\"\n}\n",
         {"comment", "comment", "comment", "comment", "comment"}},
        {"a comment, a trailing comma and a quoted boolean",
         "{\"logLevel\": \"info\", // default\n\"webserverSecure\": \"true\",}",
         "{\"logLevel\": \"info\",\n\"webserverSecure\": \"true\"}", {"comment", "trailing-comma"}},
        {"every mistake at once", mixed, mixedFixed, mixedKinds},
        {"every mistake at once, CRLF", crlf(mixed), crlf(mixedFixed), mixedKinds},
    };
    for (const RepairCase& c : cases) expectRepair(c);
}

// Unsafe fixes: listed as available and left alone, or applied with `unsafe`;
// one that meets a safe fix takes it in, so that the two stay one edit.
TEST(Repair, AppliesUnsafeFixesOnlyWhenAsked)
{
    const struct {
        const char* name;
        std::string input;
        std::string unsafeResult;
        std::vector<std::string> available;  // kinds, when not asked
        // Whether the result repairs to itself: a tab in a path that a safe
        // fix escaped reads as the author's escape once the file is written.
        bool settles = true;
    } cases[] = {
        {"near-miss key", "{\"logLevl\": \"info\"}", "{\"logLevel\": \"info\"}", {"near-miss-key"}},
        {"the report's second document", "{\"logLevel\": \"info\", // default\n\"webserverSecure\": \"true\",}",
         "{\"logLevel\": \"info\",\n\"webserverSecure\": true}", {"quoted-boolean"}},
        {"quoted boolean", "{\"webserverSecure\": \"True\"}", "{\"webserverSecure\": true}", {"quoted-boolean"}},
        {"a quoted word that is no boolean stays", "{\"webserverSecure\": \"yes\"}", "{\"webserverSecure\": \"yes\"}",
         {}},
        {"number for a text", "{\"latexEngine\": -4.5e1}", "{\"latexEngine\": \"-4.5e1\"}", {"unquoted-number"}},
        {"number for the boolean stays", "{\"webserverSecure\": 1}", "{\"webserverSecure\": 1}", {}},
        {"nested keys are not settings", "{\"a\": {\"logLevl\": 1}}", "{\"a\": {\"logLevl\": 1}}", {}},
        {"Windows-1252 text", "{\"logFilePath\": \"caf\xE9 \x80 \x93x\x94\"}",
         "{\"logFilePath\": \"caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D\"}",
         {"legacy-encoding", "legacy-encoding", "legacy-encoding", "legacy-encoding"}},
        {"a byte Windows-1252 lacks leaves the encoding alone", "{\"a\": \"caf\xE9\", \"b\": \"\x81\"}",
         "{\"a\": \"caf\xE9\", \"b\": \"\x81\"}", {}},
        {"a byte Windows-1252 lacks in a key that is renamed", "{\"logLeve\x8D\": \"caf\xE9\"}",
         "{\"logLevel\": \"caf\xC3\xA9\"}", {"near-miss-key", "legacy-encoding"}},
        {"valid UTF-8 beside legacy bytes stays", "{\"a\": \"\xC3\xA9\xE9\"}", "{\"a\": \"\xC3\xA9\xC3\xA9\"}",
         {"legacy-encoding"}},
        {"near-miss key in single quotes", "{'logLevl': 1, \"webserverSecure\": 'false'}",
         "{\"logLevel\": \"1\", \"webserverSecure\": false}", {"near-miss-key", "unquoted-number", "quoted-boolean"}},
        {"near-miss key whose value then names a path with control escapes", "{\"logFilPath\": \"C:\\new\"}",
         "{\"logFilePath\": \"C:\\\\new\"}", {"near-miss-key", "control-character"}},
        {"near-miss key whose value then has the wrong type", "{\"logLevl\": 3, \"webserverSecur\": \"TRUE\"}",
         "{\"logLevel\": \"3\", \"webserverSecure\": true}",
         {"near-miss-key", "unquoted-number", "near-miss-key", "quoted-boolean"}},
        {"a Windows path with single backslashes", "{\"logFilePath\": \"C:\\new\\table.txt\"}",
         "{\"logFilePath\": \"C:\\\\new\\\\table.txt\"}", {"control-character", "control-character"}},
        {"a share path in a text that is no path setting", "{\"webserverDomain\": \"\\\\srv\\new\"}",
         "{\"webserverDomain\": \"\\\\srv\\\\new\"}", {"control-character"}},
        {"a control escape in a text that is no path stays", "{\"logLevel\": \"a\\tb\"}", "{\"logLevel\": \"a\\tb\"}",
         {}},
        {"a path in single quotes has its control escapes doubled too, once",
         "{'logFilePath': 'C:\\new'}", "{\"logFilePath\": \"C:\\\\new\"}", {"control-character"}},
        {"a raw tab in a path gets an escape that no doubling reads otherwise",
         "{\"certificatePath\": \"/etc/a\tb.pem\"}", "{\"certificatePath\": \"/etc/a\\u0009b.pem\"}", {}},
        {"the author's escape beside a raw tab in a path", "{\"logFilePath\": \"C:\\new\tx\"}",
         "{\"logFilePath\": \"C:\\\\new\\u0009x\"}", {"control-character"}},
        {"a raw tab in the path of a misspelt key", "{\"logFilPath\": \"/var/a\tb\"}",
         "{\"logFilePath\": \"/var/a\\u0009b\"}", {"near-miss-key"}},
        {"a raw tab in the path of a key in another case", "{\"LOGFILEPATH\": \"/var/a\tb\"}",
         "{\"LOGFILEPATH\": \"/var/a\\u0009b\"}", {}},
        {"a raw tab in a text that starts with two backslashes", "{\"logLevel\": \"\\\\ a\tb\"}",
         "{\"logLevel\": \"\\\\ a\\u0009b\"}", {}},
        {"a raw tab in a text that its mends make start with two backslashes", "{\"logLevel\": \"\\u00\tx\"}",
         "{\"logLevel\": \"\\\\u00\\u0009x\"}", {}},
        {"a path after a comment that goes", "// logs\n{\"logFilePath\": \"C:\\temp\"}",
         "{\"logFilePath\": \"C:\\\\temp\"}", {"control-character"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " [" + testing::printable(c.input) + "]");
        const tool::Repair safe = repairDocument(c.input, false);
        EXPECT_EQ(kindsOf(safe.available), c.available);
        for (const Fix& fix : safe.available) {
            EXPECT_EQ(fix.safety, FixSafety::unsafe);
            EXPECT_EQ(fix.before, c.input.substr(fix.offset, fix.length));
        }
        const tool::Repair repair = repairDocument(c.input, true);
        EXPECT_EQ(testing::printable(repair.document), testing::printable(c.unsafeResult));
        EXPECT_TRUE(repair.available.empty());
        if (c.settles) {
            EXPECT_EQ(repairDocument(repair.document, true).document, repair.document);
        }
    }
}

// Reads a file in binary mode, so that CR and LF reach the repair as they are on disk and the
// comparison of bytes means something. A file that cannot be opened gives an empty string.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Checks that a document that reads is left byte for byte (safe fixes touch
// only what the reader refuses), and that repairing twice, with or without
// the unsafe fixes, equals repairing once.
void expectSettled(const std::string& name, const std::string& document)
{
    // Cut to 200 bytes, because the documents from disk can be very large and the file name
    // already identifies them.
    SCOPED_TRACE(name + " [" + testing::printable(document.substr(0, 200)) + "]");
    Config config;
    // Anything but a syntax error counts as well formed, including settings of the wrong type; the
    // rule that safe fixes change nothing applies to those documents too.
    const bool wellFormed = decodeConfig(document, config).code != ReadCode::syntax;
    for (const bool unsafe : {false, true}) {
        const tool::Repair once = repairDocument(document, unsafe);
        // Unsafe mode is left out because it may change a document that reads, for example by
        // renaming a near-miss key or by removing the quotes around "true".
        if (wellFormed && !unsafe && once.document != document) {
            ADD_FAILURE() << "a document that reads was changed to " << testing::printable(once.document);
        }
        if (wellFormed && !unsafe) {
            // Equal bytes alone would not show a fix that was recorded but had no effect, so the
            // list must be empty as well.
            EXPECT_TRUE(once.applied.empty());
        }
        // The second pass uses the same mode as the first. This rule also holds for broken input,
        // including documents the repair could not mend.
        const std::string twice = repairDocument(once.document, unsafe).document;
        if (twice != once.document) {
            ADD_FAILURE() << "unsafe=" << unsafe << ": repaired once " << testing::printable(once.document)
                          << ", twice " << testing::printable(twice);
        }
    }
}

// Every document of the reader's own tests, which json_reader_test writes
// out when asked: the well-formed, the broken and the odd.
TEST(RepairSettles, OnEveryDocumentOfTheReadersTests)
{
    testing::TempDir dir;
    // Made before the child process starts: the corpus directory is where it is told to write its
    // documents, and scratch is passed to runProgram.
    fs::create_directories(dir.path() / "corpus");
    fs::create_directories(dir.path() / "scratch");
    // Runs the reader's test program, which learns the target directory from KESTRUM_CORPUS_DIR in
    // its environment. The documents used here therefore follow the reader's tests without a list
    // to maintain.
    const testing::ProgramRun run =
        testing::runProgram(KESTRUM_READER_TEST, {"--gtest_brief=1"},
                            {"KESTRUM_CORPUS_DIR=" + (dir.path() / "corpus").string()}, dir.path(),
                            dir.path() / "scratch");
    // A failed run may have written just part of its documents, so the test stops here and shows
    // what the program printed.
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::size_t documents = 0;
    // The order of directory entries is unspecified, which does no harm as the documents are
    // checked independently of one another.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path() / "corpus")) {
        expectSettled(entry.path().filename().string(), slurp(entry.path()));
        ++documents;
    }
    // Without this an empty directory would let the test pass with nothing checked, for instance
    // if the reader's tests stopped writing their documents.
    EXPECT_GT(documents, 0u) << "json_reader_test wrote no documents";
}

// Real configuration files and the large benchmark documents, all strict
// JSON, where the machine has them.
TEST(RepairSettles, OnRealFiles)
{
    // The folder lies beside the source tree, not inside it, so a checkout alone does not bring it
    // along.
    const fs::path corpus = fs::path(KESTRUM_SOURCE_DIR) / ".." / "shared" / "corpus";
    // GTEST_SKIP leaves the test at once. That keeps the loops below from opening a directory that
    // does not exist, which would throw.
    if (!fs::is_directory(corpus / "configs")) GTEST_SKIP() << "no real configuration files at " << corpus;
    // directory_iterator does not descend into subfolders, so "configs" is listed as a folder of
    // its own.
    for (const fs::path& folder : {corpus, corpus / "configs"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            // In the outer folder just files ending in ".json" are taken; in "configs" the
            // extension does not matter, as configuration files often have another. The check for
            // a regular file also drops the "configs" entry met while listing the outer folder.
            if (entry.is_regular_file() && (folder != corpus || entry.path().extension() == ".json")) {
                expectSettled(entry.path().filename().string(), slurp(entry.path()));
            }
        }
    }
}

}  // namespace
}  // namespace kestrum
