// Failures as values: the detailed result of reading one configuration file,
// and the plain status that the search operations hand to their callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrum {

// Says what went wrong with a configuration file, if anything.
enum class ReadCode : std::uint8_t {
    ok,        // the document loaded
    io,        // the file could not be opened or read
    syntax,    // the document is not well formed (or nests too deep)
    topLevel,  // well formed, but the top value is neither an object nor null
    wrongType, // some member's value has the wrong type for its setting
};

// Describes the outcome of reading one file. `offset` is the byte offset of
// the first problem in the document (line and column are derived from it only
// when reporting); `message` is a constant text; `systemError` is the errno
// value behind an io failure. The offset is where the strict reader stopped,
// which for an invalid escape is the byte after the backslash (the letter
// that names no escape, as in "\q"); the diagnostics engine places that
// fault's Diagnostic::begin at the backslash itself, where the mistake starts.
// Reports that show both take the place from the diagnostic.
struct [[nodiscard]] ReadResult {
    ReadCode code = ReadCode::ok;
    std::size_t offset = 0;
    std::string_view message;
    int systemError = 0;

    constexpr bool ok() const noexcept { return code == ReadCode::ok; }
};

// Tells an operation's caller whether it worked. On failure `error` holds one
// fixed text; on success it is empty.
struct [[nodiscard]] Status {
    std::string_view error;

    constexpr bool ok() const noexcept { return error.empty(); }
};

inline constexpr std::string_view kErrorNotFound =
    "Configuration file not found or json parsing error";
inline constexpr std::string_view kErrorUnreadable = "Config file does not exist";
inline constexpr std::string_view kErrorUndecodable = "Config file could not be read";

}  // namespace kestrum
