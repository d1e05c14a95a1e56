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

// Names the kinds of the tokens of `document`, one letter each: w
// whitespace, o odd space, c comment, p punctuation, s text, q single-quoted
// text, t typographic text, n number, l literal, b bare word, u unclosed
// text, m conflict marker, x stray.
std::string tokenKinds(std::string_view document)
{
    const Tree tree = parse(document);
    std::string out;
    for (std::size_t i = 0; i < tree.tokenCount(); ++i) {
        switch (tree.kind(i)) {
        case TokenKind::whitespace: out += 'w'; break;
        case TokenKind::oddSpace: out += 'o'; break;
        case TokenKind::lineComment:
        case TokenKind::blockComment:
        case TokenKind::unclosedComment: out += 'c'; break;
        case TokenKind::string: out += 's'; break;
        case TokenKind::singleString: out += 'q'; break;
        case TokenKind::typographicString: out += 't'; break;
        case TokenKind::number: out += 'n'; break;
        case TokenKind::literal: out += 'l'; break;
        case TokenKind::word: out += 'b'; break;
        case TokenKind::unclosedString: out += 'u'; break;
        case TokenKind::conflictMarker: out += 'm'; break;
        case TokenKind::stray: out += 'x'; break;
        default: out += 'p'; break;
        }
    }
    return out;
}

TEST(SyntaxTree, TokensAreTheWordsTextsAndCommentsPeopleWrite)
{
    const struct {
        const char* document;
        const char* kinds;
    } cases[] = {
        // A text in typographic quotes is one token, an apostrophe inside it too.
        {"\xE2\x80\x9C" "a" "\xE2\x80\x9D: 1", "tpwn"},
        {"[\xE2\x80\x9C" "it\xE2\x80\x99s" "\xE2\x80\x9D]", "ptp"},
        // A closing quote counts only where a token may end.
        {"\xE2\x80\x9C" "a\xE2\x80\x9D" "b\xE2\x80\x9D, 1", "tpwn"},
        // A typographic quote that closes nothing on its line is one stray character.
        {"\xE2\x80\x9C" "a\n1", "xbwn"},
        {"don\xE2\x80\x99t", "bxb"},
        // '#' starts a line comment; comments end at any line terminator.
        {"# note\n1", "cwn"},
        {"1 // a\xE2\x80\xA8" "b", "nwcob"},
        // Bare words take JSON5's name characters: beyond ASCII, and \u escapes.
        {"h\xC3\xA9llo", "b"},
        {"\\u0041b:1", "bpn"},
        {"\\x", "xb"},
        // A conflict marker stands at the start of a line, indented or not.
        {"1\n  <<<<<<< a\n2", "nwmwn"},
        {"1 <<<<<<< a", "nwxxxxxxxwb"},
    };
    for (const auto& c : cases) EXPECT_EQ(tokenKinds(c.document), c.kinds) << ::testing::PrintToString(std::string(c.document));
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

// Returns `count` tokens that do not merge: numbers and commas in turn.
std::vector<std::string> shortTokens(std::size_t count)
{
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < count; ++i) tokens.emplace_back(i % 2 == 0 ? "1" : ",");
    return tokens;
}

// Returns a text token of `length` bytes, quotes included.
std::string longText(std::size_t length) { return '"' + std::string(length - 2, 'x') + '"'; }

TEST(SyntaxTree, TokenStartsHoldAcrossBlocksAndLongTokens)
{
    const std::size_t block = Tree::kBlock;
    struct TokenCase {
        const char* name;
        std::vector<std::string> tokens;  // the document, one token each
    };
    std::vector<TokenCase> cases;
    const auto with = [](std::vector<std::string> tokens, std::size_t at, const std::string& token) {
        tokens.insert(tokens.begin() + std::ptrdiff_t(at), token);
        return tokens;
    };
    cases.push_back({"empty", {}});
    cases.push_back({"one block, full", shortTokens(block)});
    cases.push_back({"one past a block", shortTokens(block + 1)});
    cases.push_back({"several blocks and a part", shortTokens(3 * block + 5)});
    cases.push_back({"a long text mid-block", with(shortTokens(3 * block), 10, longText(70000))});
    cases.push_back({"a long text that ends a block", with(shortTokens(3 * block), block - 1, longText(70000))});
    cases.push_back({"a long text that opens a block", with(shortTokens(3 * block), block, longText(70000))});
    cases.push_back({"a long text last", with(shortTokens(5), 5, longText(70000))});
    // The last token of a block, at the largest offset a 16 bits can place and
    // at the first they cannot, so that no later token of the block widens it.
    cases.push_back({"an offset of 65534", with(shortTokens(2 * block), block - 2, longText(65534 - (block - 2)))});
    cases.push_back({"an offset of 65535", with(shortTokens(2 * block), block - 2, longText(65535 - (block - 2)))});
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 3 * block; ++i) texts.push_back(i % 2 == 0 ? longText(40000) : ",");
    cases.push_back({"long texts in every block", texts});
    for (const TokenCase& c : cases) {
        std::string document;
        std::vector<std::size_t> starts;
        for (const std::string& token : c.tokens) {
            starts.push_back(document.size());
            document += token;
        }
        const Tree tree = parse(document);
        expectWellFormed(tree, document);
        ASSERT_EQ(tree.tokenCount(), c.tokens.size()) << c.name;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            ASSERT_EQ(tree.tokenStart(i), starts[i]) << c.name << ", token " << i;
            ASSERT_EQ(tokenAt(tree, starts[i]), i) << c.name << ", token " << i;
            ASSERT_EQ(tokenAt(tree, tree.tokenEnd(i) - 1), i) << c.name << ", token " << i;
        }
        EXPECT_EQ(tree.tokenStart(tree.tokenCount()), document.size()) << c.name;
        if (!starts.empty()) {
            EXPECT_EQ(tree.tokenEnd(tree.tokenCount() - 1), document.size()) << c.name;
        }
    }
}

TEST(SyntaxTree, MissingClosersBelongAfterTheLastElementBeforeATrailingComma)
{
    struct CloserCase {
        const char* document;
        std::vector<std::size_t> closers;  // closerAt of each container that lacks its closer, in node order
    };
    const CloserCase cases[] = {
        {"[[1,", {4, 3}},  // the comma is the inner array's: the outer closer goes after it
        {"[[[", {3, 3, 3}},
        {"{\"a\": [1, 2", {11, 11}},
        {"{\"a\": {\"b\": 1,\n", {14, 13}},
        {"[1,,", {4}},  // a second comma is an error, which the closer follows
        {"[{\"a\":1},", {8}},
        {"{\"a\": [{\"b\": [1, 2,", {19, 19, 19, 18}},
        {"{\n  \"smtp\": {\n    \"port\": 25,\n  \"web\": 1\n}", {28}},
        {"{\"a\": 1}", {}},
    };
    for (const CloserCase& c : cases) {
        const Tree tree = parse(c.document);
        std::vector<std::size_t> closers;
        for (std::size_t n = 0; n < tree.nodeCount(); ++n) {
            if ((tree.flags(n) & missingCloser) != 0) closers.push_back(tree.closerAt(n));
        }
        EXPECT_EQ(closers, c.closers) << c.document;
    }
}

TEST(SyntaxTree, AncestorsOfANodeRunFromTheDocumentDown)
{
    // The number 2 in {"a": [1, {"b": [2]}], "c": 3}: the document, the
    // object, member a, the array, the inner object, member b, its array.
    const Tree tree = parse(R"({"a": [1, {"b": [2]}], "c": 3})");
    const std::size_t two = innermostNode(tree, tokenAt(tree, 17));
    ASSERT_EQ(tree.tokenText(tree.node(two).firstToken), "2");
    std::vector<NodeKind> kinds;
    for (const std::size_t n : ancestorsOf(tree, two)) kinds.push_back(tree.nodeKind(n));
    EXPECT_EQ(kinds, (std::vector<NodeKind>{NodeKind::document, NodeKind::object, NodeKind::member, NodeKind::array,
                                            NodeKind::object, NodeKind::member, NodeKind::array}));
    EXPECT_TRUE(ancestorsOf(tree, 0).empty());

    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "[{\"k\":";
    const Tree deepTree = parse(deep);
    const std::size_t last = deepTree.nodeCount() - 1;
    const std::vector<std::size_t> around = ancestorsOf(deepTree, last);
    ASSERT_EQ(around.size(), last);
    for (std::size_t i = 0; i < around.size(); ++i) ASSERT_EQ(around[i], i);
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
