// kestrum-config: shows which configuration kestrum loads, why the other
// candidates fail, and where each setting came from; checks and mends files
// as a linter does, and explains its rules.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/render.hpp"
#include "check/report.hpp"
#include "cli/explain.hpp"
#include "cli/help.hpp"
#include "cli/operands.hpp"
#include "cli/options.hpp"
#include "edit/edit_commands.hpp"
#include "fix/fix_command.hpp"
#include "formats/format.hpp"
#include "lsp/lsp_command.hpp"
#include "kestrum/path.hpp"
#include "kestrum/search.hpp"

namespace {

using namespace kestrum;
using namespace kestrum::tool;

// Resolves symbolic links in `path`, as the program's own executable path is.
std::optional<std::string> resolve(const std::string& path)
{
    // With a null buffer realpath allocates its result with malloc, so the text is copied before
    // the block is freed. It fails, and nullopt comes back, when some part of the path does not
    // exist.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool isFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file counts as a file, while a
    // directory, a device or a missing path does not.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The kestrum installed beside this tool.
std::string defaultProgram()
{
    SystemFacts facts;
    const std::string self = facts.executablePath().value_or("kestrum-config");
    const std::string beside = joinPath({directoryOf(self), "kestrum"});
    // When the path beside this tool cannot be resolved, it is returned unresolved, so the caller
    // gets a name to report on even if no program is there.
    return resolve(beside).value_or(beside);
}

// Returns whether quiet output leaves `report` out: it loads and warns of nothing.
bool silent(const Report& report)
{
    return report.loaded && warningCount(report) == 0;
}

// Renders one report of check or show in a per-file format, as the request asks.
std::string render(const Report& report, const Request& request, bool colour)
{
    // Tested before the format, so that under --quiet a silent report gives an empty string
    // whichever format was asked for, JSON included.
    if (request.quiet && silent(report)) return {};
    if (request.format == Format::json) return renderJson(report);
    // A quiet report without `search` falls to concise lines too, so renderQuiet below is reached
    // only by reports that have it.
    if (request.format == Format::concise || (request.quiet && !report.search)) return renderConcise(report, colour);
    return request.quiet ? renderQuiet(report, colour) : renderText(report, colour);
}

// Returns 0 when all operands load within the warning limit, 1 when one does not load or the limit
// is passed, and 2 when no FILE is given. Failures and warnings are counted before --quiet leaves
// anything out, so quiet changes the output and not the status.
int check(const Request& request)
{
    if (request.operands.empty()) return usageError("missing FILE: check needs at least one");
    const bool colour = colourOn(request.colour, STDOUT_FILENO);
    std::size_t failed = 0;
    std::size_t warnings = 0;
    const bool text = request.format == Format::text && !request.quiet;
    // A document format writes all the files' reports at the end, as one document.
    const bool document = isDocumentFormat(request.format);
    std::vector<Report> reports;
    for (std::size_t i = 0; i < request.operands.size(); ++i) {
        const std::string& operand = request.operands[i];
        Report report = operand == "-" ? checkStandardInput(request.stdinName.value_or(std::string(kStandardInputName)))
                                       : checkFile(operandFile(operand));
        if (!report.loaded) ++failed;
        warnings += warningCount(report);
        if (document) {
            // If quiet leaves out every report, renderDocument is still called after the loop,
            // with an empty list.
            if (!request.quiet || !silent(report)) reports.push_back(std::move(report));
            continue;
        }
        // Full text reports stand apart; lines of JSON and concise lines follow on.
        if (i != 0 && text) writeTo(stdout, "\n");
        writeTo(stdout, render(report, request, colour));
    }
    if (document) writeTo(stdout, renderDocument(request.format, reports));
    // The limit applies to the sum over all operands, and reaching it exactly is allowed. With
    // --max-warnings 3, two files of 2 warnings each make 4, so the status is 1 though both load.
    // A limit of 0 fails on the first warning; no limit at all leaves the optional empty.
    const bool tooManyWarnings = request.maxWarnings && warnings > *request.maxWarnings;
    if (request.operands.size() > 1 && text) {
        const std::string count = std::to_string(request.operands.size());
        writeTo(stdout, failed == 0 ? "\nAll " + count + " files load.\n"
                                    : "\n" + std::to_string(failed) + " of " + count + " files do not load.\n");
    }
    if (tooManyWarnings) {
        // The other formats are for programs, and say only what they say.
        const std::string why = std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") + ", more than --max-warnings " +
                                std::to_string(*request.maxWarnings) + " allows.\n";
        // Outside full text the reason goes to standard error, so that a program reading standard
        // output meets nothing but the format it asked for.
        writeTo(text ? stdout : stderr, text ? "\n" + why : "kestrum-config: " + why);
    }
    return failed == 0 && !tooManyWarnings ? 0 : 1;
}

int show(const Request& request)
{
    if (!request.operands.empty()) {
        return usageError("unexpected argument '" + request.operands[0] + "': show takes no FILE");
    }
    std::string executable;
    // A program named by the user must resolve to a regular file, or it is a usage error. The
    // default program is not tested this way, so the search is still shown when kestrum is not
    // installed beside the tool.
    if (request.program) {
        const auto resolved = resolve(*request.program);
        if (!resolved || !isFile(*resolved)) return usageError("no program at --program " + *request.program);
        executable = *resolved;
    } else {
        executable = defaultProgram();
    }
    const Report report = showSearch(executable);
    writeTo(stdout, render(report, request, colourOn(request.colour, STDOUT_FILENO)));
    return report.loaded ? 0 : 1;
}

int explain(std::span<const std::string_view> args)
{
    if (args.size() > 1) return usageError("explain takes one RULE, not " + std::to_string(args.size()));
    if (args.empty()) {
        writeTo(stdout, ruleList());
        return 0;
    }
    // An empty explanation is how an unknown rule is recognised.
    const std::string text = explanationOf(args[0]);
    if (text.empty()) return usageError("unknown rule '" + std::string(args[0]) + "': choose one of " + ruleIds());
    writeTo(stdout, text);
    return 0;
}

int help(std::span<const std::string_view> args)
{
    if (args.size() > 1) return usageError("help takes one COMMAND, not " + std::to_string(args.size()));
    if (args.empty()) {
        writeTo(stdout, overviewHelp());
        return 0;
    }
    const std::optional<std::string_view> text = commandHelp(args[0]);
    if (!text) return usageError("unknown command '" + std::string(args[0]) + "': choose one of check, fix, set, unset, get, format, show, lsp, explain, help");
    writeTo(stdout, *text);
    return 0;
}

int run(std::span<const std::string_view> args)
{
    if (args.empty()) return usageError("missing command: check, fix, set, unset, get, format, show, lsp, explain or help");
    const std::string_view command = args[0];
    const std::span<const std::string_view> rest = args.subspan(1);
    if (command == "--help" || command == "-h") {
        writeTo(stdout, overviewHelp());
        return 0;
    }
    if (command == "--version") {
        writeTo(stdout, "kestrum-config " KESTRUM_VERSION "\n");
        return 0;
    }
    const std::optional<std::string_view> commandText = commandHelp(command);
    if (!commandText) return usageError("unknown command '" + std::string(command) + "'");
    if (asksForHelp(rest)) {
        writeTo(stdout, *commandText);
        return 0;
    }
    if (command == "help") return help(rest);
    if (command == "fix") return runFix(rest);
    if (command == "set") return runSet(rest);
    if (command == "unset") return runUnset(rest);
    if (command == "get") return runGet(rest);
    if (command == "format") return runFormat(rest);
    if (command == "lsp") return runLsp(rest);
    if (command == "explain") return explain(rest);

    Request request;
    if (const std::optional<std::string> error = parseRequest(command, rest, request)) return usageError(*error);
    return command == "check" ? check(request) : show(request);
}

}  // namespace

int main(int argc, char** argv)
{
    // The views point into argv, which lasts as long as the program, so no argument is copied
    // here.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return run(args);
}
