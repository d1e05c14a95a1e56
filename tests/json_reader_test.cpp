// Decoding configuration documents: the file format's rules and the strict
// grammar's sharp edges, checked byte for byte against sentinel records. CTest
// runs this file once per kernel, naming it in KESTRUM_KERNEL.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu_support.hpp"
#include "guarded_memory.hpp"
#include "kestrum/json_reader.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

using testing::Changes;

// The exit status of a run skipped for want of a CPU feature, as CTest's
// SKIP_RETURN_CODE takes it.
constexpr int kSkipped = 77;

// Skips every test when KESTRUM_KERNEL names a kernel that this machine truly
// cannot run (by the compiler's own CPU detection, naming the missing
// feature), and otherwise makes sure that the named kernel is the one
// decoding. A kernel not obeyed is a plain failure: every test still runs and
// the run fails, where a fatal failure here would show each test as skipped.
class ForcedKernel : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* forced = std::getenv("KESTRUM_KERNEL");
        if (forced == nullptr) return;
        for (std::size_t i = 0; i < kScanKernelCount; ++i) {
            const auto kernel = ScanKernel(i);
            if (kernelName(kernel) != forced) continue;
            if (const auto missing = testing::missingCpuFeature(kernel)) {
                // The status tells CTest that the run was skipped: a test
                // that fails, whatever it prints, can never pass for a skip.
                std::printf("skipped: this machine lacks %s, so it cannot run the %s kernel\n",
                            missing->c_str(), forced);
                std::fflush(stdout);
                std::_Exit(kSkipped);
            }
            EXPECT_TRUE(kernelSupported(kernel)) << "the library declines the " << forced
                                                 << " kernel, which this machine runs";
            EXPECT_EQ(kernelName(activeKernel()), forced) << "KESTRUM_KERNEL=" << forced << " was not obeyed";
            return;
        }
        ADD_FAILURE() << "KESTRUM_KERNEL=" << forced << " names no kernel";
    }
};

// GoogleTest takes ownership of the environment and deletes it. The variable is there so that the
// registration runs during static initialisation, before the tests start.
const auto* const kForcedKernel = ::testing::AddGlobalTestEnvironment(new ForcedKernel);

// One document and all that decoding it must give. The name is a bare pointer, so whoever makes a
// case has to keep the characters alive until runCases is done; literals do so by themselves and
// CaseTable does it for names built at run time.
struct Case {
    const char* name;
    std::string input;
    ReadCode code;
    std::size_t offset;  // of the first problem; 0 when the document loads
    // The settings that must differ from the sentinels, with their texts; the boolean is given as
    // "true" or "false". Empty means that the record must come back untouched.
    Changes changes;
    // Left empty, it is not compared; runCases then asks only that a failed result has some
    // message.
    std::string_view message = {};  // of the problem, where the case names it
};

using S = Setting;
constexpr ReadCode ok = ReadCode::ok;
constexpr ReadCode syntax = ReadCode::syntax;
constexpr ReadCode topLevel = ReadCode::topLevel;
constexpr ReadCode wrongType = ReadCode::wrongType;

// The messages that the cases name; the diagnostic tool's hints are chosen by
// them, so a fault found at the right byte under the wrong name is a fault.
constexpr std::string_view kByteOrderMark = "byte-order mark is not allowed";
// Also what a byte-order mark is called when it stands anywhere but at the very first byte, where
// it is simply a character that starts no value.
constexpr std::string_view kUnexpectedCharacter = "unexpected character, expected a value";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kExpectedCommaOrBrace = "expected ',' or '}'";
constexpr std::string_view kExpectedCommaOrBracket = "expected ',' or ']'";
constexpr std::string_view kExpectedColon = "expected ':' after the key";
constexpr std::string_view kLeadingZero = "leading zeros are not allowed";
constexpr std::string_view kExpectedExponent = "expected a digit in the exponent";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidUnicodeEscape = "invalid \\u escape";
constexpr std::string_view kControlInString = "control character in string";
constexpr std::string_view kUnterminatedString = "unterminated string";

// Writes `input` into the directory named by KESTRUM_CORPUS_DIR, if set, as
// a starting input for the reader's fuzzer.
void addToCorpus(const std::string& input)
{
    const char* dir = std::getenv("KESTRUM_CORPUS_DIR");
    // Unset and empty both mean that no corpus is wanted. With an empty name the path would begin
    // at the root directory.
    if (dir == nullptr || dir[0] == '\0') return;
    // The name is a hash of the content, so a document that occurs in several tables, or in a
    // second run, lands in the same file instead of piling up.
    const std::string path = std::string(dir) + "/case-" + std::to_string(std::hash<std::string>{}(input));
    // Binary mode and an explicit length keep the documents byte for byte, as they hold line
    // breaks and NULs. A file that cannot be opened is passed over, since the corpus is a
    // by-product and the decoding is still tested.
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(input.data(), 1, input.size(), out);
        std::fclose(out);
    }
}

// Documents of this size and more (the hostile ones) are held to their
// expected results alone: walking them once more with the scalar kernel would
// take long.
constexpr std::size_t kCompareUpTo = 1024 * 1024;

// Every document runs twice, over sentinels with the boolean false and with
// it true, so that a write of either value shows, and the scalar kernel must
// give the same result, offset, message and record, as must every kernel on
// a copy flush against an inaccessible page. `toCorpus` adds the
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
            if (!c.message.empty()) {
                EXPECT_EQ(result.message, c.message);
            }
            testing::expectRecord(config, c.changes, secure);
            if (c.input.size() < kCompareUpTo) {
                testing::expectScalarAgrees(c.input, result, config, secure);
                // Where the bytes lie does not depend on the sentinels: once is enough.
                if (!secure) testing::expectSameAgainstGuardPages(c.input, result, config, secure);
                // Once is enough for the engine, which runs the reader beside its own passes.
                if (!secure) testing::expectDiagnosisAgrees(c.input, result, config, secure);
            }
        }
    }
}

// Collects cases whose names are made at run time.
class CaseTable {
public:
    // Takes the name by value and stores it before the case, because the case points at the stored
    // copy and not at the argument. The pointer is taken from names_.back(), so the two pushes
    // must keep this order.
    void add(std::string name, std::string input, ReadCode code, std::size_t offset, Changes changes,
             std::string_view message = {})
    {
        names_.push_back(std::move(name));
        cases_.push_back({names_.back().c_str(), std::move(input), code, offset, std::move(changes), message});
    }
    // The cases point into names_, so the table has to outlive their use. The tests here pass the
    // result straight to runCases while the table is still in scope.
    const std::vector<Case>& cases() const { return cases_; }

private:
    // A deque, because push_back leaves its existing elements where they are. A vector moves its
    // strings when it grows, and a short string keeps its characters inside itself, so the
    // pointers taken earlier would dangle.
    std::deque<std::string> names_;  // holds the names that the cases point into
    std::vector<Case> cases_;
};

// The rules for members that load: keys match whatever their case, the last value of a repeated
// key stands, null leaves a setting as it was, and unknown keys are passed over with all that they
// hold. Each document must load, even where it changes nothing.
TEST(DecodeConfig, AppliesMembersByTheFileFormat)
{
    // Some literals are split after a byte such as \xBF because a hex escape in C++ takes in all
    // the hex digits that follow: unsplit, the e of "erverSecure" would become part of the escape.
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
        {"whitespace around the colon", "{\"logLevel\" : \"a\",\"latexEngine\"\t\r\n:\n\"b\" ,\"x\" :{\"y\"  :1}}",
         ok, 0, {{S::LogLevel, "a"}, {S::LatexEngine, "b"}}},
        {"whitespace before the colon only", R"({"webserverSecure" :true,"logLevel"  :"a"})", ok, 0,
         {{S::WebserverSecure, "true"}, {S::LogLevel, "a"}}},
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
    // The expected text with a zero byte is built with a length of 3, since a string made from the
    // bare literal would stop at the NUL and hold only the a.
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

// Each code point at the edge of a UTF-8 length (and of the surrogates), as
// a \u escape (a pair of them above U+FFFF) in either case of hex digit and
// as raw UTF-8: every form must reach the record as exactly its bytes.
TEST(DecodeConfig, EncodesCodePointsAtEachLengthBoundary)
{
    const struct {
        const char* escape;
        const char* bytes;
    } points[] = {
        {R"(\u0001)", "\x01"},
        {R"(\u007F)", "\x7F"},
        {R"(\u0080)", "\xC2\x80"},
        {R"(\u00FF)", "\xC3\xBF"},
        {R"(\u07FF)", "\xDF\xBF"},
        {R"(\u0800)", "\xE0\xA0\x80"},
        {R"(\u0FFF)", "\xE0\xBF\xBF"},
        {R"(\u1000)", "\xE1\x80\x80"},
        {R"(\uD7FF)", "\xED\x9F\xBF"},
        {R"(\uE000)", "\xEE\x80\x80"},
        {R"(\uFFFF)", "\xEF\xBF\xBF"},
        {R"(\uD800\uDC00)", "\xF0\x90\x80\x80"},
        {R"(\uD800\uDFFF)", "\xF0\x90\x8F\xBF"},
        {R"(\uD83F\uDFFF)", "\xF0\x9F\xBF\xBF"},
        {R"(\uD840\uDC00)", "\xF0\xA0\x80\x80"},
        {R"(\uDBC0\uDC00)", "\xF4\x80\x80\x80"},
        {R"(\uDBFF\uDC00)", "\xF4\x8F\xB0\x80"},
        {R"(\uDBFF\uDFFF)", "\xF4\x8F\xBF\xBF"},
    };
    // Raw bytes just outside the boundaries: each byte that is not part of a
    // well-formed sequence becomes U+FFFD.
    const std::string bad = "\xEF\xBF\xBD";
    // The last two rows show that decoding picks up again at once: in C2 80 80 the first two bytes
    // are a character and only the third is replaced, and in E1 C2 80 the lone lead is replaced
    // while the pair after it is kept.
    const struct {
        const char* name;
        const char* raw;
        std::string decoded;
    } invalid[] = {
        {"overlong U+007F", "\xC1\xBF", bad + bad},
        {"overlong U+07FF", "\xE0\x9F\xBF", bad + bad + bad},
        {"overlong U+FFFF", "\xF0\x8F\xBF\xBF", bad + bad + bad + bad},
        {"U+110000", "\xF4\x90\x80\x80", bad + bad + bad + bad},
        {"encoded U+DFFF", "\xED\xBF\xBF", bad + bad + bad},
        {"two-byte lead alone", "\xC2", bad},
        {"three-byte lead and one", "\xE0\xA0", bad + bad},
        {"four-byte lead and two", "\xF0\x90\x80", bad + bad + bad},
        {"one continuation too many", "\xC2\x80\x80", "\xC2\x80" + bad},
        {"lead before a lead", "\xE1\xC2\x80", bad + "\xC2\x80"},
    };
    // Each point is tried with the quotes right beside it and, in other cases, between an a and a
    // z, so that a decoder that takes a byte too many or too few damages a neighbour that the
    // comparison sees.
    CaseTable table;
    std::string allEscaped;
    std::string allBytes;
    for (const auto& point : points) {
        const std::string escape = point.escape;
        std::string lower = escape;
        // The u of the escape is in lower case already, so only the hex digits change. The cast is
        // needed because tolower is undefined for a negative char.
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        const std::string bytes = point.bytes;
        table.add("escaped " + escape, R"({"logLevel":")" + escape + R"("})", ok, 0, {{S::LogLevel, bytes}});
        table.add("escaped " + lower, R"({"logLevel":"a)" + lower + R"(z"})", ok, 0, {{S::LogLevel, "a" + bytes + "z"}});
        // A raw control byte is not allowed in a string.
        if (static_cast<unsigned char>(bytes[0]) >= 0x20) {
            // Of the points above only U+0001 is kept out of the raw forms. U+007F is let through,
            // as JSON forbids unescaped only the characters below U+0020.
            table.add("raw " + escape, R"({"logLevel":")" + bytes + R"("})", ok, 0, {{S::LogLevel, bytes}});
            table.add("raw " + escape + " in text", R"({"logLevel":"a)" + bytes + R"(z"})", ok, 0,
                      {{S::LogLevel, "a" + bytes + "z"}});
        }
        // The escapes can be joined without changing their meaning because each entry is a whole
        // code point: no entry ends in a high surrogate that could pair with the start of the
        // next.
        allEscaped += escape;
        allBytes += bytes;
    }
    table.add("every boundary escaped", R"({"logLevel":")" + allEscaped + R"("})", ok, 0, {{S::LogLevel, allBytes}});
    for (const auto& c : invalid) {
        // Here the closing quote follows the bad bytes directly, so a decoder that trusted the
        // length announced by a lead byte would run past the end of the string. In the next case
        // the z is what it would swallow.
        table.add(c.name, R"({"logLevel":")" + std::string(c.raw) + R"("})", ok, 0, {{S::LogLevel, c.decoded}});
        table.add(std::string(c.name) + " in text", R"({"logLevel":"a)" + std::string(c.raw) + R"(z"})", ok, 0,
                  {{S::LogLevel, "a" + c.decoded + "z"}});
    }
    runCases(table.cases());
}

// Keys that hold a character near U+017F (long s, C5 BF) or U+212A (Kelvin
// sign, E2 84 AA), by code point, by the bytes they share or by look. Only
// those two fold into an ASCII letter (s and k); any other character, in any
// place of a setting's key or added to it, makes the key select nothing.
TEST(DecodeConfig, OnlyLongSAndKelvinSignFoldIntoKeys)
{
    // Several rows differ from a folding character in a single byte: C5 BE from C5 BF, and E2 85
    // AA from E2 84 AA. A test of only the first or the last byte would let them through.
    const struct {
        const char* name;
        const char* raw;
        const char* escaped;  // "" when the bytes are no character
    } nearMisses[] = {
        {"z with caron", "\xC5\xBE", R"(\u017E)"},
        {"Z with caron", "\xC5\xBD", R"(\u017D)"},
        {"l with middle dot", "\xC5\x80", R"(\u0140)"},
        {"L with middle dot", "\xC4\xBF", R"(\u013F)"},
        {"long s with dot above", "\xE1\xBA\x9B", R"(\u1E9B)"},
        {"capital sharp s", "\xE1\xBA\x9E", R"(\u1E9E)"},
        {"inverted question mark", "\xC2\xBF", R"(\u00BF)"},
        {"A with ring", "\xC3\x85", R"(\u00C5)"},
        {"dotless i", "\xC4\xB1", R"(\u0131)"},
        {"turned iota", "\xE2\x84\xA9", R"(\u2129)"},
        {"angstrom sign", "\xE2\x84\xAB", R"(\u212B)"},
        {"roman numeral eleven", "\xE2\x85\xAA", R"(\u216A)"},
        {"new sheqel sign", "\xE2\x82\xAA", R"(\u20AA)"},
        {"euro sign", "\xE2\x82\xAC", R"(\u20AC)"},
        {"bopomofo letter", "\xE3\x84\xAA", R"(\u312A)"},
        {"full-width k", "\xEF\xBD\x8B", R"(\uFF4B)"},
        {"full-width K", "\xEF\xBC\xAB", R"(\uFF2B)"},
        {"full-width s", "\xEF\xBD\x93", R"(\uFF53)"},
        {"full-width S", "\xEF\xBC\xB3", R"(\uFF33)"},
        {"mathematical bold k", "\xF0\x9D\x90\xA4", R"(\uD835\uDC24)"},
        {"first byte of the long s", "\xC5", ""},
        {"last byte of the long s", "\xBF", ""},
        {"first byte of the Kelvin sign", "\xE2", ""},
        {"first two bytes of the Kelvin sign", "\xE2\x84", ""},
        {"last byte of the Kelvin sign", "\xAA", ""},
    };
    // For each folding character, the ASCII letter it stands for and its spellings: raw bytes, and
    // the escape with its hex letter in upper and in lower case.
    const struct {
        char letter;
        const char* name;
        std::vector<std::string> forms;
    } folding[] = {
        {'s', "long s", {"\xC5\xBF", R"(\u017F)", R"(\u017f)"}},
        {'k', "Kelvin sign", {"\xE2\x84\xAA", R"(\u212A)", R"(\u212a)"}},
    };
    CaseTable table;
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = Setting(i);
        const std::string key(settingKey(setting));
        // The value has the type that the setting wants, so that a key matched by mistake shows as
        // a changed setting.
        const std::string value = isBoolean(setting) ? "true" : "\"v\"";
        const Changes selected = {{setting, isBoolean(setting) ? "true" : "v"}};
        // A key that selects nothing is still a proper member, so every one of these documents has
        // to load; only the expected changes differ.
        const auto add = [&](const std::string& name, const std::string& rawKey, bool selects) {
            table.add(name + " in " + key, "{\"" + rawKey + "\":" + value + "}", ok, 0, selects ? selected : Changes{});
        };
        for (const auto& miss : nearMisses) {
            // Goes through both spellings, leaving out the empty escape of the rows that are only
            // part of a character. The name tells the two apart by comparing the form with the raw
            // bytes.
            for (const std::string form : {miss.raw, miss.escaped}) {
                if (form.empty()) continue;
                const std::string how = std::string(miss.name) + (form == miss.raw ? "" : " escaped");
                // Runs one place past the last letter so that the character is also appended to
                // the key, while replacing needs a letter to replace. For the 8 letters of
                // logLevel that makes 8 replacements and 9 insertions for each form.
                for (std::size_t at = 0; at <= key.size(); ++at) {
                    if (at < key.size()) {
                        add(how + " for letter " + std::to_string(at), key.substr(0, at) + form + key.substr(at + 1),
                            false);
                    }
                    add(how + " before letter " + std::to_string(at), key.substr(0, at) + form + key.substr(at), false);
                }
            }
        }
        for (const auto& fold : folding) {
            for (const std::string& form : fold.forms) {
                for (std::size_t at = 0; at < key.size(); ++at) {
                    // Setting the bit 0x20 turns an ASCII capital into its small letter, so the S
                    // in webserverSecure counts as s (0x53 becomes 0x73). logLevel has neither s
                    // nor k, so there no place may match.
                    const bool same = (key[at] | 0x20) == fold.letter;
                    add(std::string(fold.name) + " " + form + " for letter " + std::to_string(at),
                        key.substr(0, at) + form + key.substr(at + 1), same);
                }
            }
        }
    }
    // The table holds thousands of nearly equal documents, which would swell the fuzzer's corpus
    // without adding much to it.
    runCases(table.cases(), false);
}

// A value of the wrong type does not stop the reading: later members are still stored and the
// faulty one leaves its setting alone. The result gives the first such value by the offset of its
// first byte, which is 12 after {"logLevel": and 19 after {"webserverSecure":.
TEST(DecodeConfig, WrongTypesFailButOtherMembersStay)
{
    // In the case with LOGLEVEL the first member and its comma end at 16 and the second key with
    // its colon takes 11 bytes, so the 7 lies at 27. The a that was read before it must stay.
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

// Well-formed JSON whose outermost value is neither an object nor null has a code of its own,
// apart from syntax. The offset is that of the value and not of the whitespace before it, so 42
// after two spaces is reported at 2.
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

// The changes are empty throughout, even where good members come before the fault, so a reader
// that left settings in the record as it met them would fail here. A syntax error also outranks an
// earlier wrong type: {"logLevel":1,"x":} is reported at 18, not at 12.
TEST(DecodeConfig, SyntaxErrorsStoreNothing)
{
    // Offsets name the byte at which the text can no longer be right. A trailing comma is
    // therefore placed at the closing bracket after it, 16 in {"logLevel":"a",}, and a bad escape
    // at the byte after the backslash. A document that ends too early is placed at its length, as
    // with the unterminated string at 13 + 3 = 16.
    runCases({
        {"empty document", "", syntax, 0, {}},
        {"whitespace only", " \n\t\r", syntax, 4, {}},
        {"byte-order mark", "\xEF\xBB\xBF{}", syntax, 0, {}, kByteOrderMark},
        {"byte-order mark alone", "\xEF\xBB\xBF", syntax, 0, {}, kByteOrderMark},
        {"byte-order mark before whitespace", "\xEF\xBB\xBF \n", syntax, 0, {}, kByteOrderMark},
        {"byte-order mark after whitespace", " \xEF\xBB\xBF{}", syntax, 1, {}, kUnexpectedCharacter},
        {"two bytes of a byte-order mark", "\xEF\xBB", syntax, 0, {}, kUnexpectedCharacter},
        {"two bytes of a byte-order mark before an object", "\xEF\xBB{}", syntax, 0, {}, kUnexpectedCharacter},
        {"trailing comma in object", R"({"logLevel":"a",})",
         //                                             ^
         syntax, 16, {}, kTrailingComma},
        {"trailing comma before whitespace", "{\"logLevel\":\"a\", \n}", syntax, 18, {}, kTrailingComma},
        {"trailing comma in a nested object", R"({"x":{"a":1,}})", syntax, 12, {}, kTrailingComma},
        {"trailing comma in array", R"({"x":[1,],"logLevel":"a"})", syntax, 8, {}, kTrailingComma},
        {"trailing comma in array before whitespace", "[1,\t]", syntax, 4, {}, kTrailingComma},
        {"text after the object", R"({"logLevel":"a"} x)", syntax, 17, {}},
        {"second value", R"({"logLevel":"a"}{})", syntax, 16, {}},
        {"unclosed object", R"({"logLevel":"a")", syntax, 15, {}},
        {"unclosed nested array", R"({"logLevel":"a","x":[)", syntax, 21, {}},
        {"syntax error after a wrong type", R"({"logLevel":1,"x":})", syntax, 18, {}},
        {"single-quoted key", "{'logLevel':'a'}", syntax, 1, {}},
        {"bare key", "{logLevel:\"a\"}", syntax, 1, {}},
        {"missing colon", R"({"logLevel" "a"})", syntax, 12, {}, kExpectedColon},
        {"missing colon at once", R"({"logLevel""a"})", syntax, 11, {}, kExpectedColon},
        {"missing value", R"({"logLevel":})", syntax, 12, {}},
        {"missing comma", R"({"logLevel":"a" "latexEngine":"b"})", syntax, 16, {}, kExpectedCommaOrBrace},
        {"missing comma at once", R"({"logLevel":"a""latexEngine":"b"})", syntax, 15, {}, kExpectedCommaOrBrace},
        {"missing comma after a nested value", R"({"x":[1] "y":2})", syntax, 9, {}, kExpectedCommaOrBrace},
        {"missing comma in array", "[1 2]", syntax, 3, {}, kExpectedCommaOrBracket},
        {"missing comma in array between strings", R"(["a""b"])", syntax, 4, {}, kExpectedCommaOrBracket},
        {"leading comma", R"({,"logLevel":"a"})", syntax, 1, {}},
        {"double comma", R"([1,,2])", syntax, 3, {}},
        {"array closed by brace", "[1}", syntax, 2, {}},
        {"object closed by bracket", R"({"a":1])", syntax, 6, {}},
        {"closer without opener", "}", syntax, 0, {}},
        {"leading zero", R"({"n":01})", syntax, 6, {}, kLeadingZero},
        {"negative leading zero", R"({"n":-01})", syntax, 7, {}, kLeadingZero},
        {"two zeros", R"({"n":[00]})", syntax, 7, {}, kLeadingZero},
        {"leading zero as the top value", "01", syntax, 1, {}, kLeadingZero},
        {"plus sign", R"({"n":+1})", syntax, 5, {}},
        {"leading point", R"({"n":.5})", syntax, 5, {}},
        {"trailing point", R"({"n":1.})", syntax, 7, {}},
        {"point before exponent", R"({"n":1.e5})", syntax, 7, {}},
        {"empty exponent", R"({"n":1e})", syntax, 7, {}, kExpectedExponent},
        {"signed empty exponent", R"({"n":1e+})", syntax, 8, {}},
        {"lone minus", R"({"n":-})", syntax, 6, {}},
        {"hex number", R"({"n":0x1F})", syntax, 6, {}},
        {"NaN", R"({"n":NaN})", syntax, 5, {}},
        {"Infinity", R"({"n":-Infinity})", syntax, 6, {}},
        {"cut literal", R"({"b":tru})", syntax, 8, {}},
        {"capitalised literal", R"({"b":True})", syntax, 5, {}},
        {"literal at the end", "nul", syntax, 3, {}},
        {"literal run on", "nullx", syntax, 4, {}},
        {"raw control byte in a string", "{\"logLevel\":\"a\x01\"}", syntax, 14, {}, kControlInString},
        {"raw tab in a string", "{\"logLevel\":\"a\tb\"}", syntax, 14, {}},
        {"raw line feed in a key", "{\"log\nLevel\":\"a\"}", syntax, 5, {}},
        {"unknown escape", R"({"logLevel":"\a"})", syntax, 14, {}, kInvalidEscape},
        {"hex escape", R"({"logLevel":"\x41"})", syntax, 14, {}},
        {"capital U escape", R"({"logLevel":"\U0041"})", syntax, 14, {}},
        {"short \\u escape", R"({"logLevel":"\u12"})", syntax, 17, {}},
        {"non-hex first in \\u escape", R"({"logLevel":"\uG234"})", syntax, 15, {}, kInvalidUnicodeEscape},
        {"non-hex second in \\u escape", R"({"logLevel":"\u1g34"})", syntax, 16, {}, kInvalidUnicodeEscape},
        {"non-hex in \\u escape", R"({"logLevel":"\u12G4"})", syntax, 17, {}, kInvalidUnicodeEscape},
        {"non-hex last in \\u escape", R"({"logLevel":"\u123 "})", syntax, 18, {}, kInvalidUnicodeEscape},
        {"unterminated string", R"({"logLevel":"abc)", syntax, 16, {}, kUnterminatedString},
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
    // The object is the first level and the arrays make up the rest. The count must be at least 2:
    // with 1 the member x has no value, and with 0 the subtraction wraps.
    return R"({"logLevel":"a","x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

TEST(DecodeConfig, NestingIsLimitedTo10000Levels)
{
    // The prefix is 20 bytes and its object is level 1, so the bracket at prefix + k opens level k
    // + 2. Level 10001 is then at prefix + 9999. In the third case 10000 arrays use up the limit
    // and the object at offset 10000 goes past it.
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
    // Every numbered member brings its own comma, so the logLevel member can end the object
    // without a trailing one. None of the numbered keys is a setting, and the expected value comes
    // last, so a reader that stops early is found out.
    std::string out = "{";
    for (std::size_t i = 0; i < count; ++i) out += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    return out + R"("logLevel":"last"})";
}

// Sizes and depths that would exhaust a reader that recursed without limit or went back over its
// input. The offsets show that it stops at the first level too deep instead of reading on.
TEST(DecodeConfig, HostileDocumentsEndWithTheRightResult)
{
    constexpr std::size_t kMillion = 1000000;
    constexpr std::size_t k16MiB = 16 * 1024 * 1024;
    const std::string longText(k16MiB, 'x');
    // Each {"a": is 5 bytes, so the first object beyond kMaxDepth starts at 5 * kMaxDepth. The
    // open string ends after its 13 opening bytes and the 16 MiB of text. The two runs of
    // brackets, at 1000000 bytes each, are still below kCompareUpTo and so are compared with the
    // scalar kernel too; the others are above it.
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
    // The bytes around an empty text number 15: 13 up to and including the opening quote, then the
    // closing quote and the brace. Other functions and tests here count on that 13 and 15. A size
    // below 15 would wrap the subtraction.
    const std::size_t fixed = std::string_view(R"({"logLevel":""})").size();
    const std::size_t fill = size - fixed;
    // The padding goes between the closing quote and the brace, so the text stays empty and the
    // brace is still the last byte.
    if (where == "space") return R"({"logLevel":"")" + std::string(fill, ' ') + "}";
    // Otherwise the text: x, or escapes laid across the block edges (pieces
    // repeated, after `lead` x's), then x up to the size.
    std::string piece;
    // Moves the pieces against the block edges. The text starts at offset 13, so unshifted \"
    // pairs lie at 13 and 15 and the second is split by the edge at 16; shifted by one they lie at
    // 14 and 16 and the edge falls between them.
    std::size_t lead = 0;
    if (where == "quotes") piece = R"(\")";
    if (where == "shifted quotes") piece = R"(\")", lead = 1;
    if (where == "backslashes") piece = R"(\\)";
    if (where == "unicode") piece = R"(\u00e9)";
    if (where == "shifted unicode") piece = R"(\u00e9)", lead = 3;
    // The smallest document, 17 bytes, has room for a text of 2, less than the 3 x's of the
    // shifted unicode kind. Without the limit the text would be too long and the subtraction below
    // would wrap.
    std::string text(std::min(lead, fill), 'x');
    while (!piece.empty() && text.size() + piece.size() <= fill) text += piece;
    // Fills what no whole piece fits into. For 31 bytes of the unicode kind the text is 16 bytes:
    // two escapes take 12 and four x's follow.
    text.append(fill - text.size(), 'x');
    return R"({"logLevel":")" + text + R"("})";
}

// Decodes the texts that documentOfSize writes.
std::string decodedText(std::string_view document)
{
    // Drops the 13 bytes before the text and the two after it. This holds only for documents whose
    // brace comes right after the closing quote, so not for the space kind.
    const std::string_view raw = document.substr(13, document.size() - 15);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out += raw[i];
        } else if (raw[i + 1] == 'u') {
            out += "\xC3\xA9";
            i += 5;
        } else {
            // The remaining escapes are \" and \\, each of which stands for its second byte. An
            // escape such as \n would come out wrong here.
            out += raw[++i];
        }
    }
    return out;
}

// For each width the documents are one byte short of one and of two blocks, exactly as long, and
// one byte over, so that the last bytes fall at the end of a block, at its edge and at the start
// of the next.
TEST(DecodeConfig, DocumentsAroundTheBlockWidths)
{
    CaseTable table;
    for (const std::size_t width : kBlockWidths) {
        // A width of 8 is left out because width - 15 would wrap.
        if (width >= 16) {
            // A \u escape whose digits start the next block, the second of them bad.
            const std::string document = R"({"logLevel":")" + std::string(width - 15, 'x') + R"(\u0G00"})";
            // The 13 opening bytes and width - 15 x's put the backslash at width - 2 and the u at
            // width - 1. For 16 that is 14 and 15, so the first digit is at 16, the start of the
            // next block, and the G at 17, which is width + 1.
            table.add("bad \\u digit past the block edge, " + std::to_string(width), document, syntax, width + 1, {});
        }
        for (const std::size_t size : {2 * width - 1, 2 * width, 2 * width + 1, width - 1, width, width + 1}) {
            // At 17 bytes the text has exactly the two bytes, at 13 and 14, that the spoilt copies
            // below overwrite. Anything shorter would have them write over the quote or the key.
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
            // Both the quote and the brace are gone, so the string runs to the end of the document
            // and the fault is at its new length, size - 2.
            table.add("string never closed, " + tag, text.substr(0, size - 2), syntax, size - 2, {});
            std::string spoilt = text;
            spoilt.back() = ']';
            table.add("last byte wrong, " + tag, spoilt, syntax, size - 1, {});
            std::string whitespace = documentOfSize(size, "space");
            // The tab replaces the brace, so the object is never closed and nothing but whitespace
            // follows. The fault is then at the end, size, and not at the tab, which is allowed
            // there.
            whitespace.back() = '\t';
            table.add("whitespace to the end, " + tag, whitespace, syntax, size, {});
            std::string control = text;
            // The last byte of the text, directly before the closing quote. A scan that looked for
            // the quote first and for control bytes later could miss it.
            control[size - 3] = '\x1F';
            table.add("control byte last in the text, " + tag, control, syntax, size - 3, {});
            std::string escape = text;
            // The backslash and the q take the last two bytes of the text. The fault is at the q,
            // size - 3, as the backslash alone is not yet wrong.
            escape[size - 4] = '\\';
            escape[size - 3] = 'q';
            table.add("bad escape last in the text, " + tag, escape, syntax, size - 3, {});
        }
    }
    runCases(table.cases());
}

// Documents just under, at and just over 2 KiB, made of long texts, with a
// control byte in the middle, a bad escape at the end or a string left open,
// read alike by every kernel.
TEST(DecodeConfig, DocumentsAroundTwoKibibytes)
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
        // The middle is well inside the text, which starts at 13, so the control byte has plain
        // bytes for many blocks on either side. It must be found at 1024 in the document of 2048
        // bytes.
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
    // Stands for no fault. Zero would do as well for these rows, but a value that no offset can
    // reach cannot be confused with one.
    constexpr std::size_t kLoads = SIZE_MAX;
    struct Number {
        std::string text;
        std::size_t fault;  // kLoads when the document loads
    };
    // A fault may lie just past the number itself: 1e has two bytes and its fault is 2, the comma
    // that the test puts after it where a digit is due. In 1-2 the number ends at once and the
    // minus is refused because a comma or bracket has to follow.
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
            // Four numbers for each length: two that load, one that ends in a point and one that
            // ends in an exponent's sign. The faults of the last two are at length + 1 and length
            // + 2, again the comma that follows the number.
            numbers.push_back({"1" + std::string(length - 1, '0'), kLoads});
            numbers.push_back({"-" + std::string(length - 1, '9'), kLoads});
            numbers.push_back({"1" + std::string(length - 1, '0') + ".", length + 1});
            numbers.push_back({"1" + std::string(length - 1, '0') + "e+", length + 2});
        }
    }
    const std::string prefix = R"({"logLevel":"a","n":[)";
    CaseTable table;
    for (const Number& n : numbers) {
        // The 80 spaces are more than the widest block of 64 bytes, so a whole block can be read
        // from where a short number starts without reaching the end of the document. The second
        // element shows that reading goes on properly after the number.
        const std::string document = prefix + n.text + ",1]" + std::string(80, ' ') + "}";
        if (n.fault == kLoads) {
            table.add("number " + n.text.substr(0, 24), document, ok, 0, {{S::LogLevel, "a"}});
        } else {
            // The prefix is 21 bytes long, so for 01, with its fault at 1, the reader must report
            // 22.
            table.add("number " + n.text.substr(0, 24), document, syntax, prefix.size() + n.fault, {});
        }
    }
    runCases(table.cases());
}

// Offsets at which the wide kernels' blocks (16, 32 and 64 bytes) and the
// token index's chunks (4 KiB) meet: one 64-byte span and some past 2 KiB,
// each side of the first chunk edge, and the same span past 18 KiB, in
// documents large enough that the avx512 kernel reads them itself (it hands
// those under 16 KiB to avx2).
std::vector<std::size_t> edgeOffsets()
{
    // 2048 and 18432 are multiples of 64, so 72 offsets in a row from there meet every position
    // within a block of 64 bytes and the first 8 of the next. The middle range runs from 72 bytes
    // before the chunk edge at 4096 to 7 bytes after it.
    std::vector<std::size_t> offsets;
    for (std::size_t at = 2048; at < 2048 + 72; ++at) offsets.push_back(at);
    for (std::size_t at = 4096 - 72; at < 4096 + 8; ++at) offsets.push_back(at);
    for (std::size_t at = 18432; at < 18432 + 72; ++at) offsets.push_back(at);
    return offsets;
}

// The faults whose names the hints depend on, at every offset around the
// block and chunk edges of documents of 2 KiB and more, and a byte-order
// mark before such a document.
TEST(DecodeConfig, FaultsAreNamedInLongDocuments)
{
    // The fault counts from the start of the tail. In ,"n":01} the 1 is byte 6, so with the tail
    // at 2048 the reader must report 2054.
    const struct {
        const char* name;
        const char* tail;  // follows the first member
        std::size_t fault;  // offset of the fault in the tail
        std::string_view message;
    } faults[] = {
        {"leading zero", R"(,"n":01})", 6, kLeadingZero},
        {"negative leading zero in an array", R"(,"n":[1,-01]})", 10, kLeadingZero},
        {"trailing comma", R"(,"n":1,})", 7, kTrailingComma},
        {"trailing comma and whitespace", ",\"n\":1 , \n}", 10, kTrailingComma},
        {"trailing comma in an array", R"(,"n":[1, ]})", 9, kTrailingComma},
        {"missing comma", R"( "n":1})", 1, kExpectedCommaOrBrace},
        {"missing comma at once", R"("n":1})", 0, kExpectedCommaOrBrace},
        {"missing comma in an array", R"(,"n":[1 2]})", 8, kExpectedCommaOrBracket},
        {"missing colon", R"(,"n"  1})", 6, kExpectedColon},
        {"empty exponent", R"(,"n" :1e})", 8, kExpectedExponent},
        {"byte-order mark inside", ",\"n\":\xEF\xBB\xBF}", 5, kUnexpectedCharacter},
    };
    CaseTable table;
    for (const std::size_t at : edgeOffsets()) {
        // {"logLevel":"xx..x" and the tail, the tail starting at `at`.
        const std::string head = R"({"logLevel":")" + std::string(at - 14, 'x') + "\"";
        for (const auto& f : faults) {
            table.add(std::string(f.name) + " at " + std::to_string(at + f.fault), head + f.tail, syntax,
                      at + f.fault, {}, f.message);
        }
        const std::string document = head + "}";
        // The mark is reported at 0 however long the document behind it is. The case after this
        // one decodes the same document without it, which shows that nothing else in it is at
        // fault.
        table.add("byte-order mark before " + std::to_string(at + 1) + " bytes", "\xEF\xBB\xBF" + document, syntax, 0,
                  {}, kByteOrderMark);
        table.add("without the byte-order mark, " + std::to_string(at + 1) + " bytes", document, ok, 0,
                  {{S::LogLevel, std::string(at - 14, 'x')}});
    }
    // There are thousands of long documents here, so they are kept out of the corpus.
    runCases(table.cases(), false);
}

// A piece of JSON text and what it decodes to.
struct Piece {
    std::string raw;
    std::string decoded;
};

// Returns `count` bytes of text made of `filler` (x's first where whole
// pieces do not make up the count) and, in `decoded`, what it decodes to.
std::string fillText(const Piece& filler, std::size_t count, std::string& decoded)
{
    const std::size_t pieces = count / filler.raw.size();
    std::string raw(count - pieces * filler.raw.size(), 'x');
    // Replaces whatever the caller's string held; the pieces are then added to both strings in
    // step.
    decoded = raw;
    for (std::size_t i = 0; i < pieces; ++i) {
        raw += filler.raw;
        decoded += filler.decoded;
    }
    return raw;
}

// Escapes, strings and whitespace runs at every offset around the block and
// chunk edges, in documents of 2 KiB and more (read with the token index),
// after text that is plain, dense with escapes or dense with backslashes.
// runCases holds each kernel to the scalar kernel, message included.
TEST(DecodeConfig, DocumentsAroundTheIndexEdges)
{
    constexpr std::size_t kLoads = SIZE_MAX;
    const Piece fillers[] = {{"x", "x"}, {R"(\n)", "\n"}, {R"(\u00e9)", "\xC3\xA9"}, {R"(\\)", "\\"}};
    // What the logLevel text holds at the offset, and where in it a fault
    // lies, if one does.
    const struct {
        Piece piece;
        std::size_t fault;
        std::string_view message;
    } texts[] = {
        {{R"(\n)", "\n"}, kLoads, {}},
        {{R"(\")", "\""}, kLoads, {}},
        {{R"(\\)", "\\"}, kLoads, {}},
        {{R"(\/)", "/"}, kLoads, {}},
        {{R"(\\\")", "\\\""}, kLoads, {}},
        {{R"(\u00e9)", "\xC3\xA9"}, kLoads, {}},
        {{R"(\u0080)", "\xC2\x80"}, kLoads, {}},
        {{R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"}, kLoads, {}},
        {{"\xC3\xA9", "\xC3\xA9"}, kLoads, {}},
        {{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}, kLoads, {}},
        {{R"(\q)", ""}, 1, kInvalidEscape},
        {{R"(\uG000)", ""}, 2, kInvalidUnicodeEscape},
        {{R"(\u0G00)", ""}, 3, kInvalidUnicodeEscape},
        {{R"(\u00G0)", ""}, 4, kInvalidUnicodeEscape},
        {{R"(\u000G)", ""}, 5, kInvalidUnicodeEscape},
        {{R"(\u00")", ""}, 4, kInvalidUnicodeEscape},
        {{"\x01", ""}, 0, kControlInString},
        {{"\x1F", ""}, 0, kControlInString},
    };
    // What follows the logLevel text, its closing quote at the offset, and
    // where in it a fault lies, if one does.
    const std::string run65(65, ' ');
    // A run of 65 blanks is longer than the widest block, so it crosses a block edge wherever it
    // starts. The tails that load all set latexEngine near their end, which shows that the reader
    // found its way through the blanks, numbers and nested values before it.
    const struct {
        std::string tail;
        std::size_t fault;
        std::string_view message;
    } tails[] = {
        {R"(","latexEngine": "e"})", kLoads, {}},
        {R"(" ,"latexEngine" :"e" })", kLoads, {}},
        {"\"\t\n, \r\n\"latexEngine\"  :  \"e\"\n\n}", kLoads, {}},
        {"\"," + std::string(17, ' ') + "\"latexEngine\"" + std::string(33, '\n') + ":" + run65 + "\"e\" \t}", kLoads, {}},
        {R"(","n":[1e5, -2.5E-3 ,0e0,1E+5,0.5e-7])" + run65 + R"(,"latexEngine":"e"})", kLoads, {}},
        {R"(","n":[ 12 ,{ "a" : [ ] } ], "latexEngine":"e"})", kLoads, {}},
        {R"(","n":1e})", 8, kExpectedExponent},
        {R"(","n": 01})", 8, kLeadingZero},
        {R"(","latexEngine":"e", })", 21, kTrailingComma},
        {R"("  "latexEngine":"e"})", 3, kExpectedCommaOrBrace},
        {R"(", "latexEngine" "e"})", 17, kExpectedColon},
        // A fault later in the chunk: the index gives the chunk up, and the
        // whitespace and strings before it are walked.
        {"\"  ,  \"latexEngine\"  :  \"e\"  ,  \"z\"  :  \"\x02\"}", 41, kControlInString},
    };
    const std::string prefix = R"({"logLevel":")";
    CaseTable table;
    for (const Piece& filler : fillers) {
        const std::string how = " after " + testing::printable(filler.raw) + " at ";
        for (const std::size_t at : edgeOffsets()) {
            std::string before;
            // The prefix and the filler together are exactly at bytes long. The piece, or the tail
            // with its closing quote, therefore starts at the offset under test, and before keeps
            // the decoded filler.
            const std::string raw = prefix + fillText(filler, at - prefix.size(), before);
            std::string after;
            // Another 64 bytes follow the piece, as much as the widest block, so that the piece is
            // not simply met at the end of the string.
            const std::string rest = fillText(filler, 64, after);
            for (const auto& t : texts) {
                const std::string name = testing::printable(t.piece.raw) + how + std::to_string(at);
                const std::string text = raw + t.piece.raw + rest;
                if (t.fault != kLoads) {
                    table.add(name, text + R"("})", syntax, at + t.fault, {}, t.message);
                    // Cut off before the closing quote, the document has two faults. The earlier
                    // one has to be reported, by the same offset and message as in the closed
                    // string.
                    table.add(name + ", never closed", text, syntax, at + t.fault, {}, t.message);
                    continue;
                }
                table.add(name, text + R"(","latexEngine":"e"})", ok, 0,
                          {{S::LogLevel, before + t.piece.decoded + after}, {S::LatexEngine, "e"}});
                // With nothing wrong in the piece, the missing quote is the only fault and lies at
                // the end. An escaped quote in the piece must not be taken for the closing one.
                table.add(name + ", never closed", text, syntax, text.size(), {}, kUnterminatedString);
            }
            for (const auto& t : tails) {
                const std::string name = "tail " + testing::printable(t.tail.substr(0, 24)) + how + std::to_string(at);
                if (t.fault != kLoads) {
                    table.add(name, raw + t.tail, syntax, at + t.fault, {}, t.message);
                } else {
                    table.add(name, raw + t.tail, ok, 0, {{S::LogLevel, before}, {S::LatexEngine, "e"}});
                }
            }
        }
    }
    // The fillers, offsets, texts and tails multiply to tens of thousands of documents, far too
    // many for the corpus.
    runCases(table.cases(), false);
}

// Everything up to the end is valid, so a reader that stored settings before it had seen the last
// byte would be caught by the empty changes of the failing cases.
TEST(DecodeConfig, OnlyErrorInTheLastByte)
{
    const std::string good = R"({"logLevel":"a","latexEngine":"b","x":[1,2.5,true,null,{"y":"z"}]})";
    // A comma in place of the brace is legal where it stands, so that fault is at the end, where a
    // key is missing; a bracket is wrong in itself and is reported at its own place. The NUL is
    // added by count because a literal holding only "\0" would add nothing.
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
