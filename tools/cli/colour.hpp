// When kestrum-config colours what it prints: --color=auto|always|never, with
// auto on a terminal only, and not when NO_COLOR is set or TERM is dumb.
#pragma once

#include <optional>
#include <string_view>

namespace kestrum::tool {

enum class ColourChoice { automatic, always, never };

// Returns the choice that `--color=WHEN` names (auto, always or never), if any.
[[nodiscard]] std::optional<ColourChoice> colourNamed(std::string_view when);

// Returns whether text written to the descriptor `fd` gets colours under `choice`.
[[nodiscard]] bool colourOn(ColourChoice choice, int fd);

}  // namespace kestrum::tool
