// The report formats of `check --format` and what the formats for CI systems
// share: each problem and warning of a file as one finding named by a rule of
// the library's table, paths as CI systems want them, and text made fit for
// any document.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/report.hpp"
#include "kestrum/diagnostics.hpp"

namespace kestrum::tool {

enum class Format : std::uint8_t { text, json, concise, github, gitlab, sarif, junit };

// The names of the formats, as the command line spells them, in the order of Format.
inline constexpr std::array<std::string_view, 7> kFormatNames = {"text",   "json",  "concise", "github",
                                                                 "gitlab", "sarif", "junit"};

// Returns the format called `name`, if there is one.
[[nodiscard]] std::optional<Format> formatNamed(std::string_view name);

// Returns whether `format` writes one document for all the files checked
// rather than one report per file.
[[nodiscard]] constexpr bool isDocumentFormat(Format format)
{
    return format != Format::text && format != Format::json && format != Format::concise;
}

// One problem or warning of a checked file: every format reads a finding's
// rule, severity, place, message and fixes from here and nowhere else.
struct Finding {
    std::string_view rule;               // an id of the library's rules(), e.g. "trailing-comma"
    Severity severity = Severity::error;
    std::size_t line = 0;                // 1-based; 0 when the file could not be read
    std::size_t column = 0;              // 1-based, in code points; 0 with line
    std::string message;                 // what is wrong
    std::optional<std::string> hint;
    std::size_t endLine = 0;             // one past the last character concerned, as line and column
    std::size_t endColumn = 0;
    const std::vector<kestrum::Fix>* fixes = nullptr;  // the edits that mend it, made together; owned by the report
};

// Returns the path of the file that `report` checked, as given.
[[nodiscard]] const std::string& checkedPath(const Report& report);

// Returns the problems and then the warnings of the file that `report` checked;
// they point into `report`, which must outlive them.
[[nodiscard]] std::vector<Finding> findingsOf(const Report& report);

// Returns how many of the findings of `report` are warnings.
[[nodiscard]] std::size_t warningCount(const Report& report);

// Returns the index of the rule `id` in rules(); rules().size() when there is none.
[[nodiscard]] std::size_t ruleIndex(std::string_view id);

// Returns the message followed, when there is one, by the hint on a line of its own.
[[nodiscard]] std::string messageWithHint(const Finding& finding);

// Returns `path` without "." elements and repeated or trailing slashes
// ("./a//b/" is "a/b"); ".." is kept, as a symbolic link may stand before
// it. An empty path, or one of "." elements only, is ".".
[[nodiscard]] std::string normalisedPath(std::string_view path);

// Returns the working directory, or nothing when it cannot be had.
[[nodiscard]] std::optional<std::string> workingDirectory();

// Returns `bytes` as well-formed UTF-8: each byte that starts no well-formed
// sequence becomes U+FFFD, and so does each control character other than tab,
// line feed and carriage return (C0 and DEL) and U+FFFE and U+FFFF, which
// workflow commands and XML cannot hold.
[[nodiscard]] std::string cleanText(std::string_view bytes);

// Renders the reports of the files checked, in order, as one document.
[[nodiscard]] std::string renderGithub(const std::vector<Report>& reports);
[[nodiscard]] std::string renderGitlab(const std::vector<Report>& reports);
[[nodiscard]] std::string renderSarif(const std::vector<Report>& reports);
[[nodiscard]] std::string renderJunit(const std::vector<Report>& reports);

// Renders the reports in `format`, which must be a document format.
[[nodiscard]] std::string renderDocument(Format format, const std::vector<Report>& reports);

}  // namespace kestrum::tool
