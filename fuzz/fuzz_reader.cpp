// Fuzzes the configuration reader: any bytes as a document, decoded into a
// record that already holds values, with the reader's promises checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "kestrum/json_reader.hpp"
#include "utf8.hpp"

namespace {

using namespace kestrum;
using fuzz::fill;
using fuzz::require;
using fuzz::sameSettings;

bool validUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const std::size_t n = utf8SequenceLength(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

// Writes the record's settings as a JSON object.
std::string encode(const Config& config)
{
    std::string out = "{";
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = Setting(i);
        if (i != 0) out += ',';
        out += '"';
        out += settingKey(setting);
        out += "\":";
        if (isBoolean(setting)) {
            out += config.WebserverSecure ? "true" : "false";
            continue;
        }
        out += '"';
        for (const char c : textSetting(config, setting)) {
            const auto b = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (b < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[b >> 4];
                out += hex[b & 15];
            } else {
                out += c;
            }
        }
        out += '"';
    }
    return out + "}";
}

// Counts member reports, to check that observing changes nothing.
class Counter final : public Observer {
public:
    std::size_t members = 0;
    void member(const MemberEvent&) override { ++members; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    Config before;
    fill(before, "previous \xC3\xA9 ");

    Config first;
    fill(first, "previous \xC3\xA9 ");
    const ReadResult r1 = decodeConfig(document, first);
    require(r1.code != ReadCode::io);
    require(r1.offset <= size);
    if (r1.code == ReadCode::syntax || r1.code == ReadCode::topLevel) require(sameSettings(first, before));
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = Setting(i);
        if (!isBoolean(setting)) require(validUtf8(textSetting(first, setting)));
    }

    // The same bytes decode the same way, observed or not.
    Config second;
    fill(second, "previous \xC3\xA9 ");
    Counter counter;
    const ReadResult r2 = decodeConfig(document, second, &counter);
    require(r2.code == r1.code && r2.offset == r1.offset && r2.message == r1.message);
    require(sameSettings(first, second));
    if (r1.code == ReadCode::syntax || r1.code == ReadCode::topLevel) require(counter.members == 0);

    // The settings written back out read back the same.
    Config third;
    const ReadResult r3 = decodeConfig(encode(first), third);
    require(r3.ok());
    require(sameSettings(first, third));
    return 0;
}
