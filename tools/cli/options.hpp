// The command line of check and show, and the pieces of option parsing that
// every command shares: options with a value, --color, --help, usage errors.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/colour.hpp"
#include "formats/format.hpp"

namespace kestrum::tool {

// Writes `text` to `stream` and flushes it.
void writeTo(std::FILE* stream, std::string_view text);

// Names a usage error in one line on standard error, points at the help and
// returns 2, the usage error's status.
int usageError(const std::string& message);

// Returns whether `args` (a command's arguments) ask for its help: -h or
// --help before any "--".
[[nodiscard]] bool asksForHelp(std::span<const std::string_view> args);

// What `valueOption` found at an argument.
enum class OptionMatch { other, value, missing };

// Reads the option `name` with a value at args[i], written "NAME VALUE" (which
// moves `i` on to the value) or "NAME=VALUE"; `missing` when the value is not there.
[[nodiscard]] OptionMatch valueOption(std::span<const std::string_view> args, std::size_t& i, std::string_view name,
                                      std::string_view& value);

// Reads --color or --color=WHEN at `arg` into `choice`; returns whether `arg`
// is that option, and sets `error` when WHEN is none of auto, always, never.
[[nodiscard]] bool colourOption(std::string_view arg, ColourChoice& choice, std::optional<std::string>& error);

// What the command line of check or show asks for.
struct Request {
    Format format = Format::text;
    bool quiet = false;
    ColourChoice colour = ColourChoice::automatic;
    std::optional<std::string> program;      // show: --program
    std::optional<std::size_t> maxWarnings;  // check: --max-warnings
    std::optional<std::string> stdinName;    // check: --stdin-filename
    std::vector<std::string> operands;
};

// Reads the arguments of `command` (check or show) into `request`; returns
// the usage error, if any.
[[nodiscard]] std::optional<std::string> parseRequest(std::string_view command,
                                                      std::span<const std::string_view> args, Request& request);

}  // namespace kestrum::tool
