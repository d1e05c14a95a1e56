// Faults that no fix mends hide no other: after each kind, a fault and a
// warning planted further on are still found, at their own places, and the
// reader's verdict stays one diagnostic.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestrum
