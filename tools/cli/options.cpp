// Parses the command lines of check and show, and the options all commands share.
#include "cli/options.hpp"

#include <charconv>

namespace kestrum::tool {
namespace {

// Returns the formats that `command` writes, as a list for a usage error.
std::string formatChoices(std::string_view command)
{
    std::string list;
    for (const std::string_view name : kFormatNames) {
        // The result is dereferenced unchecked, so formatNamed must know every name in
        // kFormatNames.
        const Format format = *formatNamed(name);
        // This is the same exclusion that parseRequest applies to show; the two must change
        // together, or the error would offer a format that is then refused.
        if (command == "show" && (isDocumentFormat(format) || format == Format::concise)) continue;
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

}  // namespace

void writeTo(std::FILE* stream, std::string_view text)
{
    // The length is passed on, so `text` need not end in a NUL. Flushing on each call keeps
    // standard output and standard error in order when both go to one place.
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

int usageError(const std::string& message)
{
    writeTo(stderr, "kestrum-config: " + message + "\nTry 'kestrum-config --help'.\n");
    return 2;
}

bool asksForHelp(std::span<const std::string_view> args)
{
    for (const std::string_view arg : args) {
        // After "--" the arguments are operands, so a later -h names a file.
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

OptionMatch valueOption(std::span<const std::string_view> args, std::size_t& i, std::string_view name,
                        std::string_view& value)
{
    const std::string_view arg = args[i];
    if (arg == name) {
        // The next argument is taken as the value whatever it looks like, even when it starts with
        // '-'; only the end of the arguments counts as missing.
        if (i + 1 == args.size()) return OptionMatch::missing;
        value = args[++i];
        return OptionMatch::value;
    }
    // Testing for '=' right after the name keeps longer options apart: "--formats" is not
    // "--format". In "--format=json" the name has 8 characters, arg[8] is '=' and the value starts
    // at 9. "--format=" matches with an empty value, which the caller must judge.
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return OptionMatch::value;
    }
    return OptionMatch::other;
}

bool colourOption(std::string_view arg, ColourChoice& choice, std::optional<std::string>& error)
{
    // A bare --color means always and does not take the next argument as its value, so "--color
    // never" leaves "never" to be read as an operand.
    if (arg == "--color") {
        choice = ColourChoice::always;
        return true;
    }
    if (!arg.starts_with("--color=")) return false;
    const std::string_view when = arg.substr(std::string_view("--color=").size());
    if (const std::optional<ColourChoice> named = colourNamed(when)) {
        choice = *named;
    } else {
        error = "unknown colour choice '" + std::string(when) + "' for --color: choose one of auto, always, never";
    }
    // True is returned for a bad WHEN as well: the option was recognised, and the caller must look
    // at `error` before going on.
    return true;
}

std::optional<std::string> parseRequest(std::string_view command, std::span<const std::string_view> args,
                                        Request& request)
{
    // Decides which options exist: --max-warnings and --stdin-filename for check, --program for
    // show. The other command's options are not matched and end as unknown options.
    const bool check = command == "check";
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        std::string_view value;
        std::optional<std::string> error;
        // '-' is standard input, before '--' and after it.
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            request.operands.emplace_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--json") {
            // --json and --format set the same field, so the last one on the command line wins.
            request.format = Format::json;
        } else if (const OptionMatch f = valueOption(args, i, "--format", value); f != OptionMatch::other) {
            if (f == OptionMatch::missing) return "missing FORMAT after --format";
            const std::optional<Format> format = formatNamed(value);
            if (!format || (!check && (isDocumentFormat(*format) || *format == Format::concise))) {
                return "unknown format '" + std::string(value) + "' for " + std::string(command) + ": choose one of " +
                       formatChoices(command);
            }
            request.format = *format;
        } else if (arg == "-q" || arg == "--quiet") {
            request.quiet = true;
        } else if (colourOption(arg, request.colour, error)) {
            if (error) return error;
        } else if (const OptionMatch w = check ? valueOption(args, i, "--max-warnings", value) : OptionMatch::other;
                   w != OptionMatch::other) {
            if (w == OptionMatch::missing) return "missing N after --max-warnings";
            std::size_t count = 0;
            // from_chars takes no sign or leading space for an unsigned count and reports overflow
            // in `status`. It stops at the first character that is no digit, so "12x" reads 12 but
            // leaves `end` at the x, which the test below refuses.
            const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), count);
            if (value.empty() || status != std::errc() || end != value.data() + value.size()) {
                return "--max-warnings takes a count of warnings, not '" + std::string(value) + "'";
            }
            request.maxWarnings = count;
        } else if (const OptionMatch n = check ? valueOption(args, i, "--stdin-filename", value) : OptionMatch::other;
                   n != OptionMatch::other) {
            if (n == OptionMatch::missing) return "missing NAME after --stdin-filename";
            if (value.empty()) return "--stdin-filename takes a NAME, not ''";
            request.stdinName = std::string(value);
        } else if (const OptionMatch p = check ? OptionMatch::other : valueOption(args, i, "--program", value);
                   p != OptionMatch::other) {
            if (p == OptionMatch::missing) return "missing PATH after --program";
            // An empty PATH is not refused here; show fails to resolve it and reports the usage
            // error.
            request.program = std::string(value);
        } else {
            return "unknown option '" + std::string(arg) + "' for " + std::string(command);
        }
    }
    return std::nullopt;
}

}  // namespace kestrum::tool
