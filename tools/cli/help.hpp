// The help of kestrum-config: an overview that lists every command, and the
// usage and options of each command, as --help and `help COMMAND` print them.
#pragma once

#include <optional>
#include <string_view>

namespace kestrum::tool {

// The commands, in the order the overview lists them.
inline constexpr std::string_view kCommands[] = {"check", "fix", "set", "unset", "get", "format", "show", "explain", "help"};

// Returns the overview: the usage of every command and what each does.
[[nodiscard]] std::string_view overviewHelp();

// Returns the help of `command`, or nothing when there is no such command.
[[nodiscard]] std::optional<std::string_view> commandHelp(std::string_view command);

}  // namespace kestrum::tool
