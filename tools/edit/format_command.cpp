// Runs kestrum-config format: lays out each FILE that loads in one way,
// with the file's own indentation and line breaks, and checks that it loads
// the same settings afterwards and that a second layout changes nothing.
#include <unistd.h>

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "cli/colour.hpp"
#include "cli/operands.hpp"
#include "cli/options.hpp"
#include "edit/edit_commands.hpp"
#include "edit/edit_file.hpp"
#include "fix/fix_input.hpp"
#include "syntax/format.hpp"

namespace kestrum::tool {
namespace {

enum class Mode { write, check, diff };

// The most spaces --indent takes.
constexpr std::size_t kMaxIndent = 16;

// What the command line asks of format.
struct FormatRequest {
    Mode mode = Mode::write;
    syntax::FormatOptions options;
    ColourChoice colour = ColourChoice::automatic;
    std::vector<std::string> files;
};

std::optional<std::string> parse(std::span<const std::string_view> args, FormatRequest& request)
{
    bool optionsDone = false;
    bool check = false;
    bool diff = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        std::string_view value;
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            request.files.push_back(operandFile(std::string(arg)));
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--check") {
            check = true;
        } else if (arg == "--diff") {
            diff = true;
        } else if (const OptionMatch n = valueOption(args, i, "--indent", value); n != OptionMatch::other) {
            if (n == OptionMatch::missing) return "missing N after --indent";
            std::size_t count = 0;
            const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), count);
            if (value.empty() || status != std::errc() || end != value.data() + value.size() || count == 0 ||
                count > kMaxIndent) {
                return "--indent takes a count of spaces from 1 to " + std::to_string(kMaxIndent) + ", not '" +
                       std::string(value) + "'";
            }
            request.options.indent = std::string(count, ' ');
        } else if (std::optional<std::string> error; colourOption(arg, request.colour, error)) {
            if (error) return error;
        } else {
            return "unknown option '" + std::string(arg) + "' for format";
        }
    }
    if (check && diff) return "--check and --diff do not go together: both tell what would change";
    request.mode = check ? Mode::check : diff ? Mode::diff : Mode::write;
    if (request.files.empty()) return "missing FILE: format needs at least one";
    return std::nullopt;
}

// What became of one FILE.
enum class Result { unchanged, changed, failed };

Result formatOne(const std::string& file, const FormatRequest& request)
{
    const FixInput input = readFixInput(file);
    if (!input.error.empty()) {
        writeTo(stderr, input.name + ": cannot format: " + input.error + "\n");
        return Result::failed;
    }
    std::string why;
    const std::optional<Config> before = loadedSettings(input.bytes, &why);
    if (!before) {
        writeTo(stderr, input.name + ": not formatted: it does not load (" + why + "); 'kestrum-config fix' mends it\n");
        return Result::failed;
    }
    const std::optional<std::vector<syntax::TextEdit>> edits = syntax::formatEdits(syntax::parse(input.bytes), request.options);
    if (!edits) {
        writeTo(stderr, input.name + ": not formatted: its syntax tree does not read it as the loader does (a fault "
                                     "of kestrum-config; nothing was changed)\n");
        return Result::failed;
    }
    const std::string after = syntax::applyTextEdits(input.bytes, *edits);
    // The layout keeps every setting, and is its own layout.
    const std::optional<Config> loaded = loadedSettings(after);
    const syntax::Tree again = syntax::parse(after);
    const std::optional<std::vector<syntax::TextEdit>> second = syntax::formatEdits(again, request.options);
    if (!loaded || !sameSettings(*before, *loaded) || !second || !second->empty()) {
        writeTo(stderr, input.name + ": not formatted: the layout would change what loads (a fault of kestrum-config; "
                                     "nothing was changed)\n");
        return Result::failed;
    }
    // Standard input comes back laid out on standard output, changed or not.
    if (request.mode == Mode::write && input.target.empty()) {
        writeTo(stdout, after);
        return after == input.bytes ? Result::unchanged : Result::changed;
    }
    if (after == input.bytes) return Result::unchanged;
    switch (request.mode) {
    case Mode::check: writeTo(stdout, input.name + "\n"); break;
    case Mode::diff: writeTo(stdout, diffOf(input.bytes, *edits, input.name, colourOn(request.colour, STDOUT_FILENO))); break;
    case Mode::write:
        if (const std::string error = writeFile(input.target, input.status, after); !error.empty()) {
            writeTo(stderr, input.name + ": " + error + "\n");
            return Result::failed;
        }
        writeTo(stderr, input.name + ": formatted\n");
        break;
    }
    return Result::changed;
}

}  // namespace

int runFormat(std::span<const std::string_view> args)
{
    FormatRequest request;
    if (const std::optional<std::string> error = parse(args, request)) return usageError(*error);
    bool failed = false;
    bool changed = false;
    for (const std::string& file : request.files) {
        const Result result = formatOne(file, request);
        failed = failed || result == Result::failed;
        changed = changed || result == Result::changed;
    }
    if (failed) return 2;
    return request.mode != Mode::write && changed ? 1 : 0;
}

}  // namespace kestrum::tool
