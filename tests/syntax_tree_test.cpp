// The syntax tree: lossless on any bytes, every byte in one token, nodes that
// nest, and recovery that keeps the members after each kind of fault.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "syntax/locate.hpp"
#include "syntax/members.hpp"
#include "syntax/tree.hpp"

namespace kestrum::syntax {
namespace {

// Renders the subtree of node `n` compactly: objects in braces, arrays in
// brackets, members as key:value, "?" for a missing colon, "_" for a missing
// value, "^" before an element that lacks its comma, "~" for a missing closer,
// and "!" before the significant tokens of an error node.
std::string render(const Tree& tree, std::size_t n)
{
    const Node node = tree.node(n);
    std::string out = (node.flags & missingComma) != 0 ? "^" : "";
    const auto children = [&](std::string& into) {
        bool first = true;
        for (std::size_t c = n + 1; c < node.subtreeEnd; c = tree.nextSibling(c)) {
            if (!first) into += ' ';
            first = false;
            into += render(tree, c);
        }
    };
    switch (node.kind) {
    case NodeKind::document: children(out); break;
    case NodeKind::object:
    case NodeKind::array:
        out += node.kind == NodeKind::object ? '{' : '[';
        children(out);
        if ((node.flags & missingCloser) != 0) out += '~';
        out += node.kind == NodeKind::object ? '}' : ']';
        break;
    case NodeKind::member: {
        if ((node.flags & missingKey) == 0) out += tree.tokenText(node.firstToken);
        out += (node.flags & missingColon) != 0 ? "?" : ":";
        if (!tree.hasValue(n)) out += '_';
        for (std::size_t c = n + 1; c < node.subtreeEnd; c = tree.nextSibling(c)) out += render(tree, c);
        break;
    }
    case NodeKind::scalar: out += tree.tokenText(node.firstToken); break;
    case NodeKind::error:
        out += '!';
        for (std::size_t t = node.firstToken; t < node.endToken; ++t) {
            if (!isTrivia(tree.kind(t))) out += tree.tokenText(t);
        }
        out += ' ';
        out.pop_back();
        break;
    }
    return out;
}

// Checks that the tokens give back `document` and that every node's tokens
// and subtree lie within its parent's.
void expectWellFormed(const Tree& tree, std::string_view document)
{
    std::string printed;
    for (std::size_t i = 0; i < tree.tokenCount(); ++i) {
        ASSERT_LT(tree.tokenStart(i), tree.tokenEnd(i)) << "token " << i << " is empty";
        printed += tree.tokenText(i);
    }
    ASSERT_EQ(printed, document);
    ASSERT_GT(tree.nodeCount(), 0u);
    ASSERT_EQ(tree.node(0).subtreeEnd, tree.nodeCount());
    // The nodes whose subtrees hold node n, from the document down, are its
    // ancestors (each descent costs up to the whole tree: a small one, or the last node).
    std::vector<std::size_t> open{0};
    for (std::size_t n = 1; n < tree.nodeCount(); ++n) {
        while (tree.nextSibling(open.back()) <= n) open.pop_back();
        if (tree.nodeCount() < 1000 || n + 1 == tree.nodeCount()) {
            ASSERT_EQ(ancestorsOf(tree, n), open) << "node " << n;
        }
        const Node node = tree.node(n);
        const Node parent = tree.node(open.back());
        ASSERT_LE(node.subtreeEnd, parent.subtreeEnd);
        ASSERT_GT(node.subtreeEnd, n);
        ASSERT_LE(node.firstToken, node.endToken);
        ASSERT_GE(node.firstToken, parent.firstToken);
        ASSERT_LE(node.endToken, parent.endToken == parent.firstToken ? tree.tokenCount() : parent.endToken);
        open.push_back(n);
    }
}

struct Case {
    const char* document;
    const char* tree;
};

TEST(SyntaxTree, RecoversTheMembersAfterEachKindOfFault)
{
    const Case cases[] = {
        {R"({"a": 1, "b": [1, 2], "c": {"d": null}})", R"({"a":1 "b":[1 2] "c":{"d":null}})"},
        {"{// note\n \"a\": 1, /* x */ \"b\": 2,}", R"({"a":1 "b":2})"},
        {"\xEF\xBB\xBF{'a': tru, b: 0x1F}", "{'a':tru b:0x1F}"},
        // A conflict marker is an error of its own line; both sides' members stay.
        {"{\n<<<<<<< HEAD\n  \"a\": 1,\n=======\n  \"a\": 2,\n>>>>>>> branch\n  \"c\": 3\n}",
         "{!<<<<<<< HEAD \"a\":1 !======= \"a\":2 !>>>>>>> branch \"c\":3}"},
        // A stray word after a value's comma, then the next line's member.
        {"{\"a\": \"info\",x\n \"b\": 2}", "{\"a\":\"info\" !x \"b\":2}"},
        {"{\"a\": \"info\" x, \"b\": 2}", "{\"a\":\"info\" !x \"b\":2}"},
        // A raw line break inside a text ends the text at its line.
        {"{\"a\": \"foo\nbar\",\n \"b\": 2}", "{\"a\":\"foo !bar\", \"b\":2}"},
        // An unquoted text after a missing comma, and a missing comma after it.
        {"{\"a\": \"x\"\n \"latexEngine\": lualatex\n \"b\": 2}", "{\"a\":\"x\" ^\"latexEngine\":lualatex ^\"b\":2}"},
        // A '}' missing mid-file: the indentation closes the object, with or without a trailing comma.
        {"{\n  \"smtp\": {\n    \"port\": 25,\n  \"web\": 1,\n  \"cert\": \"x\"\n}",
         "{\"smtp\":{\"port\":25~} \"web\":1 \"cert\":\"x\"}"},
        {"{\n  \"smtp\": {\n    \"port\": 25\n  \"web\": 1\n}", "{\"smtp\":{\"port\":25~} \"web\":1}"},
        // Closers that all match are followed, however the lines are indented.
        {"{\"a\": [{\n    \"b\": 1,\n\"c\": 2}]}", "{\"a\":[{\"b\":1 \"c\":2}]}"},
        // A ']' missing before the next member.
        {"{\"a\": [1, 2,\n \"b\": 3}", "{\"a\":[1 2~] \"b\":3}"},
        {"{\"a\": [1, 2}", "{\"a\":[1 2~]}"},
        {"{\"a\": 1}}", "{\"a\":1} !}"},
        {"{\"a\" 1, \"b\": }", "{\"a\"?1 \"b\":_}"},
        {"{\"a\": 1,, \"b\": 2}", "{\"a\":1 !, \"b\":2}"},
        {"{\"a\": 1 \"b\": 2}", "{\"a\":1 ^\"b\":2}"},
        {"{\"a\" = 1}", "{\"a\"?!=1}"},
        {"{\"a\": {\"b\": 1}\"c\": 2}", "{\"a\":{\"b\":1} ^\"c\":2}"},
        {"[{\"a\": 1} {\"b\": 2}]", "[{\"a\":1} ^{\"b\":2}]"},
        {"{\"a\": 1", "{\"a\":1~}"},
        {"", ""},
        {"  \n", ""},
        {"}", "!}"},
        {"{\"a\": 1}\n\"b\": 2\n", "{\"a\":1} !\"b\":2"},
        {"{\"a\": \"\\u00e9\\\"\"}", "{\"a\":\"\\u00e9\\\"\"}"},
    };
    for (const Case& c : cases) {
        const Tree tree = parse(c.document);
        expectWellFormed(tree, c.document);
        EXPECT_EQ(render(tree, 0), c.tree) << c.document;
    }
}

TEST(SyntaxTree, EveryByteIsInOneTokenOfAnyInput)
{
    // Bytes drawn from the ones that matter to the grammar, and any byte.
    const std::string alphabet = "{}[]:,\"'\\/*\n\r\t \v=<>|#ab1-.eE\xC2\xA0\xE2\x80\x9C\xFF";
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string document;
        const std::size_t length = random() % 60;
        for (std::size_t i = 0; i < length; ++i) {
            document += random() % 8 == 0 ? char(random() % 256) : alphabet[random() % alphabet.size()];
        }
        const Tree tree = parse(document);
        expectWellFormed(tree, document);
        if (::testing::Test::HasFatalFailure()) {
            ADD_FAILURE() << "document: " << ::testing::PrintToString(document);
            return;
        }
    }
}

TEST(SyntaxTree, DeepDocumentsNeedNoStackOfTheirDepth)
{
    for (const char* open : {"[", "{\"a\":", "{"}) {
        std::string document;
        for (int i = 0; i < 200000; ++i) document += open;
        const Tree tree = parse(document);
        expectWellFormed(tree, document);
    }
}

TEST(SyntaxTree, MembersGiveTheSettingTheirKeysSelect)
{
    const Tree tree =
        parse("{\"LOGLEVEL\": \"info\", 'latexEngine': x, webserverSecure: \"true\", \"logLevl\": 1, "
              "\"certificate\\u0050ath\": [], \"a\\\\b\": null, \"logFilePath\"}");
    const std::vector<MemberFacts> members = topLevelMembers(tree);
    ASSERT_EQ(members.size(), 7u);
    const std::optional<Setting> settings[] = {Setting::LogLevel, Setting::LatexEngine, Setting::WebserverSecure,
                                               std::nullopt, Setting::CertificatePath, std::nullopt,
                                               Setting::LogFilePath};
    const ValueShape shapes[] = {ValueShape::string, ValueShape::word,  ValueShape::string, ValueShape::number,
                                 ValueShape::array,  ValueShape::null, ValueShape::none};
    const bool strict[] = {true, false, false, true, true, true, true};
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i].setting, settings[i]) << i;
        EXPECT_EQ(members[i].shape, shapes[i]) << i;
        EXPECT_EQ(members[i].strictKey, strict[i]) << i;
    }
}

TEST(SyntaxTree, DecodedTextsReadEscapesAsJsonAndJson5Do)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"("a\nb")", "a\nb"},
        {R"('it\'s')", "it's"},
        {R"("\u00e9\ud83d\ude00")", "\xC3\xA9\xF0\x9F\x98\x80"},
        {R"("\ud800x")", "\xEF\xBF\xBDx"},
        {R"("\x41\v")", "A\v"},
        {R"("C:\q")", "C:\\q"},
        {R"("\u12")", "\\u12"},
        {"\"open", "open"},
        {"word", "word"},
    };
    for (const auto& [token, text] : cases) EXPECT_EQ(decodedText(token), text) << token;
}

}  // namespace
}  // namespace kestrum::syntax
