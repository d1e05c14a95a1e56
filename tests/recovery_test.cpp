// Faults that no fix mends hide no other: after each kind, a fault and a
// warning planted further on are still found, at their own places, and the
// reader's verdict stays one diagnostic.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kestrum/diagnostics.hpp"
#include "kestrum/json_reader.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

// Returns whether `diagnostics` holds one of `rule` at `line`:`column`.
bool holds(const std::vector<Diagnostic>& diagnostics, std::string_view rule, std::size_t line, std::size_t column)
{
    for (const Diagnostic& d : diagnostics) {
        if (d.rule == rule && d.begin.line == line && d.begin.column == column) return true;
    }
    return false;
}

std::string listed(const std::vector<Diagnostic>& diagnostics)
{
    std::string out;
    for (const Diagnostic& d : diagnostics) {
        out += std::string(d.rule) + " " + std::to_string(d.begin.line) + ":" + std::to_string(d.begin.column) + "\n";
    }
    return out;
}

TEST(Recovery, FindsWhatFollowsEachFaultThatNoFixMends)
{
    // Each fault stands on line 2 and is found at its column there.
    const struct {
        const char* name;
        const char* line;
        std::string_view rule;
        std::size_t column;
    } faults[] = {
        {"a merge-conflict marker", "<<<<<<< HEAD", "merge-conflict", 1},
        {"a stray word after a value's comma", "  \"logLevel\": \"info\",x", "syntax", 22},
        {"a stray character after a value", "  \"logLevel\": \"info\" @,", "syntax", 22},
        {"an unquoted text", "  \"latexEngine\": lualatex,", "syntax", 18},
        {"a text that runs over its line", "  \"logLevel\": \"in", "unclosed-string", 18},
        {"NaN", "  \"logLevel\": NaN,", "syntax", 15},
        {"a key without a value", "  \"logLevel\":,", "syntax", 14},
    };
    // Planted on line 3: a misspelt key (a warning) and a trailing comma (a fault that a fix mends).
    const std::string planted = "  \"latexEngne\": \"x\",\n}\n";
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        const std::string document = std::string("{\n") + f.line + "\n" + planted;
        Config config;
        testing::fillSentinels(config, false);
        const Diagnosis diagnosis = diagnose(document, config);
        EXPECT_FALSE(diagnosis.verdict.ok());
        EXPECT_TRUE(holds(diagnosis.diagnostics, f.rule, 2, f.column)) << listed(diagnosis.diagnostics);
        EXPECT_TRUE(holds(diagnosis.diagnostics, "unknown-key", 3, 3)) << listed(diagnosis.diagnostics);
        EXPECT_TRUE(holds(diagnosis.diagnostics, "trailing-comma", 3, 20)) << listed(diagnosis.diagnostics);
        Config decoded;
        testing::fillSentinels(decoded, false);
        testing::expectDiagnosisAgrees(document, decodeConfig(document, decoded), decoded, false);
    }
}

TEST(Recovery, NamesEachFaultOnce)
{
    const struct {
        const char* name;
        const char* document;
        std::size_t count;
    } cases[] = {
        // The two sides of a conflict each set what the other sets: that is no setting given twice.
        {"both sides of a conflict", "{\n<<<<<<< a\n\"logLevel\": \"a\"\n=======\n\"logLevel\": \"b\"\n>>>>>>> b\n}\n", 1},
        {"diff3 style", "{\n<<<<<<< a\n\"logLevel\": \"a\"\n||||||| base\n\"logLevel\": \"c\"\n=======\n"
                        "\"logLevel\": \"b\"\n>>>>>>> b\n}\n", 1},
        // A text that never ends leaves its object open: one mistake.
        {"a text cut off at the end", "{\"logLevel\": \"info", 1},
        // Short documents, whose repaired copies are short strings too: the
        // members read from them must not outlive them (under AddressSanitizer).
        {"a text that only opens", "{\"logLevel\":\"", 1},
        {"a single-quoted text that only opens", "{'loglevel':'", 2},
        {"a text over a line break with its comma", "{\n\"logLevel\": \"info,\n\"latexEngine\": \"x\"\n}\n", 1},
        // A misspelt key's value is judged for the setting it would select only with the rename.
        {"a vertical tab before the colon of a misspelt key", "{\"logLevl\"\v:0}", 2},
        {"a missing comma before a key without a colon", "{\"logLevel\":\"a\"\"logLevel\", \n}", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Diagnostic> found = diagnose(c.document);
        EXPECT_EQ(found.size(), c.count) << listed(found);
    }
}

TEST(Recovery, AdvisesOnALaterFaultFromWhatTheReaderReadBeforeIt)
{
    // The advice on a fault found once others were set aside or mended reads
    // the document as the reader did: bytes set aside, comments and odd
    // spaces before the fault, and a text's escape cut short, are not read
    // as values or closers.
    const struct {
        const char* name;
        const char* document;
        std::string_view rule;
        std::size_t line;
        std::size_t column;
        const char* hint;
    } cases[] = {
        {"a value after a merge conflict",
         "{\n<<<<<<< HEAD\n\"logLevel\": \"a\",\n=======\n\"logLevel\": \"b\",\n>>>>>>> b\n\"latexEngine\": NaN,\n}\n",
         "syntax", 7, 16, "JSON cannot hold NaN or Infinity"},
        {"a missing value after a text that runs over its line",
         "{\n\"logLevel\": \"in\n\"webserverSecure\": true,\n\"latexEngine\":,\n}\n", "syntax", 4, 15,
         "a value is missing after the ':' at line 4, column 14"},
        {"a closer after a text that runs over its line", "{\n\"logLevel\": \"in\n\"x\": [1,\n  2}\n}\n", "syntax", 4, 4,
         "this '}' cannot close the array opened at line 3, column 6: write ']'"},
        {"a closer in a comment",
         "{\n  \"a\": [\n    {\n      \"x\": \"y\"\n//    },\n    {\n      \"z\": 1\n    }\n  ]\n}\n", "syntax", 6, 5,
         "the object opened at line 3, column 5 seems, by the indentation, to end before this line: add '}' after "
         "the value that ends at line 4, column 14"},
        {"a closer after a \\u escape cut short", "{\"logLevel\": [\"\\u080\"}", "syntax", 1, 22,
         "this '}' cannot close the array opened at line 1, column 14: write ']'"},
        {"text after the top-level object, after a \\u escape cut short", "{\"logLevel\":\"\\u12\"}\"x\"", "syntax", 1,
         20, "only whitespace may follow the top-level value, which ended at line 1, column 19"},
        {"a key after a no-break space", "{\xC2\xA0\"logLevel\" \"x\"}", "syntax", 1, 15,
         "write ':' between the key and its value"},
        // The tree reads a marker line as one when it is indented too.
        {"an indented conflict marker", "{\n >>>>>>> b\n\"logLevel\": \"a\"}", "merge-conflict", 2, 2,
         "this line is a merge-conflict marker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Diagnostic> found = diagnose(c.document);
        const auto it = std::find_if(found.begin(), found.end(), [&](const Diagnostic& d) {
            return d.rule == c.rule && d.begin.line == c.line && d.begin.column == c.column;
        });
        ASSERT_NE(it, found.end()) << listed(found);
        EXPECT_NE(it->hint.find(c.hint), std::string::npos) << it->hint;
    }
}

}  // namespace
}  // namespace kestrum
