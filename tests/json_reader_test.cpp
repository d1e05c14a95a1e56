// Decoding configuration documents: the file format's rules and the strict
// grammar's sharp edges, checked byte for byte against sentinel records. CTest
// runs this file once per kernel, naming it in KESTRUM_KERNEL.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/json_reader.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

using testing::Changes;

// Skips every test when KESTRUM_KERNEL names a kernel this CPU cannot run, and
// otherwise makes sure that the named kernel is the one decoding.
class ForcedKernel : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* forced = std::getenv("KESTRUM_KERNEL");
        if (forced == nullptr) return;
        for (std::size_t i = 0; i < kScanKernelCount; ++i) {
            const auto kernel = ScanKernel(i);
            if (kernelName(kernel) != forced) continue;
            if (!kernelSupported(kernel)) GTEST_SKIP() << "this CPU cannot run the " << forced << " kernel";
            ASSERT_EQ(int(activeKernel()), int(kernel)) << "KESTRUM_KERNEL=" << forced << " was not obeyed";
            return;
        }
        FAIL() << "KESTRUM_KERNEL=" << forced << " names no kernel";
    }
};

const auto* const kForcedKernel = ::testing::AddGlobalTestEnvironment(new ForcedKernel);

struct Case {
    const char* name;
    std::string input;
    ReadCode code;
    std::size_t offset;  // of the first problem; 0 when the document loads
    Changes changes;
};

using S = Setting;
constexpr ReadCode ok = ReadCode::ok;
constexpr ReadCode syntax = ReadCode::syntax;
constexpr ReadCode topLevel = ReadCode::topLevel;
constexpr ReadCode wrongType = ReadCode::wrongType;

// Writes `input` into the directory named by KESTRUM_CORPUS_DIR, if set, as
// a starting input for the reader's fuzzer.
void addToCorpus(const std::string& input)
{
    const char* dir = std::getenv("KESTRUM_CORPUS_DIR");
    if (dir == nullptr || dir[0] == '\0') return;
    const std::string path = std::string(dir) + "/case-" + std::to_string(std::hash<std::string>{}(input));
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(input.data(), 1, input.size(), out);
        std::fclose(out);
    }
}

// Every document runs twice, over sentinels with the boolean false and with
// it true, so that a write of either value shows. `toCorpus` adds the
// documents to the fuzzer's corpus.
void runCases(const std::vector<Case>& cases, bool toCorpus = true)
{
    for (const Case& c : cases) {
        if (toCorpus) addToCorpus(c.input);
        for (const bool secure : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + " [" + testing::printable(c.input.substr(0, 80)) +
                         "] sentinel secure=" + (secure ? "true" : "false"));
            Config config;
            testing::fillSentinels(config, secure);
            const ReadResult result = decodeConfig(c.input, config);
            EXPECT_EQ(int(result.code), int(c.code));
            if (c.code != ok) {
                EXPECT_EQ(result.offset, c.offset);
                EXPECT_FALSE(result.message.empty());
            }
            testing::expectRecord(config, c.changes, secure);
        }
    }
}

// Collects cases whose names are made at run time.
class CaseTable {
public:
    void add(std::string name, std::string input, ReadCode code, std::size_t offset, Changes changes)
    {
        names_.push_back(std::move(name));
        cases_.push_back({names_.back().c_str(), std::move(input), code, offset, std::move(changes)});
    }
    const std::vector<Case>& cases() const { return cases_; }

private:
    std::deque<std::string> names_;  // holds the names that the cases point into
    std::vector<Case> cases_;
};

TEST(DecodeConfig, AppliesMembersByTheFileFormat)
{
    runCases({
        {"empty object", "{}", ok, 0, {}},
        {"top-level null", "null", ok, 0, {}},
        {"whitespace around", " \t\r\n{ } \n\t\r ", ok, 0, {}},
        {"all nine settings",
         R"({"logLevel":"debug","logFilePath":"/l","latexEngine":"xe","latexSourcePath":"/s",)"
         R"("latexOutputPath":"/o","webserverDomain":"d.example","webserverSecure":true,)"
         R"("certificatePath":"/c","certificateKeyPath":"/k"})",
         ok, 0,
         {{S::LogLevel, "debug"}, {S::LogFilePath, "/l"}, {S::LatexEngine, "xe"},
          {S::LatexSourcePath, "/s"}, {S::LatexOutputPath, "/o"}, {S::WebserverDomain, "d.example"},
          {S::WebserverSecure, "true"}, {S::CertificatePath, "/c"}, {S::CertificateKeyPath, "/k"}}},
        {"false sets the boolean", R"({"webserverSecure":false})", ok, 0, {{S::WebserverSecure, "false"}}},
        {"empty string sets an empty text", R"({"logLevel":""})", ok, 0, {{S::LogLevel, ""}}},
        {"key in capitals", R"({"LOGLEVEL":"a"})", ok, 0, {{S::LogLevel, "a"}}},
        {"key in lower case", R"({"certificatekeypath":"a"})", ok, 0, {{S::CertificateKeyPath, "a"}}},
        {"key in mixed case", R"({"WeBsErVeRsEcUrE":true})", ok, 0, {{S::WebserverSecure, "true"}}},
        {"escaped key", R"({"\u006cogLevel":"a"})", ok, 0, {{S::LogLevel, "a"}}},
        {"escaped capital key", R"({"\u004C\u004FGLEVEL":"a"})", ok, 0, {{S::LogLevel, "a"}}},
        {"long s folds with s", "{\"web\xC5\xBF" "erverSecure\":true}", ok, 0, {{S::WebserverSecure, "true"}}},
        {"escaped long s", R"({"webserver\u017Fecure":true})", ok, 0, {{S::WebserverSecure, "true"}}},
        {"Kelvin sign folds with k", "{\"certificate\xE2\x84\xAA" "eyPath\":\"k\"}", ok, 0,
         {{S::CertificateKeyPath, "k"}}},
        {"escaped Kelvin sign", R"({"certificate\u212aeyPath":"k"})", ok, 0, {{S::CertificateKeyPath, "k"}}},
        {"other non-ASCII letters do not fold", "{\"log\xC4\xBA" "evel\":\"a\"}", ok, 0, {}},
        {"dotless i does not fold", "{\"latexSourcePath\":\"a\",\"latexSourcePath\xC4\xB1\":\"b\"}", ok, 0,
         {{S::LatexSourcePath, "a"}}},
        {"trailing NUL in key selects nothing", R"({"logLevel\u0000":"a"})", ok, 0, {}},
        {"key with an invalid byte selects nothing", "{\"logLevel\xFF\":\"a\"}", ok, 0, {}},
        {"prefix of a key selects nothing", R"({"logLeve":"a","logLevels":"b"})", ok, 0, {}},
        {"later duplicate stands", R"({"logLevel":"a","logLevel":"b"})", ok, 0, {{S::LogLevel, "b"}}},
        {"later spelling stands", R"({"LOGLEVEL":"a","logLevel":"b","loglevel":"c"})", ok, 0,
         {{S::LogLevel, "c"}}},
        {"null keeps the setting", R"({"logLevel":null,"webserverSecure":null})", ok, 0, {}},
        {"null after a value keeps it", R"({"logLevel":"a","logLevel":null})", ok, 0, {{S::LogLevel, "a"}}},
        {"unknown keys are skipped whatever their values",
         R"({"executionLock":{"a":[1,{"b":null}],"c":true},"other":[[[]],{}],"n":-1.5e3,)"
         R"("s":"x","t":true,"f":false,"z":null,"logLevel":"kept"})",
         ok, 0, {{S::LogLevel, "kept"}}},
        {"executionLock is not a setting", R"({"executionLock":"x","ExecutionLock":true})", ok, 0, {}},
        {"members of nested objects are not settings", R"({"x":{"logLevel":"a"},"y":[{"logLevel":"b"}]})",
         ok, 0, {}},
        {"numbers of every form", R"({"n":[0,-0,1,-1,10,1.5,-0.25,1e5,1E5,1e+5,1e-5,2.5E-3,)"
                                  R"(123456789012345678901234567890e999999]})",
         ok, 0, {}},
    });
}

TEST(DecodeConfig, DecodesTextToUtf8)
{
    runCases({
        {"simple escapes", R"({"logLevel":"\"\\\/\b\f\n\r\t"})", ok, 0, {{S::LogLevel, "\"\\/\b\f\n\r\t"}}},
        {"\\u0000 is a zero byte", R"({"logLevel":"a\u0000b"})", ok, 0,
         {{S::LogLevel, std::string("a\0b", 3)}}},
        {"hex digits in either case", R"({"logLevel":"\u00e9\u00E9\u20aC"})", ok, 0,
         {{S::LogLevel, "\xC3\xA9\xC3\xA9\xE2\x82\xAC"}}},
        {"surrogate pair", R"({"logLevel":"\uD83D\uDE00"})", ok, 0, {{S::LogLevel, "\xF0\x9F\x98\x80"}}},
        {"highest surrogate pair", R"({"logLevel":"\uDBFF\uDFFF"})", ok, 0, {{S::LogLevel, "\xF4\x8F\xBF\xBF"}}},
        {"lone high surrogate", R"({"logLevel":"\uD800x"})", ok, 0, {{S::LogLevel, "\xEF\xBF\xBDx"}}},
        {"high surrogate at the end", R"({"logLevel":"\uD800"})", ok, 0, {{S::LogLevel, "\xEF\xBF\xBD"}}},
        {"high surrogate before another escape", R"({"logLevel":"\uD800\u0041\n"})", ok, 0,
         {{S::LogLevel, "\xEF\xBF\xBD" "A\n"}}},
        {"high surrogate before an escaped backslash", R"({"logLevel":"\uD800\\uDC00"})", ok, 0,
         {{S::LogLevel, "\xEF\xBF\xBD\\uDC00"}}},
        {"two highs then a low", R"({"logLevel":"\uD800\uD800\uDC00"})", ok, 0,
         {{S::LogLevel, "\xEF\xBF\xBD\xF0\x90\x80\x80"}}},
        {"lone low surrogate", R"({"logLevel":"\uDC00"})", ok, 0, {{S::LogLevel, "\xEF\xBF\xBD"}}},
        {"low before high", R"({"logLevel":"\uDC00\uD800"})", ok, 0,
         {{S::LogLevel, "\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"escaped replacement character", R"({"logLevel":"\uFFFD"})", ok, 0, {{S::LogLevel, "\xEF\xBF\xBD"}}},
        {"valid raw UTF-8 kept",
         "{\"logLevel\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF\"}", ok, 0,
         {{S::LogLevel, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"}}},
        {"truncated sequence before ASCII", "{\"logLevel\":\"\xE2\x82" "A\"}", ok, 0,
         {{S::LogLevel, "\xEF\xBF\xBD\xEF\xBF\xBD" "A"}}},
        {"encoded surrogate", "{\"logLevel\":\"\xED\xA0\x80\"}", ok, 0,
         {{S::LogLevel, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"overlong two-byte form", "{\"logLevel\":\"\xC0\x80\"}", ok, 0,
         {{S::LogLevel, "\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"overlong three-byte form", "{\"logLevel\":\"\xE0\x80\xAF\"}", ok, 0,
         {{S::LogLevel, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"overlong four-byte form", "{\"logLevel\":\"\xF0\x80\x80\x80\"}", ok, 0,
         {{S::LogLevel, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"above U+10FFFF", "{\"logLevel\":\"\xF4\x90\x80\x80\"}", ok, 0,
         {{S::LogLevel, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"bytes that never start a sequence", "{\"logLevel\":\"\xFF\xFE\xF5\xC1\"}", ok, 0,
         {{S::LogLevel, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"stray continuation byte", "{\"logLevel\":\"a\x80z\"}", ok, 0, {{S::LogLevel, "a\xEF\xBF\xBDz"}}},
        {"sequence cut by the closing quote", "{\"logLevel\":\"\xF0\x9F\x98\"}", ok, 0,
         {{S::LogLevel, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"long text crosses the vector width",
         R"({"logLevel":"0123456789abcdef0123456789\n\u00e9 tail \"quoted\" 0123456789abcdef"})", ok, 0,
         {{S::LogLevel, "0123456789abcdef0123456789\n\xC3\xA9 tail \"quoted\" 0123456789abcdef"}}},
    });
}

TEST(DecodeConfig, WrongTypesFailButOtherMembersStay)
{
    runCases({
        {"string for the boolean",
         R"({"logLevel":"a","webserverSecure":"true","latexEngine":"b"})",
         //                                  ^
         wrongType, 34, {{S::LogLevel, "a"}, {S::LatexEngine, "b"}}},
        {"number for a text, then a string", R"({"logLevel":5,"latexEngine":"x"})",
         //                                                ^
         wrongType, 12, {{S::LatexEngine, "x"}}},
        {"true for a text", R"({"logLevel":true})", wrongType, 12, {}},
        {"false for a text", R"({"logLevel":false})", wrongType, 12, {}},
        {"object for a text", R"({"logLevel":{"a":1}})", wrongType, 12, {}},
        {"object with a settings key for a text", R"({"logLevel":{"logLevel":"x"},"latexEngine":"e"})",
         wrongType, 12, {{S::LatexEngine, "e"}}},
        {"array for a text", R"({"logLevel":["a"]})", wrongType, 12, {}},
        {"number for the boolean", R"({"webserverSecure":1})", wrongType, 19, {}},
        {"array for the boolean", R"({"webserverSecure":[true]})", wrongType, 19, {}},
        {"object for the boolean", R"({"webserverSecure":{}})", wrongType, 19, {}},
        {"wrong type does not replace an earlier value", R"({"logLevel":"a","LOGLEVEL":7})", wrongType, 27,
         {{S::LogLevel, "a"}}},
        {"the first wrong type is reported", R"({"logLevel":1,"webserverSecure":"x"})", wrongType, 12, {}},
        {"wrong type for a case-folded key", R"({"WEBSERVERSECURE":"yes","webserverDomain":"d"})",
         wrongType, 19, {{S::WebserverDomain, "d"}}},
    });
}

TEST(DecodeConfig, TopLevelMustBeObjectOrNull)
{
    runCases({
        {"array", "[]", topLevel, 0, {}},
        {"array of settings", R"([{"logLevel":"a"}])", topLevel, 0, {}},
        {"string", R"("logLevel")", topLevel, 0, {}},
        {"number after whitespace", "  42 ", topLevel, 2, {}},
        {"true", "true", topLevel, 0, {}},
        {"false", "false", topLevel, 0, {}},
    });
}

TEST(DecodeConfig, SyntaxErrorsStoreNothing)
{
    runCases({
        {"empty document", "", syntax, 0, {}},
        {"whitespace only", " \n\t\r", syntax, 4, {}},
        {"byte-order mark", "\xEF\xBB\xBF{}", syntax, 0, {}},
        {"trailing comma in object", R"({"logLevel":"a",})",
         //                                             ^
         syntax, 16, {}},
        {"trailing comma in array", R"({"x":[1,],"logLevel":"a"})", syntax, 8, {}},
        {"text after the object", R"({"logLevel":"a"} x)", syntax, 17, {}},
        {"second value", R"({"logLevel":"a"}{})", syntax, 16, {}},
        {"unclosed object", R"({"logLevel":"a")", syntax, 15, {}},
        {"unclosed nested array", R"({"logLevel":"a","x":[)", syntax, 21, {}},
        {"syntax error after a wrong type", R"({"logLevel":1,"x":})", syntax, 18, {}},
        {"single-quoted key", "{'logLevel':'a'}", syntax, 1, {}},
        {"bare key", "{logLevel:\"a\"}", syntax, 1, {}},
        {"missing colon", R"({"logLevel" "a"})", syntax, 12, {}},
        {"missing value", R"({"logLevel":})", syntax, 12, {}},
        {"missing comma", R"({"logLevel":"a" "latexEngine":"b"})", syntax, 16, {}},
        {"leading comma", R"({,"logLevel":"a"})", syntax, 1, {}},
        {"double comma", R"([1,,2])", syntax, 3, {}},
        {"array closed by brace", "[1}", syntax, 2, {}},
        {"object closed by bracket", R"({"a":1])", syntax, 6, {}},
        {"closer without opener", "}", syntax, 0, {}},
        {"leading zero", R"({"n":01})", syntax, 6, {}},
        {"negative leading zero", R"({"n":-01})", syntax, 7, {}},
        {"plus sign", R"({"n":+1})", syntax, 5, {}},
        {"leading point", R"({"n":.5})", syntax, 5, {}},
        {"trailing point", R"({"n":1.})", syntax, 7, {}},
        {"point before exponent", R"({"n":1.e5})", syntax, 7, {}},
        {"empty exponent", R"({"n":1e})", syntax, 7, {}},
        {"signed empty exponent", R"({"n":1e+})", syntax, 8, {}},
        {"lone minus", R"({"n":-})", syntax, 6, {}},
        {"hex number", R"({"n":0x1F})", syntax, 6, {}},
        {"NaN", R"({"n":NaN})", syntax, 5, {}},
        {"Infinity", R"({"n":-Infinity})", syntax, 6, {}},
        {"cut literal", R"({"b":tru})", syntax, 8, {}},
        {"capitalised literal", R"({"b":True})", syntax, 5, {}},
        {"literal at the end", "nul", syntax, 3, {}},
        {"literal run on", "nullx", syntax, 4, {}},
        {"raw control byte in a string", "{\"logLevel\":\"a\x01\"}", syntax, 14, {}},
        {"raw tab in a string", "{\"logLevel\":\"a\tb\"}", syntax, 14, {}},
        {"raw line feed in a key", "{\"log\nLevel\":\"a\"}", syntax, 5, {}},
        {"unknown escape", R"({"logLevel":"\a"})", syntax, 14, {}},
        {"hex escape", R"({"logLevel":"\x41"})", syntax, 14, {}},
        {"capital U escape", R"({"logLevel":"\U0041"})", syntax, 14, {}},
        {"short \\u escape", R"({"logLevel":"\u12"})", syntax, 17, {}},
        {"non-hex in \\u escape", R"({"logLevel":"\u12G4"})", syntax, 17, {}},
        {"unterminated string", R"({"logLevel":"abc)", syntax, 16, {}},
        {"unterminated after backslash", "{\"logLevel\":\"abc\\", syntax, 17, {}},
        {"form feed is not whitespace", "{\f}", syntax, 1, {}},
        {"vertical tab is not whitespace", "\v{}", syntax, 0, {}},
        {"no-break space is not whitespace", "{\xC2\xA0}", syntax, 1, {}},
        {"NUL outside strings", std::string("{}\0", 3), syntax, 2, {}},
        {"comment", "{} // note", syntax, 3, {}},
    });
}

// Builds `{"a":` + `levels - 1` nested arrays + `}`: `levels` containers in all.
std::string nestedDocument(std::size_t levels)
{
    return R"({"logLevel":"a","x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

TEST(DecodeConfig, NestingIsLimitedTo10000Levels)
{
    const std::size_t prefix = std::string_view(R"({"logLevel":"a","x":)").size();
    runCases({
        {"10000 levels", nestedDocument(10000), ok, 0, {{S::LogLevel, "a"}}},
        {"10001 levels", nestedDocument(10001), syntax, prefix + 9999, {}},
        {"10001 levels of objects", std::string(10000, '[') + R"({"a":1})" + std::string(10000, ']'),
         syntax, 10000, {}},
    });
}

// Repeats `piece` `count` times.
std::string repeat(std::string_view piece, std::size_t count)
{
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

std::string manyMembers(std::size_t count)
{
    std::string out = "{";
    for (std::size_t i = 0; i < count; ++i) out += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    return out + R"("logLevel":"last"})";
}

TEST(DecodeConfig, HostileDocumentsEndWithTheRightResult)
{
    constexpr std::size_t kMillion = 1000000;
    constexpr std::size_t k16MiB = 16 * 1024 * 1024;
    const std::string longText(k16MiB, 'x');
    runCases(
        {
            {"a million [", std::string(kMillion, '['), syntax, kMaxDepth, {}},
            {"a million ]", std::string(kMillion, ']'), syntax, 0, {}},
            {"a million {\"a\":", repeat(R"({"a":)", kMillion), syntax, 5 * kMaxDepth, {}},
            {"a 16 MiB string", R"({"logLevel":")" + longText + R"("})", ok, 0, {{S::LogLevel, longText}}},
            {"a 16 MiB string never closed", R"({"logLevel":")" + longText, syntax, 13 + k16MiB, {}},
            {"a million members", manyMembers(kMillion), ok, 0, {{S::LogLevel, "last"}}},
            {"a 4 MiB key", R"({")" + std::string(4 * 1024 * 1024, 'k') + R"(":1,"latexEngine":"e"})", ok, 0,
             {{S::LatexEngine, "e"}}},
            {"16 MiB of whitespace", repeat(" \t\r\n", k16MiB / 4), syntax, k16MiB, {}},
            {"a million escapes", R"({"logLevel":")" + repeat(R"(\u00e9)", kMillion) + R"("})", ok, 0,
             {{S::LogLevel, repeat("\xC3\xA9", kMillion)}}},
        },
        false);
}

// The block widths of the kernels, the width of the word-at-a-time scans and
// the size of the chunk that the token index covers at a time.
constexpr std::size_t kBlockWidths[] = {8, 16, 32, 64, 4096};

// Builds {"logLevel":"xx...x"} padded to exactly `size` bytes (at least 17),
// with `pad` making up the rest in the given place.
std::string documentOfSize(std::size_t size, std::string_view where)
{
    const std::size_t fixed = std::string_view(R"({"logLevel":""})").size();
    const std::size_t fill = size - fixed;
    if (where == "space") return R"({"logLevel":"")" + std::string(fill, ' ') + "}";
    // Otherwise the text: x, or escapes laid across the block edges (pieces
    // repeated, after `lead` x's), then x up to the size.
    std::string piece;
    std::size_t lead = 0;
    if (where == "quotes") piece = R"(\")";
    if (where == "shifted quotes") piece = R"(\")", lead = 1;
    if (where == "backslashes") piece = R"(\\)";
    if (where == "unicode") piece = R"(\u00e9)";
    if (where == "shifted unicode") piece = R"(\u00e9)", lead = 3;
    std::string text(std::min(lead, fill), 'x');
    while (!piece.empty() && text.size() + piece.size() <= fill) text += piece;
    text.append(fill - text.size(), 'x');
    return R"({"logLevel":")" + text + R"("})";
}

// Decodes the texts that documentOfSize writes.
std::string decodedText(std::string_view document)
{
    const std::string_view raw = document.substr(13, document.size() - 15);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out += raw[i];
        } else if (raw[i + 1] == 'u') {
            out += "\xC3\xA9";
            i += 5;
        } else {
            out += raw[++i];
        }
    }
    return out;
}

TEST(DecodeConfig, DocumentsAroundTheBlockWidths)
{
    CaseTable table;
    for (const std::size_t width : kBlockWidths) {
        if (width >= 16) {
            // A \u escape whose digits start the next block, the second of them bad.
            const std::string document = R"({"logLevel":")" + std::string(width - 15, 'x') + R"(\u0G00"})";
            table.add("bad \\u digit past the block edge, " + std::to_string(width), document, syntax, width + 1, {});
        }
        for (const std::size_t size : {2 * width - 1, 2 * width, 2 * width + 1, width - 1, width, width + 1}) {
            if (size < 17) continue;
            const std::string tag = std::to_string(size) + " bytes";
            const std::string text = documentOfSize(size, "text");
            table.add("text, " + tag, text, ok, 0, {{S::LogLevel, text.substr(13, size - 15)}});
            for (const char* kind : {"quotes", "shifted quotes", "backslashes", "unicode", "shifted unicode"}) {
                const std::string document = documentOfSize(size, kind);
                table.add(std::string(kind) + ", " + tag, document, ok, 0, {{S::LogLevel, decodedText(document)}});
            }
            table.add("whitespace, " + tag, documentOfSize(size, "space"), ok, 0, {{S::LogLevel, ""}});
            // The same documents with their last byte cut off or spoilt.
            table.add("text cut short, " + tag, text.substr(0, size - 1), syntax, size - 1, {});
            table.add("string never closed, " + tag, text.substr(0, size - 2), syntax, size - 2, {});
            std::string spoilt = text;
            spoilt.back() = ']';
            table.add("last byte wrong, " + tag, spoilt, syntax, size - 1, {});
            std::string whitespace = documentOfSize(size, "space");
            whitespace.back() = '\t';
            table.add("whitespace to the end, " + tag, whitespace, syntax, size, {});
            std::string control = text;
            control[size - 3] = '\x1F';
            table.add("control byte last in the text, " + tag, control, syntax, size - 3, {});
            std::string escape = text;
            escape[size - 4] = '\\';
            escape[size - 3] = 'q';
            table.add("bad escape last in the text, " + tag, escape, syntax, size - 3, {});
        }
    }
    runCases(table.cases());
}

// Documents just under, at and just over the size from which the wide
// kernels build their token index, so that both ways of reading meet the
// same texts and faults.
TEST(DecodeConfig, DocumentsAroundTheIndexSize)
{
    CaseTable table;
    for (const std::size_t size : {2047, 2048, 2049}) {
        const std::string tag = std::to_string(size) + " bytes";
        for (const char* kind : {"text", "quotes", "shifted unicode"}) {
            const std::string document = documentOfSize(size, kind);
            table.add(std::string(kind) + ", " + tag, document, ok, 0, {{S::LogLevel, decodedText(document)}});
        }
        table.add("whitespace, " + tag, documentOfSize(size, "space"), ok, 0, {{S::LogLevel, ""}});
        const std::string text = documentOfSize(size, "text");
        table.add("string never closed, " + tag, text.substr(0, size - 2), syntax, size - 2, {});
        std::string control = text;
        control[size / 2] = '\x01';
        table.add("control byte mid-text, " + tag, control, syntax, size / 2, {});
        std::string escape = text;
        escape[size - 4] = '\\';
        escape[size - 3] = 'q';
        table.add("bad escape last in the text, " + tag, escape, syntax, size - 3, {});
    }
    runCases(table.cases());
}

// Numbers, well formed and not, inside an array with plenty of bytes after
// them, so that the wide kernels judge each from its block; long ones run up
// to and past the block edges. A fault is given by its offset in the number.
TEST(DecodeConfig, NumbersInAndAcrossBlocks)
{
    constexpr std::size_t kLoads = SIZE_MAX;
    struct Number {
        std::string text;
        std::size_t fault;  // kLoads when the document loads
    };
    std::vector<Number> numbers = {
        {"0", kLoads}, {"-0", kLoads}, {"7", kLoads}, {"-12", kLoads}, {"3.25", kLoads},
        {"-0.5", kLoads}, {"1e5", kLoads}, {"1E+5", kLoads}, {"2.5e-3", kLoads}, {"0e0", kLoads},
        {"12345678901234567890", kLoads}, {"-9.75E-300", kLoads},
        {"01", 1}, {"-01", 2}, {"00", 1}, {"-", 1}, {"--1", 1}, {"-.", 1}, {"1.", 2}, {"1.e5", 2},
        {"1e", 2}, {"1e+", 3}, {"1e+-5", 3}, {"1.5.3", 3}, {"0.0.0", 3}, {"1e5e5", 3}, {"1E5E", 3},
        {"1-2", 1}, {"1+2", 1}, {"0x1", 1}, {"1.2e3.4", 5}, {"1e5.3", 3}, {"9e99-", 4}, {"5.-3", 2},
    };
    for (const std::size_t width : kBlockWidths) {
        for (const std::size_t length : {width - 1, width, width + 1}) {
            numbers.push_back({"1" + std::string(length - 1, '0'), kLoads});
            numbers.push_back({"-" + std::string(length - 1, '9'), kLoads});
            numbers.push_back({"1" + std::string(length - 1, '0') + ".", length + 1});
            numbers.push_back({"1" + std::string(length - 1, '0') + "e+", length + 2});
        }
    }
    const std::string prefix = R"({"logLevel":"a","n":[)";
    CaseTable table;
    for (const Number& n : numbers) {
        const std::string document = prefix + n.text + ",1]" + std::string(80, ' ') + "}";
        if (n.fault == kLoads) {
            table.add("number " + n.text.substr(0, 24), document, ok, 0, {{S::LogLevel, "a"}});
        } else {
            table.add("number " + n.text.substr(0, 24), document, syntax, prefix.size() + n.fault, {});
        }
    }
    runCases(table.cases());
}

TEST(DecodeConfig, OnlyErrorInTheLastByte)
{
    const std::string good = R"({"logLevel":"a","latexEngine":"b","x":[1,2.5,true,null,{"y":"z"}]})";
    runCases({
        {"well formed", good, ok, 0, {{S::LogLevel, "a"}, {S::LatexEngine, "b"}}},
        {"closing brace replaced by a comma", good.substr(0, good.size() - 1) + ",", syntax, good.size(), {}},
        {"closing brace replaced by a bracket", good.substr(0, good.size() - 1) + "]", syntax, good.size() - 1, {}},
        {"closing brace missing", good.substr(0, good.size() - 1), syntax, good.size() - 1, {}},
        {"a byte after the document", good + "x", syntax, good.size(), {}},
        {"a NUL after the document", good + std::string(1, '\0'), syntax, good.size(), {}},
        {"an open string at the end", good + "\"", syntax, good.size(), {}},
        {"literal cut at the end", R"({"webserverSecure":tru)", syntax, 22, {}},
        {"number cut at the end", R"({"n":1e)", syntax, 7, {}},
        {"\\u escape cut at the end", R"({"logLevel":"\u00e)", syntax, 18, {}},
        {"backslash at the end", R"({"logLevel":"\)", syntax, 14, {}},
    });
}

}  // namespace
}  // namespace kestrum
