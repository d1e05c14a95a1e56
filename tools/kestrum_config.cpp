// kestrum-config: shows which configuration kestrum loads, why the other
// candidates fail, and where each setting came from.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/path.hpp"
#include "kestrum/search.hpp"
#include "render.hpp"
#include "report.hpp"

namespace {

using namespace kestrum;

// Turns the command line into one of two commands, builds a report and prints it as JSON or text.
// `run` parses every argument before it starts any work, so a misspelt option ends in a usage
// error with nothing on standard output. Both commands fill the same `tool::Report`, which is why
// rendering and the exit status are shared at the end. For `show`, the program's path is settled
// first, because the search is made from that executable's point of view.
constexpr std::string_view kUsage =
    "usage: kestrum-config check [--json] FILE\n"
    "       kestrum-config show [--json] [--program PATH]\n"
    "       kestrum-config --help | --version\n"
    "\n"
    "  check    decode FILE as kestrum would decode one candidate\n"
    "  show     run kestrum's search and show what loads, what fails and why,\n"
    "           and where each setting came from\n"
    "  --json   one JSON object on standard output instead of text\n"
    "  --program PATH\n"
    "           search as the kestrum at PATH would (default: the kestrum\n"
    "           beside this tool)\n"
    "\n"
    "Exit status: 0 when the configuration loads, 1 when it does not, 2 on a\n"
    "usage error.\n";

// Writes by length, since a string_view need not end in a null byte.
void write(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}

// Returns the exit status so that callers can write `return usageError(...)`. Everything goes to
// standard error, which keeps standard output free for the report, above all with --json.
int usageError(const std::string& message)
{
    write(stderr, "kestrum-config: " + message + "\n");
    write(stderr, kUsage);
    return 2;
}

// Resolves symbolic links in `path`, as the program's own executable path is.
std::optional<std::string> resolve(const std::string& path)
{
    // With a null buffer realpath allocates the result, which must be freed here once it is
    // copied. It gives null when the path does not exist or cannot be followed.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The kestrum installed beside this tool.
std::string defaultProgram()
{
    SystemFacts facts;
    const std::string self = facts.executablePath().value_or("kestrum-config");
    const std::string beside = joinPath({directoryOf(self), "kestrum"});
    // When no kestrum is there, the unresolved path is kept and the search still runs; a PATH
    // given by the user is instead refused in `run`.
    return resolve(beside).value_or(beside);
}

bool colourWanted()
{
    const char* noColour = std::getenv("NO_COLOR");
    // NO_COLOR=1 turns colour off, while an unset or empty NO_COLOR leaves it on. Output to a pipe
    // or a file gets no colour either way.
    return ::isatty(STDOUT_FILENO) == 1 && (noColour == nullptr || noColour[0] == '\0');
}

int run(const std::vector<std::string_view>& args)
{
    if (args.empty()) return usageError("missing command");
    // Help and version are recognised only as the first argument: `show --help` reaches the option
    // loop and is an unknown option.
    if (args[0] == "--help" || args[0] == "-h") {
        write(stdout, kUsage);
        return 0;
    }
    if (args[0] == "--version") {
        write(stdout, "kestrum-config " KESTRUM_VERSION "\n");
        return 0;
    }
    const std::string_view command = args[0];
    if (command != "check" && command != "show") return usageError("unknown command '" + std::string(command) + "'");

    bool json = false;
    bool optionsDone = false;
    std::optional<std::string> program;
    std::vector<std::string> operands;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // The emptiness test must come before `arg[0]`. An empty argument, a lone "-" and whatever
        // follows "--" count as operands.
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            operands.emplace_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--json") {
            json = true;
        } else if (command == "show" && (arg == "--program" || arg.starts_with("--program="))) {
            if (arg == "--program") {
                // Takes the next argument whatever it looks like: `--program --json` searches for
                // a program named "--json". When the option is repeated, the last one wins.
                if (++i == args.size()) return usageError("--program needs a PATH");
                program = std::string(args[i]);
            } else {
                // "--program=" gives an empty path, which `resolve` later rejects.
                program = std::string(arg.substr(std::string_view("--program=").size()));
            }
        } else {
            return usageError("unknown option '" + std::string(arg) + "'");
        }
    }

    tool::Report report;
    if (command == "check") {
        if (operands.empty()) return usageError("check needs a FILE");
        if (operands.size() > 1) return usageError("check takes one FILE");
        report = tool::checkFile(operands[0]);
    } else {
        if (!operands.empty()) return usageError("show takes no operands");
        std::string executable;
        if (program) {
            const auto resolved = resolve(*program);
            if (!resolved) return usageError("cannot find the program '" + *program + "'");
            executable = *resolved;
        } else {
            executable = defaultProgram();
        }
        report = tool::showSearch(executable);
    }
    write(stdout, json ? tool::renderJson(report) : tool::renderText(report, colourWanted()));
    return report.loaded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Skips the program's name. The views point into argv, which lasts as long as the process.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    return run(args);
}
