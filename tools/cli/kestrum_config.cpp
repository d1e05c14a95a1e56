// kestrum-config: shows which configuration kestrum loads, why the other
// candidates fail, and where each setting came from; checks files as a
// linter does.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fix/fix_command.hpp"
#include "formats/format.hpp"
#include "lsp/lsp_command.hpp"
#include "kestrum/path.hpp"
#include "kestrum/search.hpp"
#include "check/render.hpp"
#include "check/report.hpp"

namespace {

using namespace kestrum;

constexpr std::string_view kUsage =
    "usage: kestrum-config check [--format FORMAT|--json] [-q|--quiet] [--] FILE...\n"
    "       kestrum-config fix [--diff | --write [--exit-non-zero-on-fix]] [--unsafe] [--format text|json|--json]\n"
    "                          [-q|--quiet] [--] FILE...\n"
    "       kestrum-config show [--format text|json|--json] [-q|--quiet] [--program PATH]\n"
    "       kestrum-config lsp\n"
    "       kestrum-config --help | -h | --version\n"
    "\n"
    "  check    decode each FILE as kestrum would decode one candidate, in the\n"
    "           order given; '-' reads standard input\n"
    "  fix      mend the mistakes that check names in each FILE, all at once,\n"
    "           and print the result (one FILE); a result that does not load\n"
    "           is never printed or written\n"
    "  --diff   fix: print a unified diff instead; exit 1 when it shows a change\n"
    "  --write  fix: write each FILE in place\n"
    "  --exit-non-zero-on-fix\n"
    "           fix --write: exit 1 when a FILE was changed\n"
    "  --unsafe fix: also make the fixes that change what loads\n"
    "  show     run kestrum's search and show what loads, what fails and why,\n"
    "           and where each setting came from\n"
    "  --format FORMAT\n"
    "           text (the default); json: one object, on one line, per FILE or\n"
    "           search; for check also one document for all the FILEs: github\n"
    "           (workflow commands), gitlab (Code Quality), sarif (SARIF 2.1.0),\n"
    "           junit (JUnit XML)\n"
    "  --json   the same as --format json\n"
    "  -q, --quiet\n"
    "           print only what does not load (with --json: only its objects)\n"
    "  lsp      run as a language server (LSP 3.17) on standard input and\n"
    "           output, for editors\n"
    "  --program PATH\n"
    "           search as the kestrum at PATH would (default: the kestrum\n"
    "           beside this tool)\n"
    "  --       end the options; every argument after it is a FILE\n"
    "\n"
    "Exit status: 0 when the configuration loads (check: every FILE; fix: every\n"
    "FILE afterwards, nothing to change), 1 when it does not (check, show) or\n"
    "when fix --diff shows a change (or fix --write --exit-non-zero-on-fix made\n"
    "one), 2 when fix cannot mend, read or write a FILE, and on a usage error.\n";

void write(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}

// Names a usage or run-time error in one line and points at the help.
int usageError(const std::string& message)
{
    write(stderr, "kestrum-config: " + message + "\nTry 'kestrum-config --help'.\n");
    return 2;
}

// Resolves symbolic links in `path`, as the program's own executable path is.
std::optional<std::string> resolve(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool isFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The kestrum installed beside this tool.
std::string defaultProgram()
{
    SystemFacts facts;
    const std::string self = facts.executablePath().value_or("kestrum-config");
    const std::string beside = joinPath({directoryOf(self), "kestrum"});
    return resolve(beside).value_or(beside);
}

bool colourWanted()
{
    const char* noColour = std::getenv("NO_COLOR");
    return ::isatty(STDOUT_FILENO) == 1 && (noColour == nullptr || noColour[0] == '\0');
}

// Returns the formats that `command` writes, as a list for a usage error.
std::string formatChoices(std::string_view command)
{
    std::string list;
    for (const std::string_view name : tool::kFormatNames) {
        const tool::Format format = *tool::formatNamed(name);
        if (command == "show" && tool::isDocumentFormat(format)) continue;
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

// What the command line asks for.
struct Request {
    tool::Format format = tool::Format::text;
    bool quiet = false;
    std::optional<std::string> program;
    std::vector<std::string> operands;
};

// Renders one report as the request asks.
std::string render(const tool::Report& report, const Request& request)
{
    if (request.quiet && report.loaded) return {};
    if (request.format == tool::Format::json) return tool::renderJson(report);
    return request.quiet ? tool::renderQuiet(report, colourWanted()) : tool::renderText(report, colourWanted());
}

int check(const Request& request)
{
    if (request.operands.empty()) return usageError("missing FILE: check needs at least one");
    std::size_t failed = 0;
    const bool text = request.format == tool::Format::text;
    // A document format writes all the files' reports at the end, as one document.
    const bool document = tool::isDocumentFormat(request.format);
    std::vector<tool::Report> reports;
    for (std::size_t i = 0; i < request.operands.size(); ++i) {
        const std::string& file = request.operands[i];
        tool::Report report = file == "-" ? tool::checkStandardInput() : tool::checkFile(file);
        if (!report.loaded) ++failed;
        if (document) {
            if (!request.quiet || !report.loaded) reports.push_back(std::move(report));
            continue;
        }
        // Full text reports stand apart; lines of JSON and quiet problems follow on.
        if (i != 0 && text && !request.quiet) write(stdout, "\n");
        write(stdout, render(report, request));
        std::fflush(stdout);
    }
    if (document) write(stdout, tool::renderDocument(request.format, reports));
    if (request.operands.size() > 1 && text && !request.quiet) {
        const std::string count = std::to_string(request.operands.size());
        write(stdout, failed == 0 ? "\nAll " + count + " files load.\n"
                                  : "\n" + std::to_string(failed) + " of " + count + " files do not load.\n");
    }
    return failed == 0 ? 0 : 1;
}

int show(const Request& request)
{
    if (!request.operands.empty()) {
        return usageError("unexpected argument '" + request.operands[0] + "': show takes no FILE");
    }
    std::string executable;
    if (request.program) {
        const auto resolved = resolve(*request.program);
        if (!resolved || !isFile(*resolved)) return usageError("no program at --program " + *request.program);
        executable = *resolved;
    } else {
        executable = defaultProgram();
    }
    const tool::Report report = tool::showSearch(executable);
    write(stdout, render(report, request));
    return report.loaded ? 0 : 1;
}

int run(const std::vector<std::string_view>& args)
{
    if (args.empty()) return usageError("missing command: check, fix or show");
    if (args[0] == "--help" || args[0] == "-h") {
        write(stdout, kUsage);
        return 0;
    }
    if (args[0] == "--version") {
        write(stdout, "kestrum-config " KESTRUM_VERSION "\n");
        return 0;
    }
    const std::string_view command = args[0];
    if (command == "fix") return tool::runFix(std::span(args).subspan(1));
    if (command == "lsp") return tool::runLsp(std::span(args).subspan(1));
    if (command != "check" && command != "show") {
        return usageError("unknown command '" + std::string(command) + "'");
    }

    Request request;
    bool optionsDone = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // '-' is standard input, before '--' and after it.
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            request.operands.emplace_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--json") {
            request.format = tool::Format::json;
        } else if (arg == "--format" || arg.starts_with("--format=")) {
            std::string_view name;
            if (arg == "--format") {
                if (++i == args.size()) return usageError("missing FORMAT after --format");
                name = args[i];
            } else {
                name = arg.substr(std::string_view("--format=").size());
            }
            const std::optional<tool::Format> format = tool::formatNamed(name);
            if (!format || (command == "show" && tool::isDocumentFormat(*format))) {
                return usageError("unknown format '" + std::string(name) + "' for " + std::string(command) +
                                  ": choose one of " + formatChoices(command));
            }
            request.format = *format;
        } else if (arg == "-q" || arg == "--quiet") {
            request.quiet = true;
        } else if (command == "show" && (arg == "--program" || arg.starts_with("--program="))) {
            if (arg == "--program") {
                if (++i == args.size()) return usageError("missing PATH after --program");
                request.program = std::string(args[i]);
            } else {
                request.program = std::string(arg.substr(std::string_view("--program=").size()));
            }
        } else {
            return usageError("unknown option '" + std::string(arg) + "' for " + std::string(command));
        }
    }
    return command == "check" ? check(request) : show(request);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    return run(args);
}
