// Decides whether to colour: an explicit request wins; otherwise colour goes
// only to a terminal that can show it, for a user who has not opted out.
#include "cli/colour.hpp"

#include <unistd.h>

#include <cstdlib>

namespace kestrum::tool {

std::optional<ColourChoice> colourNamed(std::string_view when)
{
    if (when == "auto") return ColourChoice::automatic;
    if (when == "always") return ColourChoice::always;
    if (when == "never") return ColourChoice::never;
    return std::nullopt;
}

bool colourOn(ColourChoice choice, int fd)
{
    if (choice != ColourChoice::automatic) return choice == ColourChoice::always;
    // NO_COLOR set to anything but the empty string opts out, as its convention says.
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && noColour[0] != '\0') return false;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::string_view(term) == "dumb") return false;
    return ::isatty(fd) == 1;
}

}  // namespace kestrum::tool
