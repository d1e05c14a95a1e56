// Decoding into a record that already holds texts, as the program does with
// each candidate file: the texts come out as a fresh record's would, and a
// text that fits keeps the field's buffer. And every kernel agrees with the
// scalar one around the size at which the AVX-512 kernel takes documents
// itself rather than handing them to the AVX2 one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrum/json_reader.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

struct TextCase {
    const char* name;
    std::string raw;      // the string as the document writes it, between its quotes
    std::string decoded;  // what the setting must hold
    bool keepsBuffer;     // whether the field's buffer must stay the same
};

TEST(ReusedRecord, TextsComeOutAsInAFreshRecordAndKeepTheirBuffer)
{
    const std::string longEscaped = [] {
        std::string text;
        for (int i = 0; i < 120; ++i) text += "\\u00e9";
        return text;
    }();
    const std::string longDecoded = [] {
        std::string text;
        for (int i = 0; i < 120; ++i) text += "\xC3\xA9";
        return text;
    }();
    // Texts with escapes up to this many raw bytes are decoded on the stack
    // and assigned, so they keep the buffer; a byte that is not UTF-8 grows
    // threefold, so the longest fills the stack's 768 bytes.
    constexpr std::size_t kLongestDecodedInPlace = 256;
    const std::string malformed(kLongestDecodedInPlace, '\xFF');
    std::string replaced;
    for (std::size_t i = 0; i < kLongestDecodedInPlace; ++i) replaced += "\xEF\xBF\xBD";
    const std::string longPlain(1999, 'p');
    const std::string escapedAtEachEnd = R"(\\)" + std::string(kLongestDecodedInPlace - 4, 'e') + R"(\\)";
    const std::vector<TextCase> cases = {
        {"plain", "/var/log/service.log", "/var/log/service.log", true},
        {"long plain text that fits", longPlain, longPlain, true},
        {"plain text as long as the buffer", std::string(2000, 'p'), std::string(2000, 'p'), true},
        {"plain text longer than the buffer", std::string(5000, 'p'), std::string(5000, 'p'), false},
        {"malformed bytes filling the stack", malformed, replaced, true},
        {"one malformed byte past the stack", malformed + "\xFF", replaced + "\xEF\xBF\xBD", false},
        {"malformed bytes far past the stack", malformed + malformed, replaced + replaced, false},
        {"escapes at each end, as long as the stack takes", escapedAtEachEnd,
         "\\" + std::string(kLongestDecodedInPlace - 4, 'e') + "\\", true},
        {"escapes", "tab\\there \\\"quoted\\\" \\u00e9", "tab\there \"quoted\" \xC3\xA9", true},
        {"surrogate pair", "\\uD83D\\uDE00!", "\xF0\x9F\x98\x80!", true},
        {"malformed bytes grow threefold", "\xFF\xFE\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", true},
        {"empty", "", "", true},
        {"long escaped text", longEscaped, longDecoded, false},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string document = "{\"logLevel\": \"" + c.raw + "\", \"certificatePath\": \"" + c.raw + "\"}";

        Config fresh;
        ASSERT_TRUE(decodeConfig(document, fresh).ok());
        EXPECT_TRUE(fresh.LogLevel == c.decoded) << testing::printable(fresh.LogLevel.substr(0, 80));

        Config reused;
        reused.LogLevel.assign(2000, 'x');
        reused.CertificatePath = "short";
        const char* const buffer = reused.LogLevel.data();
        const std::size_t capacity = reused.LogLevel.capacity();
        ASSERT_TRUE(decodeConfig(document, reused).ok());
        EXPECT_TRUE(reused.LogLevel == c.decoded) << reused.LogLevel.size() << " bytes";
        EXPECT_TRUE(reused.CertificatePath == c.decoded) << reused.CertificatePath.size() << " bytes";
        if (c.keepsBuffer) {
            EXPECT_EQ(reused.LogLevel.data(), buffer);
            EXPECT_EQ(reused.LogLevel.capacity(), capacity);
        }
        // Decoding the same document again changes nothing.
        ASSERT_TRUE(decodeConfig(document, reused).ok());
        EXPECT_TRUE(reused.LogLevel == c.decoded) << reused.LogLevel.size() << " bytes";
    }
}

// Returns a document of exactly `size` bytes: the settings' members, then
// indented members of several kinds, one of them unfinished when `broken`.
std::string documentOfSize(std::size_t size, bool broken)
{
    std::string document = "{\n  \"logLevel\": \"info\",\n  \"webserverSecure\": true";
    for (int i = 0; document.size() + 80 < size; ++i) {
        document += ",\n    \"k" + std::to_string(i) + "\": ";
        document += i % 3 == 0 ? "[1.5, -2e3, null]" : i % 3 == 1 ? "\"a \\\"text\\\" \\u00e9\"" : "{\"x\": false}";
    }
    document += ",\n  \"logFilePath\": \"";
    const std::size_t tail = broken ? 2 : 3;  // `"}` or `"` then a byte short of `}`
    document.append(size - document.size() - tail, 'p');
    document += broken ? "\"," : "\"\n}";
    return document.substr(0, size);
}

TEST(ReusedRecord, KernelsAgreeAroundTheWideKernelsSize)
{
    for (const std::size_t size : {16383, 16384, 16385}) {
        for (const bool broken : {false, true}) {
            const std::string document = documentOfSize(size, broken);
            ASSERT_EQ(document.size(), size);
            SCOPED_TRACE(std::to_string(size) + (broken ? " bytes, broken" : " bytes"));
            Config config;
            EXPECT_EQ(decodeConfigWith(ScanKernel::scalar, document, config).ok(), !broken);
            testing::expectKernelsAgree(document);
        }
    }
}

}  // namespace
}  // namespace kestrum
