// Small points of the installed API: the enum of rules beside their ids, and
// the one place where the reader's offset and a diagnostic's begin differ.
#include <gtest/gtest.h>

#include <string>

#include "kestrum/diagnostics.hpp"
#include "kestrum/json_reader.hpp"

namespace kestrum {
namespace {

TEST(RuleKind, NamesEveryRuleInTableOrder)
{
    const auto all = rules();
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(std::string(all[i].id));
        const std::optional<RuleKind> kind = ruleKind(all[i].id);
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(std::size_t(*kind), i);
        EXPECT_EQ(&rule(*kind), &all[i]);
    }
    const struct {
        RuleKind kind;
        const char* id;
    } named[] = {
        {RuleKind::io, "io"},
        {RuleKind::topLevel, "top-level"},
        {RuleKind::invalidEscape, "invalid-escape"},
        {RuleKind::lookAlikePunctuation, "look-alike-punctuation"},
        {RuleKind::mergeConflict, "merge-conflict"},
        {RuleKind::unknownKey, "unknown-key"},
        {RuleKind::controlCharacter, "control-character"},
    };
    for (const auto& n : named) EXPECT_EQ(rule(n.kind).id, n.id);
    // A name that a finding had before is the kind of the rule it is now.
    EXPECT_EQ(ruleKind("near-miss-key"), RuleKind::unknownKey);
    EXPECT_FALSE(ruleKind("no-such-rule").has_value());
    EXPECT_FALSE(ruleKind("").has_value());
}

TEST(ReadResult, PlacesAnInvalidEscapeOneByteAfterTheDiagnostic)
{
    const std::string document = R"({"logLevel":"a\qb"})";
    const std::size_t backslash = document.find('\\');
    Config config;
    const ReadResult result = decodeConfig(document, config);
    EXPECT_EQ(result.code, ReadCode::syntax);
    EXPECT_EQ(result.offset, backslash + 1);
    const std::vector<Diagnostic> found = diagnose(document);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(ruleKind(found.front().rule), RuleKind::invalidEscape);
    EXPECT_EQ(found.front().begin.offset, backslash);
}

}  // namespace
}  // namespace kestrum
