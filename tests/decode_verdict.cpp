// Tells, for each file named on the command line, what kestrum's reader makes
// of it, so that scripts can compare other tools with the reader itself.
//   decode_verdict FILE...   prints "CODE FILE" per file (CODE: ok, io, syntax,
//                            topLevel or wrongType)
//   decode_verdict --settings
//                            prints "KEY boolean" or "KEY text" per setting
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "file.hpp"
#include "kestrum/config.hpp"
#include "kestrum/json_reader.hpp"

namespace {

using namespace kestrum;

std::string_view codeName(ReadCode code)
{
    switch (code) {
    case ReadCode::ok: return "ok";
    case ReadCode::io: return "io";
    case ReadCode::syntax: return "syntax";
    case ReadCode::topLevel: return "topLevel";
    case ReadCode::wrongType: return "wrongType";
    }
    return "unknown";
}

void printLine(std::string_view first, std::string_view second)
{
    const std::string line = std::string(first) + " " + std::string(second) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--settings") {
        for (std::size_t i = 0; i < kSettingCount; ++i) {
            const auto setting = static_cast<Setting>(i);
            printLine(settingKey(setting), isBoolean(setting) ? "boolean" : "text");
        }
        return 0;
    }
    for (const std::string_view path : args) {
        std::string bytes;
        ReadResult result = readWholeFile(path, bytes);
        if (result.ok()) {
            Config config;
            result = decodeConfig(bytes, config);
        }
        printLine(codeName(result.code), path);
    }
    return 0;
}
