// The plan that one diagnosis makes for fix, held to the findings of that
// diagnosis and to the repair made on its own: the same findings as
// diagnose gives, each edit held by the finding that the plan names for it,
// the edits and document that repairDocument gives either way, and the
// unsafe fixes pointed to only where they mend what the safe ones leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "diagnostics/fix_plan.hpp"
#include "diagnostics/repair.hpp"
#include "kestrum/json_reader.hpp"

namespace kestrum {
namespace {

using Edit = std::tuple<std::size_t, std::size_t, std::string>;

bool loads(std::string_view document)
{
    Config scratch;
    return decodeConfig(document, scratch).ok();
}

std::vector<Edit> editsOf(const std::vector<tool::Fix>& fixes)
{
    std::vector<Edit> edits;
    for (const tool::Fix& fix : fixes) edits.emplace_back(fix.offset, fix.length, fix.after);
    return edits;
}

// Tells whether `finding` holds the edit of `fix`.
bool holds(const Diagnostic& finding, const tool::Fix& fix)
{
    for (const Fix& held : finding.fixes) {
        if (held.offset == fix.offset && held.length == fix.length && held.replacement == fix.after) return true;
    }
    return false;
}

TEST(FixPlan, TakesItsEditsFromTheDiagnosisAndAgreesWithTheRepair)
{
    std::string wide = "\xFF\xFE";
    for (const char c : std::string("{'logLevel': 'a',}")) wide += std::string{c, '\0'};
    const struct {
        const char* name;
        std::string document;
    } cases[] = {
        {"loads", "{\"logLevel\": \"a\"}"},
        {"loads, with a misspelt key", "{\"logLevl\": \"a\"}"},
        {"a value of the wrong type", "{\"webserverSecure\": \"true\"}"},
        {"safe fixes", "\xEF\xBB\xBF{\n  // c\n  'logLevel': 'info',\n  logFilePath: \"/a\",,\n}\n"},
        {"a rename that takes in a safe fix", "{'logLevl': \"a\", \"logFilePath\": \"C:\\new\\t.txt\",}"},
        {"a fault that no fix mends", "{\n  \"logLevel\": \"a\",,\n  \"latexEngine\": @,\n  \"b\": 1 // c\n}\n"},
        {"a merge conflict", "{\n<<<<<<< ours\n  \"logLevel\": \"a\",\n=======\n  \"logLevel\": \"b\"\n>>>>>>> theirs\n}\n"},
        {"closers that only the indentation places", "{\n  \"x\": {\n    \"a\": 1\n  \"logLevl\": \"x\"\n}\n"},
        {"closers that the indentation places, and the file still broken",
         "{\n  \"latexEngine\": {\n    \"a\": 1\n  \"webserverDomain\": \"x\"\n}\n"},
        {"quotes inside a text", "{\"logLevel\": \"say \"hi\" now\",}"},
        {"bytes of a legacy encoding", "{\"latexEngine\": \"lua\x93tex\x94\", // c\n}"},
        {"UTF-16 with its mark", wide},
        {"UTF-16 without a mark", wide.substr(2)},
        {"no fix at all", "{\"latexEngine\": Infinity}"},
    };
    for (const auto& c : cases) {
        for (const bool unsafe : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (unsafe ? ", unsafe" : ""));
            FixPlan plan;
            Config config;
            const Diagnosis diagnosis = diagnoseForFix(c.document, config, nullptr, unsafe, plan);
            const std::vector<Diagnostic>& findings = diagnosis.diagnostics;

            // Planning changes nothing of what is found.
            const std::vector<Diagnostic> alone = diagnose(c.document);
            ASSERT_EQ(findings.size(), alone.size());
            for (std::size_t i = 0; i < findings.size(); ++i) {
                EXPECT_EQ(findings[i].rule, alone[i].rule);
                EXPECT_EQ(findings[i].begin.offset, alone[i].begin.offset);
                EXPECT_EQ(findings[i].message, alone[i].message);
                EXPECT_EQ(findings[i].fixes.size(), alone[i].fixes.size());
            }

            // The edits are the repair's, made either way on its own.
            const tool::Repair repair = tool::repairDocument(c.document, unsafe);
            const bool loadsBefore = loads(c.document);
            EXPECT_EQ(editsOf(plan.fixes), loadsBefore && !unsafe ? std::vector<Edit>{} : editsOf(repair.applied));
            EXPECT_EQ(editsOf(plan.available), editsOf(repair.available));
            EXPECT_EQ(plan.refusal, repair.refusal);
            if (!plan.fixes.empty()) {
                EXPECT_EQ(plan.document, repair.document);
                EXPECT_EQ(plan.document, tool::applyFixes(c.document, plan.fixes));
            }

            // Each edit is held by the finding named for it; without --unsafe
            // the findings hold no other.
            ASSERT_EQ(plan.fixFindings.size(), plan.fixes.size());
            ASSERT_EQ(plan.availableFindings.size(), plan.available.size());
            std::multiset<Edit> planned;
            const auto tied = [&](const std::vector<tool::Fix>& edits, const std::vector<std::size_t>& named) {
                for (std::size_t i = 0; i < edits.size(); ++i) {
                    const tool::Fix& edit = edits[i];
                    planned.emplace(edit.offset, edit.length, edit.after);
                    const bool known = std::any_of(findings.begin(), findings.end(),
                                                   [&](const Diagnostic& d) { return holds(d, edit); });
                    // Only the repair with the unsafe fixes made makes edits anew.
                    EXPECT_TRUE(known || unsafe) << edit.after;
                    if (named[i] == kNoFinding) {
                        EXPECT_FALSE(known) << edit.after;
                        continue;
                    }
                    ASSERT_LT(named[i], findings.size());
                    const Diagnostic& finding = findings[named[i]];
                    // An edit made anew goes to the finding of the edit it grew from, where it starts.
                    const bool startsThere = std::any_of(finding.fixes.begin(), finding.fixes.end(),
                                                         [&](const Fix& f) { return f.offset == edit.offset; });
                    EXPECT_TRUE(known ? holds(finding, edit) : startsThere) << edit.after;
                }
            };
            tied(plan.fixes, plan.fixFindings);
            tied(plan.available, plan.availableFindings);
            if (!unsafe && !loadsBefore) {
                std::multiset<Edit> offered;
                for (const Diagnostic& finding : findings) {
                    for (const Fix& fix : finding.fixes) offered.emplace(fix.offset, fix.length, fix.replacement);
                }
                EXPECT_EQ(planned, offered);
            }

            // The unsafe fixes mend what the safe ones leave broken, or are not pointed to.
            const bool staysBroken = !loads(plan.fixes.empty() ? c.document : plan.document);
            const bool unsafeMends = !unsafe && staysBroken && !repair.available.empty() &&
                                     loads(tool::repairDocument(c.document, true).document);
            EXPECT_EQ(plan.unsafeMends, unsafeMends);
        }
    }
}

}  // namespace
}  // namespace kestrum
