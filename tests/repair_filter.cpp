// Runs the repair engine on standard input, for scripts that hold its output
// against other readers:
//   repair_filter [--unsafe]          writes the repaired document
//   repair_filter [--unsafe] --fixes  writes one line per fix: KIND LINE:COLUMN BEFORE => AFTER
//                                     (as JSON strings), applied first, then "available" ones
// The exit status is 0 when the repaired document loads with kestrum's reader
// (or has only values of the wrong type), 1 when it does not.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "kestrum/json_reader.hpp"
#include "check/render.hpp"
#include "diagnostics/repair.hpp"

namespace {

std::string fixLine(const kestrum::tool::Fix& fix, std::string_view state)
{
    std::string line = std::string(state) + " " + std::string(fix.kind) + " " + std::to_string(fix.line) + ":" +
                       std::to_string(fix.column) + " ";
    kestrum::tool::appendQuoted(line, fix.before);
    line += " => ";
    kestrum::tool::appendQuoted(line, fix.after);
    return line + "\n";
}

}  // namespace

int main(int argc, char** argv)
{
    bool unsafe = false;
    bool fixes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--unsafe") {
            unsafe = true;
        } else if (arg == "--fixes") {
            fixes = true;
        } else {
            std::fputs("usage: repair_filter [--unsafe] [--fixes] < FILE\n", stderr);
            return 2;
        }
    }
    std::string input;
    char buffer[65536];
    for (ssize_t n; (n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) input.append(buffer, std::size_t(n));
    const kestrum::tool::Repair repair = kestrum::tool::repairDocument(input, unsafe);
    std::string out;
    if (fixes) {
        for (const auto& fix : repair.applied) out += fixLine(fix, "applied");
        for (const auto& fix : repair.available) out += fixLine(fix, "available");
    } else {
        out = repair.document;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    kestrum::Config config;
    const kestrum::ReadResult result = kestrum::decodeConfig(repair.document, config);
    return result.code == kestrum::ReadCode::ok || result.code == kestrum::ReadCode::wrongType ? 0 : 1;
}
