// What the edit commands share: the file they act on (a FILE, or the one
// the search loads), and showing or writing a change of it crash-safe.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/report.hpp"
#include "kestrum/config.hpp"
#include "syntax/edits.hpp"

namespace kestrum::tool {

// The file an edit command acts on, or why there is none.
struct EditTarget {
    std::string file;
    std::string error;  // empty when `file` is there
};

// Why an edit command without a FILE has none to act on.
inline constexpr std::string_view kNothingLoads =
    "the search loads no file: give the FILE ('kestrum-config show' tells why none loads)";

// Returns the search of the kestrum at `program` (the one beside this tool
// when not given), as show runs it; nothing, with `error` set, when there is
// no program at `program`.
[[nodiscard]] std::optional<Report> searchReport(const std::optional<std::string>& program, std::string& error);

// Returns `file` (a directory standing for its config.json) when given;
// otherwise the file that the search of the kestrum at `program` (the one
// beside this tool when not given) loads, and says on standard error which.
[[nodiscard]] EditTarget editTarget(const std::optional<std::string>& file, const std::optional<std::string>& program);

// Returns the settings of `document` as the strict reader loads them into
// a fresh record, or nothing when it does not load; `why` then says why,
// with the line and column.
[[nodiscard]] std::optional<Config> loadedSettings(std::string_view document, std::string* why = nullptr);

// Tells whether `a` and `b` hold the same nine settings, `except` apart.
[[nodiscard]] bool sameSettings(const Config& a, const Config& b, std::optional<Setting> except = std::nullopt);

// Returns the unified diff of `edits` made to `original`, coloured when `colour`.
[[nodiscard]] std::string diffOf(std::string_view original, const std::vector<syntax::TextEdit>& edits,
                                 std::string_view name, bool colour);

// Replaces the file at `target` (of status `status` as it was read) with
// `bytes`, as fix --write does; returns why it failed ("not written: ..."
// or "written, but ..."), or "" on success.
[[nodiscard]] std::string writeFile(const std::string& target, const struct stat& status, std::string_view bytes);

}  // namespace kestrum::tool
