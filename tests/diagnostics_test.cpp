// Tests of the diagnostics engine: every fault of a document placed where the
// mistake starts, in each kind of line ending and with or without a
// byte-order mark; the advice and the fixes of each kind of finding; columns
// in each unit; and files that cannot be read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrum/diagnostics.hpp"
#include "kestrum/json_reader.hpp"
#include "guarded_memory.hpp"
#include "many_faults.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

using testing::applyFixes;
using testing::printable;
using testing::Expected;
using testing::ManyFaults;
using testing::manyFaultDocuments;
using testing::withLineEnds;

TEST(Diagnose, PlacesEveryFaultWhereItStartsInEachLineEndingAndWithAByteOrderMark)
{
    for (const ManyFaults& row : manyFaultDocuments()) {
        for (const std::string_view lineEnd : {"\n", "\r\n", "\r"}) {
            for (const bool bom : {false, true}) {
                const std::string document = (bom ? "\xEF\xBB\xBF" : "") + withLineEnds(row.document, lineEnd);
                SCOPED_TRACE(std::string(row.name) + (lineEnd == "\n" ? " LF" : lineEnd == "\r" ? " CR" : " CRLF") +
                             (bom ? " with a byte-order mark" : ""));
                std::vector<Expected> expected = row.expected;
                if (bom) {
                    // The mark takes three bytes of the first line.
                    for (Expected& e : expected) e.column += e.line == 1 ? 3 : 0;
                    expected.insert(expected.begin(), {"byte-order-mark", 1, 1});
                }
                Config config;
                testing::fillSentinels(config, false);
                const Diagnosis diagnosis = diagnose(document, config);
                ASSERT_EQ(diagnosis.diagnostics.size(), expected.size());
                bool stopSeen = false;
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    const Diagnostic& d = diagnosis.diagnostics[i];
                    SCOPED_TRACE(d.message);
                    EXPECT_EQ(d.rule, expected[i].rule);
                    EXPECT_EQ(d.begin.line, expected[i].line);
                    EXPECT_EQ(d.begin.column, expected[i].column);
                    // The reader's own messages for faults that the repair does not know come without advice.
                    if (d.rule != "syntax") {
                        EXPECT_FALSE(d.hint.empty());
                    }
                    // The reader stops at a byte-order mark before anything else.
                    const std::string_view stop = bom ? "byte-order-mark" : row.stop;
                    const bool isStop = d.rule == stop && !stopSeen;
                    stopSeen = stopSeen || isStop;
                    EXPECT_EQ(d.readerStop, isStop && !stop.empty());
                }
                Config decoded;
                testing::fillSentinels(decoded, false);
                const ReadResult verdict = decodeConfig(document, decoded);
                testing::expectDiagnosisAgrees(document, verdict, decoded, false);
            }
        }
    }
}

TEST(Diagnose, ReadsNothingOutsideTheDocument)
{
    // Each document flush against an inaccessible page, after its end and
    // before its start: a read outside it faults, and what is found stays
    // what the same bytes in a string give.
    testing::GuardedBuffer buffer;
    std::vector<std::string> documents = {"", "{", "\"", "{\"a\":", "{\"a\": \"\\", "{\"a\": 0x", "{\"a\": 1.",
                                          "{\"logLevel\": tru", "{\"a\": \"x\" y", "// c", "/* c", "\xEF\xBB", "\xFF\xFE{"};
    for (const testing::FaultVariant& v : testing::faultVariants()) documents.push_back(v.document);
    // Shapes whose last bytes the engine looks past: a conflict marker with no
    // line break after it, a bare word (inside an object the repair closes,
    // and alone) and an escape cut off at the end.
    for (const char* tail : {"{\"logLevel\": \"a\"}\n=======", "<<<<<<< ours\n{}\n=======", "{\"logLevel\": info", "info",
                             "{\"logFilePath\": \"\\\\a", "{\"logFilePath\": \"\\\\"}) {
        documents.push_back(tail);
    }
    // A near-miss key ending on each byte of a 16-byte block, in documents of
    // each length modulo 16.
    for (std::size_t n = 0; n < 32; ++n) {
        const std::string key = std::string(n, ' ') + "{\"CERTIFICATE___KEY__PATH\"";
        for (const char* rest : {"", ":", ": \"x\"}", ": 1}\n", "  "}) documents.push_back(key + rest);
    }
    // Long runs of plain bytes that end at each distance from the end, where a
    // scan at a stride must stop short.
    for (std::size_t n = 0; n < 48; ++n) {
        documents.push_back("{\"olgLevle\": \"" + std::string(n, 'x') + "\"}");
        documents.push_back("{\"olgLevle\": [" + std::string(n, ' ') + "1]" + std::string(n % 17, ' ') + "}");
    }
    for (const std::string& document : documents) {
        SCOPED_TRACE(printable(document));
        const std::vector<Diagnostic> expected = diagnose(document);
        for (const testing::Guard guard : {testing::Guard::afterEnd, testing::Guard::beforeStart}) {
            const std::vector<Diagnostic> found = diagnose(buffer.place(document, guard));
            ASSERT_EQ(found.size(), expected.size());
            for (std::size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].rule, expected[i].rule);
                EXPECT_EQ(found[i].begin.offset, expected[i].begin.offset);
                EXPECT_EQ(found[i].message, expected[i].message);
            }
        }
    }
}

std::string repeated(std::string_view piece, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// A document with one finding of interest, what is said of it, and what its
// fixes make of the document.
struct Finding {
    const char* name;
    std::string document;
    std::string_view rule;
    std::size_t count;            // diagnostics of `rule`
    std::string_view message;     // a part of the first one's message
    std::string_view hint;        // a part of its hint; empty when it has none
    std::string fixed;            // the document with its fixes made; empty when it has none
    FixSafety safety = FixSafety::safe;  // what its fixes need
};

constexpr FixSafety kUnsafe = FixSafety::unsafe;

TEST(Diagnose, NamesEachKindOfFindingOnceWithItsAdviceAndFix)
{
    const std::string badBytes = repeated("\xFF" "a", 1000);
    const std::string asWindows1252 = repeated("\xC3\xBF" "a", 1000);
    const std::vector<Finding> rows = {
        {"quotes inside a text", "{\"webserverDomain\": \"say \"hi\" now\", \"logLevel\": \"a\"}", "inner-quote", 1,
         "a '\"' inside a text ends it early", "write \\\"hi\\\"",
         "{\"webserverDomain\": \"say \\\"hi\\\" now\", \"logLevel\": \"a\"}", kUnsafe},
        {"a missing comma before an unquoted key is no quote inside a text", "{\"a\": \"x\" b: \"y\"}",
         "missing-comma", 1, "a comma is missing", "add ',' between the two members", "{\"a\": \"x\", b: \"y\"}"},
        {"a quote inside a text that has no pair", "{\"a\": \"x\" y \"z\" w\" q}", "inner-quote", 0, "", "", ""},
        {"a misspelt key whose value then names a path with control escapes", "{\"logFilPath\": \"C:\\new\"}",
         "unknown-key", 1, "did you mean \"logFilePath\"?", "rename it to \"logFilePath\"",
         "{\"logFilePath\": \"C:\\\\new\"}", kUnsafe},
        {"a vertical tab, whitespace to JSON5", "{\"a\":\v1}", "unicode-space", 1,
         "a vertical tab (U+000B), which JSON does not count as whitespace", "remove this control character",
         "{\"a\": 1}"},
        {"a form feed, whitespace to JSON5", "{\"a\": 1,\f\"b\": 2}", "unicode-space", 1,
         "a form feed (U+000C), which JSON does not count as whitespace", "remove this control character",
         "{\"a\": 1, \"b\": 2}"},
        {"a setting given twice", "{\"logLevel\": \"a\",\n \"LOGLEVEL\": \"b\"}", "duplicate-setting", 1,
         "the member at line 1, column 2 set it first, and this later one wins", "keep one", ""},
        {"a setting given again as null", "{\"logLevel\": \"a\", \"logLevel\": null}", "duplicate-setting", 1,
         "this null changes nothing", "keep one", ""},
        {"a misspelt key whose rename meets a member", "{\"logLevel\": \"a\", \"olgLevle\": \"b\"}", "unknown-key", 1,
         "did you mean \"logLevel\"?", "beside the member at line 1, column 2",
         "{\"logLevel\": \"a\", \"logLevel\": \"b\"}", kUnsafe},
        {"a misspelt key whose value does not suit the setting", "{\"webserverSecur\": \"true\"}", "unknown-key", 1,
         "unknown key \"webserverSecur\" is ignored", "rename it to \"webserverSecure\"",
         "{\"webserverSecure\": true}", kUnsafe},
        {"a misspelt key in single quotes, whose rename makes the quotes' fix too", "{'olgLevle': \"x\"}",
         "unknown-key", 1, "unknown key \"olgLevle\" is ignored", "rename it to \"logLevel\"", "{\"logLevel\": \"x\"}",
         kUnsafe},
        {"a key close to no setting", "{\"colour\": \"red\"}", "unknown-key", 0, "", "", ""},
        {"a quoted boolean", "{\"webserverSecure\": \"TRUE\"}", "wrong-type", 1, "expected true or false",
         "write true without quotes", "{\"webserverSecure\": true}", kUnsafe},
        {"a number for a text", "{\"logLevel\": 3}", "wrong-type", 1, "expected a string, found a number",
         "\"3\"", "{\"logLevel\": \"3\"}", kUnsafe},
        {"an object for a text", "{\"logLevel\": {\"a\": [1, \"}\"]}, \"latexEngine\": 1}", "wrong-type", 2,
         "expected a string, found an object", "", ""},
        {"many bad bytes in one text", "{\"logLevel\": \"" + badBytes + "\"}", "invalid-utf8", 1,
         "1000 bytes (FF FF FF FF FF FF FF FF ...) are not UTF-8", "Windows-1252", "{\"logLevel\": \"" + asWindows1252 + "\"}",
         kUnsafe},
        {"bad bytes in two texts", "{\"a\": \"\xFF\", \"logLevel\": \"x\xFE\"}", "invalid-utf8", 2,
         "byte FF is not UTF-8", "re-encode the file from Windows-1252 to UTF-8",
         "{\"a\": \"\xC3\xBF\", \"logLevel\": \"x\xFE\"}", kUnsafe},
        {"a Windows path with single backslashes", "{\"logFilePath\": \"C:\\new\\table.txt\"}", "control-character", 1,
         "2 escapes such as \"\\n\" put control characters into the path of logFilePath",
         "write \"C:\\\\new\\\\table.txt\", or \"C:/new/table.txt\"", "{\"logFilePath\": \"C:\\\\new\\\\table.txt\"}",
         kUnsafe},
        {"one control escape in a path", "{\"certificatePath\": \"/etc/ssl\\new.pem\"}", "control-character", 1,
         "\"\\n\" puts a line feed into the path of certificatePath", "\"/etc/ssl/new.pem\"",
         "{\"certificatePath\": \"/etc/ssl\\\\new.pem\"}", kUnsafe},
        {"a control escape in a text that is no path", "{\"logLevel\": \"a\\tb\"}", "control-character", 0, "", "",
         ""},
        {"a raw tab in a path, whose escape the safe fix writes", "{\"logFilePath\": \"C:/logs/a\tb\"}",
         "control-character", 0, "", "", ""},
        {"the author's escape beside a raw tab in a path", "{\"logFilePath\": \"C:\\new\tx\"}", "control-character",
         1, "\"\\n\" puts a line feed into the path of logFilePath", "a backslash starts an escape in JSON",
         "{\"logFilePath\": \"C:\\\\new\tx\"}", kUnsafe},
        {"a Windows path already escaped", "{\"logFilePath\": \"C:\\\\new\\\\table.txt\"}", "control-character", 0,
         "", "", ""},
        {"a stray byte after the document", "{}\xFF", "syntax", 1, "unexpected text after the top-level value",
         "only whitespace may follow", ""},
        {"a comma before a closer that does not match", "[{\"logLevel\": 12,]}", "trailing-comma", 0, "", "", ""},
        {"the settings in an array", "[{\"logLevel\": \"a\"}]", "top-level", 1, "must be an object or null",
         "not in an array", ""},
        {"an empty file", "", "syntax", 1, "document is empty", "{}", ""},
        {"a comment after a trailing comma", "{\"logLevel\": \"a\", // last\n}", "comment", 1, "no comments",
         "JSON has no comments: remove this one",
         "{\"logLevel\": \"a\",\n}"},
    };
    for (const Finding& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " [" + printable(row.document.substr(0, 80)) + "]");
        const std::vector<Diagnostic> diagnostics = diagnose(row.document);
        std::vector<const Diagnostic*> found;
        for (const Diagnostic& d : diagnostics) {
            if (d.rule == row.rule) found.push_back(&d);
        }
        ASSERT_EQ(found.size(), row.count);
        if (row.count == 0) continue;
        const Diagnostic& d = *found.front();
        EXPECT_NE(d.message.find(row.message), std::string::npos) << d.message;
        if (row.hint.empty()) {
            EXPECT_EQ(d.hint, "");
        } else {
            EXPECT_NE(d.hint.find(row.hint), std::string::npos) << d.hint;
        }
        if (row.fixed.empty()) {
            EXPECT_TRUE(d.fixes.empty()) << d.fixes.size() << " fixes";
            continue;
        }
        ASSERT_FALSE(d.fixes.empty());
        for (const Fix& fix : d.fixes) EXPECT_EQ(int(fix.safety), int(row.safety));
        EXPECT_EQ(printable(applyFixes(row.document, {d}, row.safety)), printable(row.fixed));
    }
}

TEST(Diagnose, SpansAWrongTypedOrTopLevelValueToItsEnd)
{
    // Each finding of the rule, as "line:column-line:column", in document order.
    const struct {
        const char* name;
        std::string document;
        std::string_view rule;
        const char* spans;
    } rows[] = {
        {"an object and an array over lines", "{\"logLevel\": {\"a\": [1,\n  2], \"b\": {}\n  },\n \"latexEngine\": [\n1]}",
         "wrong-type", "1:14-3:4 4:17-5:3"},
        {"values with a closer inside a text", "{\"logLevel\": {\"a\": [1, \"}\"]}, \"latexEngine\": 1}", "wrong-type",
         "1:14-1:29 1:46-1:47"},
        // The members are read from the repaired document: its offsets are mapped back.
        {"values the safe fixes mend inside", "{\"logLevel\": {a: [1,\n  2,], \"b\": {}\n  },\n \"latexEngine\": [\n1,],}",
         "wrong-type", "1:14-3:4 4:17-5:5"},
        {"values after a merge conflict",
         "{\n<<<<<<< a\n\"x\": 1,\n=======\n\"x\": 2,\n>>>>>>> b\n\"latexEngine\": [1,\n  2],\n\"logLevel\": {}\n}\n",
         "wrong-type", "7:16-8:5 9:13-9:15"},
        {"the settings in an array over lines", "[\n  {\"logLevel\": \"a\"},\n  2\n]\n", "top-level", "1:1-4:2"},
        {"an array after spaces", "  [1, [2,\n 3]]  ", "top-level", "1:3-2:5"},
        {"a text", " \"x\" ", "top-level", "1:2-1:5"},
        {"a number", "12", "top-level", "1:1-1:3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string spans;
        for (const Diagnostic& d : diagnose(row.document)) {
            if (d.rule != row.rule) continue;
            if (!spans.empty()) spans += ' ';
            spans += std::to_string(d.begin.line) + ":" + std::to_string(d.begin.column) + "-" +
                     std::to_string(d.end.line) + ":" + std::to_string(d.end.column);
        }
        EXPECT_EQ(spans, row.spans);
    }
}

TEST(Diagnose, ADocumentThatLoadsCleanlyHasNoDiagnostics)
{
    // The last document marks the limit of the search for misspelt keys: "olgLevle" is reported at
    // the top level in the table above but not inside a nested object, and "_comment" resembles no
    // setting.
    for (const std::string_view document : {"{}", "null", " {\"logLevel\": \"info\", \"webserverSecure\": true}\n",
                                            "{\"_comment\": \"x\", \"nested\": {\"olgLevle\": 1}}"}) {
        EXPECT_TRUE(diagnose(document).empty()) << document;
    }
}

struct PlaceCase {
    std::string document;
    // Counts bytes from 0 and may lie at or beyond the end of the document.
    std::size_t offset;
    std::size_t line;
    std::size_t column;
};

TEST(Positions, LinesEndAtLfCrlfAndBareCr)
{
    const std::vector<PlaceCase> cases = {
        {"", 0, 1, 1},
        {"abc", 2, 1, 3},
        {"abc", 3, 1, 4},
        {"abc", 99, 1, 4},  // past the end: the end
        {"a\nb", 2, 2, 1},
        {"a\r\nb", 1, 1, 2},  // the CR of CRLF is still on its line
        {"a\r\nb", 2, 1, 3},
        {"a\r\nb", 3, 2, 1},
        {"a\rb", 2, 2, 1},
        {"a\r\rb", 3, 3, 1},
        {"a\n\rb\r\nc\rd", 8, 5, 1},
        {"a\r", 2, 2, 1},
    };
    for (const PlaceCase& c : cases) {
        const Position p = positionOf(c.document, c.offset);
        EXPECT_EQ(p.line, c.line) << printable(c.document) << " at " << c.offset;
        EXPECT_EQ(p.column, c.column) << printable(c.document) << " at " << c.offset;
        // An offset past the end is pulled back, so 99 in "abc" is returned as 3.
        EXPECT_EQ(p.offset, std::min(c.offset, c.document.size()));
    }
}

// One place with its column in three units, which differ as soon as a character before it on its
// line takes more than one byte.
struct ColumnCase {
    const char* name;
    std::string document;
    std::size_t offset;
    std::size_t bytes;
    std::size_t codePoints;
    // A character above U+FFFF counts two here, one as a code point and four in bytes: after three
    // of them x is at column 7, 4 and 13.
    std::size_t utf16;
};

TEST(Positions, ColumnsCountInBytesCodePointsAndUtf16)
{
    // Counting starts at the line's first byte, not the document's: in the case after a line
    // break, x at offset 7 is four bytes into its line, hence byte column 5 and code point column
    // 3. A byte that belongs to no well-formed sequence counts one in each unit, so a lone C3
    // before x moves x by one.
    const std::vector<ColumnCase> cases = {
        {"ASCII", "{\"a\": 1}", 6, 7, 7, 7},
        {"a line of 80 e-acute", repeated("\xC3\xA9", 80) + "x", 160, 161, 81, 81},
        {"after a line break", "\xC3\xA9\n\xC3\xA9\xC3\xA9x", 7, 5, 3, 3},
        {"astral characters", repeated("\xF0\x9F\x98\x80", 3) + "x", 12, 13, 4, 7},
        {"three-byte characters", "\xE2\x80\x9C" "a", 3, 4, 2, 2},
        {"bytes that are not UTF-8 count one each", "\xFF\xFE\xC3x", 3, 4, 4, 4},
        {"a truncated sequence at the end", "a\xF0\x9F", 3, 4, 4, 4},
        {"after a bare CR", "\xF0\x9F\x98\x80\r\xF0\x9F\x98\x80x", 9, 5, 2, 3},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Position p = positionOf(c.document, c.offset);
        EXPECT_EQ(columnIn(c.document, p, ColumnUnit::bytes), c.bytes);
        // Position itself holds the byte column, so a caller that shows another unit has to
        // convert it with columnIn.
        EXPECT_EQ(p.column, c.bytes);
        EXPECT_EQ(columnIn(c.document, p, ColumnUnit::codePoints), c.codePoints);
        EXPECT_EQ(columnIn(c.document, p, ColumnUnit::utf16), c.utf16);
    }
}

TEST(DiagnoseFile, AFileThatCannotBeReadIsOneIoDiagnostic)
{
    const testing::TempDir dir;
    struct Case {
        const char* name;
        std::filesystem::path path;
        // The errno value wanted in the verdict; the message must also contain its strerror text.
        int error;
    };
    const std::vector<Case> cases = {
        {"no file", dir.path() / "missing.json", ENOENT},
        {"a directory", dir.path(), EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileDiagnosis diagnosis = diagnoseFile(c.path.string());
        EXPECT_EQ(int(diagnosis.verdict.code), int(ReadCode::io));
        EXPECT_EQ(diagnosis.verdict.systemError, c.error);
        EXPECT_TRUE(diagnosis.document.empty());
        ASSERT_EQ(diagnosis.diagnostics.size(), 1u);
        const Diagnostic& d = diagnosis.diagnostics.front();
        EXPECT_EQ(d.rule, "io");
        EXPECT_EQ(d.severity, Severity::error);
        EXPECT_TRUE(d.readerStop);
        EXPECT_EQ(d.begin.line, 1u);
        EXPECT_EQ(d.begin.column, 1u);
        EXPECT_NE(d.message.find(std::strerror(c.error)), std::string::npos) << d.message;
        EXPECT_FALSE(d.hint.empty());
    }
}

TEST(DiagnoseFile, AFileIsDiagnosedAsItsBytesAre)
{
    const testing::TempDir dir;
    // Three faults in one line: single quotes, a comment, and a comma with only the closing brace
    // after it.
    const std::string document = "{\n  \"logLevel\": 'a', // note\n}\n";
    const FileDiagnosis file = diagnoseFile(dir.write("config.json", document).string());
    EXPECT_EQ(file.document, document);
    Config config;
    // Given a record, diagnose also returns the verdict, which the file's is compared with; the
    // form with the document alone returns just the list.
    const Diagnosis bytes = diagnose(document, config);
    EXPECT_EQ(int(file.verdict.code), int(bytes.verdict.code));
    EXPECT_EQ(file.verdict.offset, bytes.verdict.offset);
    ASSERT_EQ(file.diagnostics.size(), bytes.diagnostics.size());
    // A fixed number beside the comparison, since two empty lists would agree as well.
    ASSERT_EQ(file.diagnostics.size(), 3u);
    for (std::size_t i = 0; i < bytes.diagnostics.size(); ++i) {
        EXPECT_EQ(file.diagnostics[i].rule, bytes.diagnostics[i].rule);
        EXPECT_EQ(file.diagnostics[i].begin.offset, bytes.diagnostics[i].begin.offset);
        EXPECT_EQ(file.diagnostics[i].message, bytes.diagnostics[i].message);
    }
}

TEST(DiagnoseFile, AFileOfKnownSizeIsReadIntoABufferOfThatSize)
{
    // The size the file reports is the first guess: a large configuration
    // then takes its own size in memory, not the next step of a doubling.
    const testing::TempDir dir;
    for (const std::size_t size : {std::size_t(100000), std::size_t(300000)}) {
        SCOPED_TRACE(size);
        const std::string document = "{\"logLevel\": \"" + std::string(size - 16, 'x') + "\"}";
        ASSERT_EQ(document.size(), size);
        const FileDiagnosis file = diagnoseFile(dir.write("config.json", document).string());
        EXPECT_EQ(file.document, document);
        EXPECT_TRUE(file.diagnostics.empty());
        EXPECT_LT(file.document.capacity(), size + 4096);
    }
}

TEST(Rules, EveryRuleIsFoundByItsId)
{
    for (const Rule& rule : rules()) {
        const Rule* found = findRule(rule.id);
        // Must end the test on null, because the next line dereferences the pointer.
        ASSERT_NE(found, nullptr) << rule.id;
        EXPECT_EQ(found->id, rule.id);
        EXPECT_FALSE(rule.summary.empty()) << rule.id;
    }
    // An unknown id gives null, so callers have to check before they use the result.
    EXPECT_EQ(findRule("no-such-rule"), nullptr);
}

}  // namespace
}  // namespace kestrum
