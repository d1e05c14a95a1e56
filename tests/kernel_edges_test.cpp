// Every kernel on the bytes that its blocks judge at once: each printable byte
// inside a number at the first, middle and last lanes of a block, with
// nlohmann's reader as the referee of which documents are JSON; an escape
// cut off by the end of the document; and documents whose numbers, literals
// and keys touch an inaccessible page at their end or their start.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "guarded_memory.hpp"
#include "kestrum/json_reader.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidUnicodeEscape = "invalid \\u escape";
constexpr std::string_view kUnterminatedString = "unterminated string";

// The wide kernels judge documents of this size and more themselves; the
// AVX-512 one hands smaller ones to the AVX2 one.
constexpr std::size_t kWideDocument = 16384;

// Returns the kernels this CPU runs.
std::vector<ScanKernel> runnableKernels()
{
    std::vector<ScanKernel> kernels;
    for (std::size_t i = 0; i < kScanKernelCount; ++i) {
        if (kernelSupported(ScanKernel(i))) kernels.push_back(ScanKernel(i));
    }
    return kernels;
}

// Checks `result` against the expected code, offset and (where not empty) message.
void expectResult(const ReadResult& result, ReadCode code, std::size_t offset, std::string_view message = {})
{
    EXPECT_EQ(int(result.code), int(code));
    if (code != ReadCode::ok) {
        EXPECT_EQ(result.offset, offset);
    }
    if (!message.empty()) {
        EXPECT_EQ(result.message, message);
    }
}

// The lanes of a number, counted from its first byte, that are the first a
// byte other than the leading digit can take, the middle and the last of an
// 8-byte word (the scalar kernel's digit runs), a 16-byte block (SSE2), a
// 32-byte one (AVX2, and AVX-512 for numbers) and a 64-byte one.
constexpr std::size_t kLanes[] = {1, 4, 7, 8, 15, 16, 31, 32, 63};

TEST(KernelEdges, EveryPrintableByteInsideANumber)
{
    // How the number starts; a lane is tried only past its start. Exponents
    // are negative: nlohmann's reader rejects a number too large for a double.
    const std::string starts[] = {"1", "-1", "-0.5", "1.5", "1e-5", "2E-3"};
    // What follows the byte tried: the number ends at once, or one digit on.
    const std::string tails[] = {"", "7"};
    const std::string prefix = R"({"logLevel":"a","n":[)";
    const std::string suffix = ",1]";
    std::size_t accepted = 0;
    for (int byte = 0x20; byte < 0x7F; ++byte) {
        for (const std::size_t lane : kLanes) {
            for (const std::string& start : starts) {
                if (start.size() > lane) continue;
                for (const std::string& tail : tails) {
                    const std::string number = start + std::string(lane - start.size(), '0') + char(byte) + tail;
                    const std::string shortForm = prefix + number + suffix + "}";
                    const bool json = nlohmann::json::accept(shortForm);
                    accepted += json ? 1 : 0;
                    // Whitespace pads the document to the size the wide kernels take themselves.
                    const std::string document =
                        prefix + number + suffix + std::string(kWideDocument - shortForm.size(), ' ') + "}";
                    SCOPED_TRACE("number " + testing::printable(number) + " (byte at lane " + std::to_string(lane) +
                                 ")");
                    Config plain;
                    const ReadResult scalar = decodeConfigWith(ScanKernel::scalar, document, plain);
                    for (const ScanKernel kernel : runnableKernels()) {
                        SCOPED_TRACE(std::string(kernelName(kernel)) + " kernel");
                        Config config;
                        testing::fillSentinels(config, false);
                        const ReadResult result = decodeConfigWith(kernel, document, config);
                        EXPECT_EQ(result.ok(), json) << "nlohmann's reader " << (json ? "accepts" : "rejects") << " it";
                        EXPECT_EQ(int(result.code), int(scalar.code));
                        EXPECT_EQ(result.offset, scalar.offset);
                        EXPECT_EQ(result.message, scalar.message);
                        EXPECT_EQ(config.LogLevel, json ? "a" : "~logLevel");
                    }
                }
            }
        }
    }
    // Digits, points and exponent letters made numbers that load.
    EXPECT_GT(accepted, 0u);
}

TEST(KernelEdges, AnExponentLetterIsEOnly)
{
    const struct {
        std::string number;
        std::size_t fault;  // offset of the fault in the number; npos when it loads
    } numbers[] = {
        {"1e5", std::string::npos}, {"1E5", std::string::npos}, {"1d5", 1}, {"1D5", 1},
        {"1f5", 1}, {"1x5", 1}, {"1.5d3", 3}, {"12345678901234d5", 14},
    };
    const std::string prefix = R"({"a":[)";
    for (const auto& n : numbers) {
        const std::string document = prefix + n.number + R"(],"logLevel":"set")" + std::string(100, ' ') + "}";
        for (const bool wide : {false, true}) {
            const std::string padded =
                wide ? document.substr(0, document.size() - 1) + std::string(kWideDocument, ' ') + "}" : document;
            for (const ScanKernel kernel : runnableKernels()) {
                SCOPED_TRACE(n.number + ", " + std::string(kernelName(kernel)) + " kernel" + (wide ? ", wide" : ""));
                Config config;
                const ReadResult result = decodeConfigWith(kernel, padded, config);
                if (n.fault == std::string::npos) {
                    expectResult(result, ReadCode::ok, 0);
                    EXPECT_EQ(config.LogLevel, "set");
                } else {
                    expectResult(result, ReadCode::syntax, prefix.size() + n.fault);
                    EXPECT_EQ(config.LogLevel, "");
                }
            }
        }
    }
}

// A string cut off inside an escape or just after one, at every lane near
// the end of the last block, in short documents and in ones the wide kernels
// take themselves; each read from a copy that ends at an inaccessible page.
TEST(KernelEdges, AnEscapeAtTheVeryEnd)
{
    const struct {
        const char* ending;   // the last bytes of the document
        std::size_t fromEnd;  // bytes from the fault to the end of the document
        std::string_view message;
    } endings[] = {
        {R"(\x)", 1, kInvalidEscape},
        {R"(\a)", 1, kInvalidEscape},
        {R"(\x"})", 3, kInvalidEscape},
        {R"(\)", 0, kUnterminatedString},
        {R"(\")", 0, kUnterminatedString},
        {R"(\\)", 0, kUnterminatedString},
        {R"(\n)", 0, kUnterminatedString},
        {R"(\u)", 0, kUnterminatedString},
        {R"(\u0)", 0, kUnterminatedString},
        {R"(\u00)", 0, kUnterminatedString},
        {R"(\u00e)", 0, kUnterminatedString},
        {R"(\uZ)", 1, kInvalidUnicodeEscape},
        {R"(\u00eZ)", 1, kInvalidUnicodeEscape},
    };
    const std::string prefix = R"({"logLevel":")";
    std::vector<std::size_t> sizes;
    for (std::size_t size = prefix.size() + 6; size <= 150; ++size) sizes.push_back(size);
    for (std::size_t size = kWideDocument - 70; size <= kWideDocument + 70; ++size) sizes.push_back(size);
    Config sentinels;
    testing::fillSentinels(sentinels, false);
    for (const auto& e : endings) {
        const std::string_view ending = e.ending;
        for (const std::size_t size : sizes) {
            const std::string document = prefix + std::string(size - prefix.size() - ending.size(), 'p') + e.ending;
            SCOPED_TRACE(std::string(e.ending) + " ending " + std::to_string(size) + " bytes");
            const ReadResult expected{ReadCode::syntax, size - e.fromEnd, e.message, 0};
            for (const ScanKernel kernel : runnableKernels()) {
                SCOPED_TRACE(std::string(kernelName(kernel)) + " kernel");
                Config config;
                expectResult(decodeConfigWith(kernel, document, config), expected.code, expected.offset, e.message);
            }
            testing::expectSameAgainstGuardPages(document, expected, sentinels, false);
        }
    }
}

// Documents whose last or first bytes are the ones that the kernels read a
// word or a block at a time (digits, literals, keys), as short as a
// byte-order mark's first two bytes and as long as a wide block or two,
// read from copies that touch an inaccessible page at either end.
TEST(KernelEdges, DocumentsTouchingAnInaccessiblePage)
{
    struct Case {
        std::string document;
        ReadCode code;
        std::size_t offset;
        testing::Changes changes;
    };
    std::vector<Case> cases = {
        {"\xEF\xBB", ReadCode::syntax, 0, {}},
        {"\xEF", ReadCode::syntax, 0, {}},
        {"\xEF\xBB\xBF", ReadCode::syntax, 0, {}},
        {"{}", ReadCode::ok, 0, {}},
        {"nu", ReadCode::syntax, 2, {}},
        {"tru", ReadCode::syntax, 3, {}},
        {"null", ReadCode::ok, 0, {}},
        {"false", ReadCode::topLevel, 0, {}},
        {R"({"a":12})", ReadCode::ok, 0, {}},
        {R"({"a":"b")", ReadCode::syntax, 8, {}},
        {R"([1,2,34])", ReadCode::topLevel, 0, {}},
        {R"({"n":nul)", ReadCode::syntax, 8, {}},
        {R"({"logLevel":"x"})", ReadCode::ok, 0, {{Setting::LogLevel, "x"}}},
    };
    // Numbers that end the document, up to past the widest block.
    for (std::size_t digits = 1; digits <= 70; ++digits) {
        const std::string run(digits, '7');
        for (const std::string& number : {run, "-" + run, "1." + run, "1e" + run, "2E-" + run}) {
            cases.push_back({number, ReadCode::topLevel, 0, {}});
            cases.push_back({R"({"n":)" + number, ReadCode::syntax, 5 + number.size(), {}});
            cases.push_back({R"({"n":[)" + number, ReadCode::syntax, 6 + number.size(), {}});
        }
    }
    // Each setting's key first in the document, and last but for its value.
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = Setting(i);
        const std::string key(settingKey(setting));
        const std::string value = isBoolean(setting) ? "true" : R"("v")";
        const testing::Changes changes = {{setting, isBoolean(setting) ? "true" : "v"}};
        cases.push_back({"{\"" + key + "\":" + value + "}", ReadCode::ok, 0, changes});
        cases.push_back({"{\"" + key + "\":" + value, ReadCode::syntax, key.size() + 4 + value.size(), {}});
        cases.push_back({R"({"n":0,")" + key + "\":" + value + "}", ReadCode::ok, 0, changes});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::printable(c.document));
        Config config;
        testing::fillSentinels(config, false);
        const ReadResult result = decodeConfigWith(ScanKernel::scalar, c.document, config);
        expectResult(result, c.code, c.offset);
        testing::expectRecord(config, c.changes, false);
        testing::expectSameAgainstGuardPages(c.document, result, config, false);
    }
}

}  // namespace
}  // namespace kestrum
