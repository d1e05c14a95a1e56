// Runs kestrum-config fix: reads each FILE, repairs it, checks the result
// with the program's own reader and only then prints, diffs or writes it.
#include "fix/fix_command.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/colour.hpp"
#include "cli/operands.hpp"
#include "cli/options.hpp"
#include "fix/fix_input.hpp"
#include "fix/fix_report.hpp"
#include "formats/format.hpp"
#include "check/report.hpp"
#include "diagnostics/fix_plan.hpp"
#include "fix/safe_write.hpp"
#include "fix/unified_diff.hpp"

namespace kestrum::tool {
namespace {

enum class Mode { print, diff, write };

// What the command line asks of fix.
struct FixRequest {
    Mode mode = Mode::print;
    bool unsafe = false;
    bool json = false;
    bool quiet = false;
    ColourChoice colour = ColourChoice::automatic;
    std::optional<std::string> stdinName;
    bool exitNonZeroOnFix = false;  // --write: exit 1 when a FILE was changed
    std::vector<std::string> files;
};

void write(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Reads the command line into `request`; returns the usage error, if any.
std::optional<std::string> parse(std::span<const std::string_view> args, FixRequest& request)
{
    bool optionsDone = false;
    bool diff = false;
    bool write = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        std::string_view value;
        // '-' is standard input, before '--' and after it.
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            request.files.push_back(operandFile(std::string(arg)));
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--diff") {
            diff = true;
        } else if (arg == "--write") {
            write = true;
        } else if (arg == "--unsafe") {
            request.unsafe = true;
        } else if (arg == "--json") {
            request.json = true;
        } else if (arg == "--format" || arg.starts_with("--format=")) {
            // fix prints the mended document or a diff, so of the formats only
            // text and JSON fit; check writes the others, with the fixes.
            if (arg == "--format" && i + 1 == args.size()) return "missing FORMAT after --format";
            const std::string_view name =
                arg == "--format" ? args[++i] : arg.substr(std::string_view("--format=").size());
            const std::optional<Format> format = formatNamed(name);
            if (!format || isDocumentFormat(*format)) {
                return "unknown format '" + std::string(name) + "' for fix: choose one of text, json" +
                       (format ? " (check --format " + std::string(name) + " reports what fix would mend)" : "");
            }
            request.json = *format == Format::json;
        } else if (arg == "--exit-non-zero-on-fix") {
            request.exitNonZeroOnFix = true;
        } else if (arg == "-q" || arg == "--quiet") {
            request.quiet = true;
        } else if (std::optional<std::string> error; colourOption(arg, request.colour, error)) {
            if (error) return error;
        } else if (const OptionMatch named = valueOption(args, i, "--stdin-filename", value);
                   named != OptionMatch::other) {
            if (named == OptionMatch::missing) return "missing NAME after --stdin-filename";
            if (value.empty()) return "--stdin-filename takes a NAME, not ''";
            request.stdinName = std::string(value);
        } else {
            return "unknown option '" + std::string(arg) + "' for fix";
        }
    }
    if (diff && write) return "--diff and --write do not go together";
    if (diff && request.json) return "--diff and --json do not go together: both print on standard output";
    request.mode = diff ? Mode::diff : write ? Mode::write : Mode::print;
    if (request.exitNonZeroOnFix && request.mode != Mode::write) return "--exit-non-zero-on-fix goes with --write";
    if (request.files.empty()) return "missing FILE: fix needs at least one";
    if (request.mode == Mode::print && !request.json && request.files.size() > 1) {
        return "fix prints one repaired FILE; for several, give --diff or --write";
    }
    if (request.mode == Mode::write) {
        for (const std::string& file : request.files) {
            if (file == "-") return "--write cannot rewrite standard input: give a FILE, or leave out --write";
        }
    }
    return std::nullopt;
}

std::vector<Edit> editsOf(const std::vector<Fix>& fixes)
{
    std::vector<Edit> edits;
    edits.reserve(fixes.size());
    for (const Fix& fix : fixes) edits.push_back({fix.offset, fix.length, fix.after});
    return edits;
}


// Mends one FILE as `request` asks; prints what it produces on standard output.
FixOutcome fixOne(const std::string& file, const FixRequest& request)
{
    FixInput input = readFixInput(file);
    if (file == "-" && request.stdinName) input.name = *request.stdinName;
    FixOutcome outcome;
    outcome.name = input.name;
    if (!input.error.empty()) {
        outcome.error = "cannot fix: " + input.error;
        return outcome;
    }
    const std::string& original = input.bytes;
    // One diagnosis of the FILE as it is names its faults and plans the
    // edits that mend them, each with the fault it mends.
    kestrum::Diagnosis diagnosis;
    kestrum::FixPlan plan;
    std::optional<Report> before = checkDocumentForFix(outcome.name, original, request.unsafe, diagnosis, plan);
    outcome.fixes = std::move(plan.fixes);
    outcome.available = std::move(plan.available);
    outcome.refusal = plan.refusal;
    placeAtFaults(outcome, original, diagnosis.diagnostics, plan.fixFindings, plan.availableFindings);
    const std::vector<Edit> edits = editsOf(outcome.fixes);
    const std::string repaired = applyEdits(original, edits);
    if (!outcome.fixes.empty() && repaired != plan.document) {
        outcome.error = "cannot fix: the repair gave a document that its own fixes do not make (a fault of "
                        "kestrum-config; nothing was changed)";
        return outcome;
    }
    outcome.changed = repaired != original;
    // One check of the result tells whether it loads and what remains (or
    // the warnings), placed where it is in the FILE.
    Report after = before ? std::move(*before) : checkDocument(outcome.name, repaired);
    outcome.loads = after.loaded;
    placeInOriginal(after, original, repaired, outcome.fixes);
    outcome.remaining = std::move(after);
    if (!outcome.loads) {
        // The unsafe fixes are pointed to only when they would mend the file.
        outcome.unsafeMends = plan.unsafeMends;
        return outcome;
    }

    switch (request.mode) {
    case Mode::print:
        if (!request.json) write(stdout, repaired);
        break;
    case Mode::diff: {
        // Standard input's diff is labelled with the name its messages give it.
        const std::string diff = unifiedDiff(original, edits, diffName(file == "-" ? input.name : file));
        write(stdout, colourOn(request.colour, STDOUT_FILENO) ? colouredDiff(diff) : diff);
        break;
    }
    case Mode::write:
        if (!outcome.changed) break;
        if (const WriteResult result = replaceFile(input.target, input.status, repaired); !result.ok()) {
            outcome.written = result.replaced;
            outcome.error = std::string(result.replaced ? "written, but " : "not written: ") +
                            std::string(result.step) +
                            (result.error == kFileChanged ? std::string() : ": " + std::string(std::strerror(result.error)));
        } else {
            outcome.written = true;
        }
        break;
    }
    return outcome;
}

}  // namespace

int runFix(std::span<const std::string_view> args)
{
    FixRequest request;
    if (const std::optional<std::string> error = parse(args, request)) return usageError(*error);
    const bool colour = colourOn(request.colour, STDERR_FILENO);
    bool failed = false;
    bool changed = false;
    for (const std::string& file : request.files) {
        const FixOutcome outcome = fixOne(file, request);
        const bool good = outcome.loads && outcome.error.empty();
        failed = failed || !good;
        changed = changed || outcome.changed;
        if (request.json) {
            if (!request.quiet || !good) write(stdout, renderFixJson(outcome));
        } else {
            write(stderr, renderFixText(outcome, request.mode == Mode::write, request.quiet, colour));
        }
    }
    // As diff(1) and the formatters: 2 when a FILE cannot be mended, read or
    // written; else 1 when a diff shows a change (or --write made one, with
    // --exit-non-zero-on-fix); else 0.
    if (failed) return 2;
    const bool reportChange = request.mode == Mode::diff || (request.mode == Mode::write && request.exitNonZeroOnFix);
    return reportChange && changed ? 1 : 0;
}

}  // namespace kestrum::tool
