// Writing a Report for people (a terminal, in full or only what is wrong) or
// for programs (one JSON object on one line).
#pragma once

#include <string>
#include <vector>

#include "check/report.hpp"

namespace kestrum::tool {

// Appends `bytes` as a quoted JSON string: '"', '\' and bytes below 0x20
// escaped, bytes that are not UTF-8 as U+FFFD, all else as is.
void appendQuoted(std::string& out, std::string_view bytes);

// Appends `problems` as a JSON array, as the JSON report gives them.
void appendJsonProblems(std::string& out, const std::vector<Problem>& problems);

// Appends `warnings` as a JSON array, as the JSON report gives them.
void appendJsonWarnings(std::string& out, const std::vector<Warning>& warnings);

// Returns what a fix that renames a key does, naming the setting it renames
// the key to, and whether that setting is set already in the file that
// `report` checked (`applied`: the report is of the file renamed), from the
// text a fix puts in place of a key; empty when that text is no setting's key.
std::string renameText(std::string_view replacement, const Report& report, bool applied);

// Renders `report` as one JSON object and a newline.
std::string renderJson(const Report& report);

// Renders `report` for a terminal; `colour` adds ANSI colours.
std::string renderText(const Report& report, bool colour);

// Renders each problem and warning of the file that `report` checked on one
// line: PATH:LINE:COL: error|warning RULE: message.
std::string renderConcise(const Report& report, bool colour);

// Renders only what is wrong: nothing when `report` loaded; otherwise, for a
// search, its candidates and their problems, and for a file, its problems.
std::string renderQuiet(const Report& report, bool colour);

}  // namespace kestrum::tool
