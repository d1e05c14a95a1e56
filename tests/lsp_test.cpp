// The language server's parts in-process: the framing on streams of garbage
// and cut messages, the protocol positions on non-ASCII lines and the three
// line breaks, incremental changes, file URIs, and the lifecycle answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/documents.hpp"
#include "lsp/framing.hpp"
#include "lsp/incoming.hpp"
#include "lsp/publish.hpp"
#include "lsp/server.hpp"
#include "lsp/standing.hpp"
#include "lsp/text.hpp"

namespace {

using namespace kestrum::tool::lsp;

// Valid messages in these tests are built by the server's own writer, so the framing cases also
// check that writer and reader agree.
std::string framed(std::string_view body) { return frame(body); }

// Reads every frame of `stream`, `chunk` bytes at a time, as "kind:body".
std::vector<std::string> framesOf(const std::string& stream, std::size_t chunk)
{
    TextSource source(stream, chunk);
    FrameReader reader(source);
    std::vector<std::string> out;
    // Bad and oversized frames do not stop the loop; only the end of the stream does. That lets a
    // case show what the reader finds after an error.
    for (;;) {
        Frame f = reader.next();
        switch (f.kind) {
        case FrameKind::end: return out;
        case FrameKind::message: out.push_back("message:" + f.body); break;
        // The body is left out for the two error kinds, so a case fixes only that one error was
        // reported at this place in the sequence.
        case FrameKind::badHeader: out.push_back("bad"); break;
        case FrameKind::oversized: out.push_back("oversized"); break;
        }
    }
}

struct FramingCase {
    const char* name;
    std::string stream;
    // Written as framesOf spells them, in stream order; empty when the stream holds no complete
    // frame.
    std::vector<std::string> frames;
};

TEST(LspFraming, SplitsResynchronisesAndSkips)
{
    // Appended after the malformed input in the cases, as proof that the reader found the next
    // header again and lost no message.
    const std::string a = framed(R"({"a":1})");
    // A broken header gives exactly one "bad", whatever follows it: after the two lengths, the
    // stray {} is passed over without a second report. Input cut off by the end gives no frame at
    // all, so ten announced bytes with two present are dropped, not delivered short. A length of 0
    // is valid and gives a message with an empty body.
    const std::vector<FramingCase> cases = {
        {"two messages", a + framed("[]"), {"message:{\"a\":1}", "message:[]"}},
        {"other fields and any case", "content-type: x\r\nCONTENT-LENGTH:  2 \r\nX-Y: z\r\n\r\n{}" + a,
         {"message:{}", "message:{\"a\":1}"}},
        {"bare line feeds", "Content-Length: 2\n\n{}", {"message:{}"}},
        {"garbage before a header, without a line break", "\x01garbage{}" + a, {"message:{\"a\":1}"}},
        {"a length that is no number", "Content-Length: 1e3\r\n\r\n" + a, {"bad", "message:{\"a\":1}"}},
        {"an empty length", "Content-Length:\r\n\r\n" + a, {"bad", "message:{\"a\":1}"}},
        {"a negative length", "Content-Length: -2\r\n\r\n{}" + a, {"bad", "message:{\"a\":1}"}},
        {"a length past any stream", "Content-Length: 99999999999999999999999\r\n\r\n" + a,
         {"bad", "message:{\"a\":1}"}},
        {"two lengths", "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}" + a, {"bad", "message:{\"a\":1}"}},
        {"no blank line before the body", "Content-Length: 2\r\n{}\r\n" + a, {"bad", "message:{\"a\":1}"}},
        {"a header longer than allowed", "Content-Length: 2\r\nX: " + std::string(kMaxHeaderBytes, 'x') + "\r\n\r\n{}" + a,
         {"bad", "message:{\"a\":1}"}},
        {"a message cut short by the end", a + "Content-Length: 10\r\n\r\n{}", {"message:{\"a\":1}"}},
        {"a header cut short by the end", a + "Content-Len", {"message:{\"a\":1}"}},
        {"an empty body", "Content-Length: 0\r\n\r\n", {"message:"}},
        {"nothing", "", {}},
    };
    for (const FramingCase& c : cases) {
        // The frames must not depend on how reads fall. One byte at a time splits every field name
        // and line break, three bytes split them at shifting places, and 4096 takes the short
        // streams in a single read.
        for (const std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(4096)}) {
            EXPECT_EQ(framesOf(c.stream, chunk), c.frames) << c.name << ", read " << chunk << " bytes at a time";
        }
    }
}

TEST(LspFraming, SkipsAnOversizedBodyAndReadsOn)
{
    // One byte over the limit, the smallest body that must be refused.
    const std::string body(kMaxMessageBytes + 1, 'x');
    const std::string stream = framed(body) + framed("{}");
    // The whole body has to be consumed as a single "oversized". If the reader looked for a header
    // inside it, the x bytes could add errors or swallow the message behind them. The large chunk
    // keeps the number of reads low.
    EXPECT_EQ(framesOf(stream, 1 << 20), (std::vector<std::string>{"oversized", "message:{}"}));
}

struct PositionCase {
    const char* name;
    std::string text;
    // Counted in bytes from the start of the text, while both positions below count lines and
    // columns from 0.
    std::size_t offset;
    TextPosition utf16;
    TextPosition utf8;
};

TEST(LspPositions, CountTheNegotiatedUnitOnEveryKindOfLine)
{
    const std::string astral = "\xF0\x9F\x98\x80";  // U+1F600: 4 bytes, 2 UTF-16 units
    const std::string accent = "\xC3\xA9";          // U+00E9: 2 bytes, 1 unit
    // In the accent case the comma is byte 4: quote, two bytes of é, quote. UTF-8 columns count
    // those 4 bytes, UTF-16 only 3 units. The astral character takes 4 bytes but 2 units, so there
    // the columns are 6 and 4. CRLF is one break, a bare CR is one too, and an offset of 9 in a
    // text of 2 bytes is held to its end.
    const std::vector<PositionCase> cases = {
        {"start", "{}", 0, {0, 0}, {0, 0}},
        {"after an accent", "\"" + accent + "\",", 4, {0, 3}, {0, 4}},
        {"after an astral character", "\"" + astral + "\",", 6, {0, 4}, {0, 6}},
        {"second line after LF", "{\n  " + astral + "x", 8, {1, 4}, {1, 6}},
        {"after CRLF", "a\r\nb", 3, {1, 0}, {1, 0}},
        {"after a bare CR", "a\rb" + accent + "c", 5, {1, 2}, {1, 3}},
        {"an invalid byte counts one", "\xFF\xFEx", 2, {0, 2}, {0, 2}},
        {"past the end", "ab", 9, {0, 2}, {0, 2}},
    };
    for (const PositionCase& c : cases) {
        for (const Encoding encoding : {Encoding::utf16, Encoding::utf8}) {
            const TextPosition want = encoding == Encoding::utf16 ? c.utf16 : c.utf8;
            PositionMap map(c.text, encoding);
            const TextPosition got = map.at(c.offset);
            EXPECT_EQ(got.line, want.line) << c.name;
            EXPECT_EQ(got.character, want.character) << c.name;
            // And back, for offsets inside the text.
            if (c.offset <= c.text.size()) {
                EXPECT_EQ(offsetAt(c.text, want, encoding), c.offset) << c.name;
            }
        }
    }
}

TEST(LspPositions, OffsetsOfPositionsOutsideTheText)
{
    const std::string text = "ab\n\xF0\x9F\x98\x80" "c\n";
    // A column past its line is the line's end, a line past the last is the
    // end, and a column inside a surrogate pair is the character's start.
    EXPECT_EQ(offsetAt(text, {0, 99}, Encoding::utf16), 2u);
    EXPECT_EQ(offsetAt(text, {7, 0}, Encoding::utf16), text.size());
    EXPECT_EQ(offsetAt(text, {1, 1}, Encoding::utf16), 3u);
    EXPECT_EQ(offsetAt(text, {1, 2}, Encoding::utf16), 7u);
    // In bytes too: any byte inside a character is its start.
    for (std::uint32_t character = 0; character < 4; ++character) {
        EXPECT_EQ(offsetAt(text, {1, character}, Encoding::utf8), 3u) << "byte " << character;
    }
    EXPECT_EQ(offsetAt(text, {1, 4}, Encoding::utf8), 7u);
}

TEST(LspIncoming, TextThatJsonCannotHoldBecomesAReplacementCharacter)
{
    struct Case {
        const char* name;
        std::string body;
        std::string text;  // the string the body holds, once read
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<Case> cases = {
        {"a lone high surrogate", R"(["a\ud83db"])", "a" + fffd + "b"},
        {"a lone low surrogate", R"(["\uDE00"])", fffd},
        {"a high surrogate then another", R"(["\ud83d\ud83d\ude00"])", fffd + "\xF0\x9F\x98\x80"},
        {"a surrogate at the end of the string", R"(["x\ud800"])", "x" + fffd},
        {"a pair is kept", R"(["\ud83d\ude00"])", "\xF0\x9F\x98\x80"},
        {"an escaped backslash before u", R"(["\\ud800"])", "\\ud800"},
        {"a byte that is not UTF-8", "[\"a\xFF\xC3\"]", "a" + fffd + fffd},
        {"an overlong form", "[\"\xC0\xAF\"]", fffd + fffd},
        {"nothing to mend", R"(["\u00e9 \n"])", "\xC3\xA9 \n"},
    };
    for (const Case& c : cases) {
        const Incoming read = readMessage(c.body);
        ASSERT_TRUE(read.message.is_array()) << c.name;
        EXPECT_EQ(read.message[0], c.text) << c.name;
        EXPECT_FALSE(read.tooDeep);
    }
    EXPECT_FALSE(mendText(R"({"a": ["\ud83d\ude00", "\\"]})").has_value());
}

TEST(LspIncoming, NestingPastTheBoundIsDroppedUnread)
{
    const auto nested = [](int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); };
    EXPECT_FALSE(readMessage(nested(kMaxMessageDepth)).tooDeep);
    EXPECT_TRUE(readMessage(nested(kMaxMessageDepth + 1)).tooDeep);
    // Deep enough to exhaust any stack if it were copied or walked.
    const Incoming deep = readMessage(R"({"id":1,"params":)" + nested(1 << 20) + "}");
    EXPECT_TRUE(deep.tooDeep);
    EXPECT_EQ(deep.message["id"], 1);
}

TEST(LspPositions, ManyOffsetsInAnyOrder)
{
    const std::string text = "\xC3\xA9\n\xC3\xA9" "a\r\n\xF0\x9F\x98\x80";
    const std::size_t offsets[] = {12, 0, 5, 3, 2};
    const std::vector<TextPosition> at = positionsOf(text, offsets, Encoding::utf16);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> want = {{2, 2}, {0, 0}, {1, 1}, {1, 0}, {0, 1}};
    // Fatal on a mismatch, since the loop indexes both vectors by the size of one.
    ASSERT_EQ(at.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(std::pair(at[i].line, at[i].character), want[i]) << "offset " << offsets[i];
    }
}

struct ChangeCase {
    const char* name;
    std::string text;
    // Start and end, the end exclusive, in UTF-16 units as the test passes that encoding.
    std::optional<std::pair<TextPosition, TextPosition>> range;  // none: the whole document
    std::string replacement;
    std::string after;
};

TEST(LspDocuments, FullAndIncrementalChanges)
{
    using Range = std::pair<TextPosition, TextPosition>;
    const std::vector<ChangeCase> cases = {
        {"whole document", "{}", std::nullopt, "[]", "[]"},
        {"insert after an astral character", "\"\xF0\x9F\x98\x80\"", Range{{0, 3}, {0, 3}}, "x",
         "\"\xF0\x9F\x98\x80x\""},
        {"delete across lines", "a\r\nbc\nd", Range{{0, 1}, {1, 1}}, "", "ac\nd"},
        {"an end before the start replaces the range the other way round", "abc", Range{{0, 2}, {0, 1}}, "-", "a-c"},
        {"past the end appends", "ab", Range{{5, 0}, {6, 0}}, "c", "abc"},
        // The line index is kept through the change, also where a CR and an
        // LF meet or part at its edges.
        {"an LF after a CR joins their breaks", "a\rb\nc", Range{{1, 0}, {1, 0}}, "\n", "a\r\nb\nc"},
        {"removing the LF of a CRLF leaves a CR", "a\r\nb\nc", Range{{0, 1}, {1, 0}}, "\r", "a\rb\nc"},
        {"a CR inserted before an LF", "ab\ncd", Range{{0, 2}, {0, 2}}, "x\r", "abx\r\ncd"},
        {"lines inserted and removed", "1\n2\n3\n4", Range{{1, 0}, {3, 0}}, "a\rb\r\nc\n", "1\na\rb\r\nc\n4"},
        {"the whole text deleted", "a\nb\r\nc", Range{{0, 0}, {9, 0}}, "", ""},
    };
    for (const ChangeCase& c : cases) {
        Document document;
        document.reset(c.text);
        TextChange change;
        change.range = c.range;
        change.text = c.replacement;
        document.apply(change, Encoding::utf16);
        EXPECT_EQ(document.text(), c.after) << c.name;
        for (std::uint32_t line = 0; line < 8; ++line) {
            for (std::uint32_t character = 0; character < 4; ++character) {
                for (const Encoding encoding : {Encoding::utf16, Encoding::utf8}) {
                    EXPECT_EQ(document.offsetOf({line, character}, encoding),
                              offsetAt(document.text(), {line, character}, encoding))
                        << c.name << " at " << line << ":" << character;
                }
            }
        }
    }
}

TEST(LspDocuments, ManyChangesKeepTheTextAndItsLinesInStep)
{
    // Changes here and there, of pieces with every kind of line break and
    // multi-byte characters, against a plain string changed through offsetAt.
    const std::string pieces[] = {"", "a", "\n", "\r", "\r\n", "\xC3\xA9", "\xF0\x9F\x98\x80", "xy\nz", std::string(5000, 'w')};
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (const Encoding encoding : {Encoding::utf16, Encoding::utf8}) {
        std::string expected = "{\n  \"a\": 1\r\n}\r";
        Document document;
        document.reset(expected);
        for (int step = 0; step < 600; ++step) {
            const TextPosition from{next(8), next(12)};
            const TextPosition to{from.line + next(2), next(12)};
            TextChange change{std::pair{from, to}, pieces[next(std::size(pieces))]};
            // A range that ends before its start is taken the other way round.
            const std::size_t first = offsetAt(expected, from, encoding);
            const std::size_t second = offsetAt(expected, to, encoding);
            const std::size_t begin = std::min(first, second);
            const std::size_t end = std::max(first, second);
            expected.replace(begin, end - begin, change.text);
            document.apply(change, encoding);
            // Positions first, which must not need the whole text in one piece.
            for (std::uint32_t line = 0; line < 10; ++line) {
                const TextPosition at{line, next(12)};
                ASSERT_EQ(document.offsetOf(at, encoding), offsetAt(expected, at, encoding)) << "step " << step;
            }
            if (step % 7 == 0) {
                ASSERT_EQ(document.text(), expected) << "step " << step;
            }
        }
        EXPECT_EQ(document.text(), expected);
    }
}

TEST(LspDiagnostics, TheHintJoinsTheMessageOnce)
{
    struct Case {
        const char* message;
        const char* hint;
        const char* shown;
    };
    const Case cases[] = {
        {"two commas in a row", "remove the extra comma", "two commas in a row\nremove the extra comma"},
        {"JSON has no comments", "JSON has no comments: remove this one", "JSON has no comments: remove this one"},
        {"a key that selects nothing", "", "a key that selects nothing"},
    };
    for (const Case& c : cases) {
        kestrum::Diagnostic diagnostic;
        diagnostic.rule = "doubled-comma";
        diagnostic.severity = kestrum::Severity::warning;
        diagnostic.message = c.message;
        diagnostic.hint = c.hint;
        const Json shown = protocolDiagnostic(diagnostic, rangeJson({1, 2}, {1, 3}), Document(), Encoding::utf16);
        EXPECT_EQ(shown["message"], c.shown);
        EXPECT_EQ(shown["code"], "doubled-comma");
        EXPECT_EQ(shown["severity"], 2);
        EXPECT_EQ(shown["source"], "kestrum");
    }
}

TEST(LspStanding, PathsOfFileUris)
{
    // Escapes are decoded, and an empty host and localhost both mean this machine. The URIs that
    // give no path are another scheme, another host, an escape cut short, and %00, whose NUL byte
    // would end the path early in a C call.
    EXPECT_EQ(pathOfUri("file:///home/a%20b/config.json"), "/home/a b/config.json");
    EXPECT_EQ(pathOfUri("file://localhost/etc/x"), "/etc/x");
    EXPECT_EQ(pathOfUri("untitled:Untitled-1"), std::nullopt);
    EXPECT_EQ(pathOfUri("file://server/share/x"), std::nullopt);
    EXPECT_EQ(pathOfUri("file:///a%2"), std::nullopt);
    EXPECT_EQ(pathOfUri("file:///a%00b"), std::nullopt);
}

// Sends `messages` to a fresh server and returns the answers as JSON.
std::vector<Json> converse(Server& server, const std::vector<std::string>& messages)
{
    std::vector<Json> out;
    for (const std::string& body : messages) {
        // One message may give no answer or several, and they are flattened in order. The result's
        // size therefore counts answers, not messages, and its indexes do not match those of the
        // input. The server belongs to the caller, so its state lasts after the call.
        for (const std::string& answer : server.handle({FrameKind::message, body})) out.push_back(Json::parse(answer));
    }
    return out;
}

// Has to come first in any conversation that goes past the handshake, because a request before it
// is refused with -32002.
constexpr const char* kInitialize = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";

struct LifecycleCase {
    const char* name;
    // Sent in order to one server; the earlier ones only bring it into the state in which the last
    // is judged.
    std::vector<std::string> messages;
    int lastError;  // code of the last answer's error; 0 for a result
};

TEST(LspServer, LifecycleAnswers)
{
    // The codes are those of JSON-RPC and the protocol: -32700 for text that does not parse,
    // -32600 for a request that is malformed or comes at the wrong time, -32601 for an unknown
    // method, -32602 for bad params. After shutdown the state decides before the params do, so a
    // hover with empty params gives -32600 and not -32602.
    const std::vector<LifecycleCase> cases = {
        {"a request before initialize", {R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})"}, -32002},
        {"initialize twice", {kInitialize, kInitialize}, -32600},
        {"an unknown method", {kInitialize, R"({"jsonrpc":"2.0","id":"x","method":"a/b"})"}, -32601},
        {"not JSON", {kInitialize, "{\"jsonrpc\""}, -32700},
        {"not an object", {kInitialize, "[1]"}, -32600},
        {"an id of the wrong type", {kInitialize, R"({"jsonrpc":"2.0","id":[1],"method":"shutdown"})"}, -32600},
        {"a method of the wrong type", {kInitialize, R"({"jsonrpc":"2.0","id":2,"method":3})"}, -32600},
        {"the wrong version", {kInitialize, R"({"jsonrpc":"1.0","id":2,"method":"shutdown"})"}, -32600},
        {"no version, id or method", {kInitialize, "{}"}, -32600},
        {"params of the wrong shape",
         {kInitialize, R"({"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"position":1}})"}, -32602},
        {"a request after shutdown",
         {kInitialize, R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})",
          R"({"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{}})"},
         -32600},
        {"shutdown", {kInitialize, R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})"}, 0},
    };
    for (const LifecycleCase& c : cases) {
        Server server({});
        const std::vector<Json> answers = converse(server, c.messages);
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(answers.empty()) << c.name;
        const Json& last = answers.back();
        EXPECT_EQ(last.value("jsonrpc", ""), "2.0") << c.name;
        if (c.lastError == 0) {
            EXPECT_TRUE(last.contains("result")) << c.name;
        } else {
            EXPECT_EQ(last["error"]["code"], c.lastError) << c.name;
        }
        // Not even an answered shutdown sets the exit status; that waits for the exit
        // notification.
        EXPECT_FALSE(server.exitStatus()) << c.name;
    }
}

TEST(LspServer, NotificationsAreNeverAnswered)
{
    Server server({});
    // Covers a cancel for a request already answered, a known and an unknown notification, a
    // didOpen whose params have the wrong shape, and a response, which has an id but no method.
    // Without a request id there is nothing to address an error to, so even the malformed ones
    // stay silent.
    const std::vector<Json> answers =
        converse(server, {kInitialize, R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":1}})",
                          R"({"jsonrpc":"2.0","method":"initialized"})", R"({"jsonrpc":"2.0","method":"x/y"})",
                          R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":7}})",
                          R"({"jsonrpc":"2.0","id":9,"result":null})"});
    // The one answer is that to initialize.
    EXPECT_EQ(answers.size(), 1u);
}

TEST(LspServer, ExitStatusAndEncoding)
{
    for (const bool shutdown : {false, true}) {
        Server server({});
        // The client's list is searched for an encoding the server knows: utf-32 is passed over
        // and utf-8 taken, though it stands second.
        std::vector<std::string> messages = {
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-32","utf-8"]}}}})"};
        if (shutdown) messages.push_back(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
        messages.push_back(R"({"jsonrpc":"2.0","method":"exit"})");
        const std::vector<Json> answers = converse(server, messages);
        EXPECT_EQ(answers[0]["result"]["capabilities"]["positionEncoding"], "utf-8");
        // What the server announced and what it will count with must agree, or every position on a
        // non-ASCII line would be off.
        EXPECT_EQ(server.encoding(), Encoding::utf8);
        // An exit after shutdown is orderly and gives 0; without shutdown it gives 1.
        EXPECT_EQ(server.exitStatus(), shutdown ? 0 : 1);
    }
    Server server({});
    const std::vector<Json> answers = converse(
        server, {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-32"]}}}})"});
    // With no offered encoding it knows, the server falls back to UTF-16, the protocol's default.
    EXPECT_EQ(answers[0]["result"]["capabilities"]["positionEncoding"], "utf-16");
}

TEST(LspServer, ClosingADocumentClearsItsDiagnostics)
{
    Server server({});
    const std::vector<Json> answers = converse(
        server,
        {kInitialize,
         R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"untitled:1","languageId":"json","version":3,"text":"{,}"}}})",
         R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":"untitled:1"}}})",
         R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":"untitled:1"}}})"});
    // The answer to initialize, the diagnostics after opening, and the clearing after the first
    // close. The second close finds no open document and publishes nothing. Fatal, since the lines
    // below index the answers.
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[1]["params"]["version"], 3);
    EXPECT_FALSE(answers[1]["params"]["diagnostics"].empty());
    EXPECT_EQ(answers[2]["method"], "textDocument/publishDiagnostics");
    // A client keeps the last list it was sent for a URI, so only an empty one removes the marks
    // of a closed document.
    EXPECT_TRUE(answers[2]["params"]["diagnostics"].empty());
}

}  // namespace

namespace {

// Returns the hover's text at `line`:`character` of `text`, opened as the one document; empty for none.
std::string hoverText(const std::string& text, int line, int character)
{
    Server server({});
    // Built as Json and dumped, so quotes and line feeds in the text are escaped. The doubled
    // braces matter: a list of pairs that start with a string becomes an object, while a single
    // pair alone would become an array.
    const Json open = {{"jsonrpc", "2.0"},
                       {"method", "textDocument/didOpen"},
                       {"params", {{"textDocument", {{"uri", "untitled:h"}, {"languageId", "json"}, {"version", 1},
                                                     {"text", text}}}}}};
    const Json hover = {{"jsonrpc", "2.0"},
                        {"id", 2},
                        {"method", "textDocument/hover"},
                        {"params", {{"textDocument", {{"uri", "untitled:h"}}},
                                    {"position", {{"line", line}, {"character", character}}}}}};
    const std::vector<Json> answers = converse(server, {kInitialize, open.dump(), hover.dump()});
    // Opening the document may publish diagnostics first, so the hover is taken from the back,
    // where the last request's answer stands.
    const Json& result = answers.back()["result"];
    return result.is_null() ? std::string() : result["contents"]["value"].get<std::string>();
}

TEST(LspHover, KeysOfDocumentsThatLoadAndOfDocumentsThatDoNot)
{
    const struct {
        const char* name;
        std::string text;
        int line, character;
        std::string expected;  // a part of the hover; empty for no hover
    } cases[] = {
        {"a setting's key", "{\n  \"logLevel\": \"a\"\n}\n", 1, 4, "It loads `\"a\"`."},
        {"a misspelt key", "{\n  \"olgLevle\": \"a\"\n}\n", 1, 4, "It probably means `logLevel`."},
        {"a misspelt key after a comment", "{\n  // note\n  \"olgLevle\": \"a\",\n}\n", 2, 4,
         "It probably means `logLevel`."},
        {"a value", "{\n  \"logLevel\": \"a\"\n}\n", 1, 16, ""},
        {"a key far from every setting in a broken document", "{\n  \"zzz\": 1,\n}\n", 1, 4,
         "`zzz` selects no setting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string hover = hoverText(c.text, c.line, c.character);
        if (c.expected.empty()) {
            EXPECT_EQ(hover, "");
        } else {
            EXPECT_NE(hover.find(c.expected), std::string::npos) << hover;
        }
    }
}

}  // namespace
