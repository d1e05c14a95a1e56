// What kestrum-config found: the candidates, their problems, the resulting
// settings and where each came from. Filled by running the library's own
// search or reader with an observer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrum/config.hpp"
#include "kestrum/search.hpp"
#include "diagnostics/repair.hpp"

namespace kestrum::tool {

enum class Outcome { loaded, unreadable, undecodable, skipped, notTried };
enum class ProblemKind { io, syntax, topLevel, type };

// Up to a few dozen bytes of the line around a problem, for a caret display.
struct Excerpt {
    std::string text;
    std::size_t caret = 0;  // byte offset of the problem in `text`
    bool cutBefore = false;
    bool cutAfter = false;
};

// One thing wrong with a candidate, at a 1-based line and byte column (0 and
// 0 for io problems).
struct Problem {
    ProblemKind kind;
    std::size_t line = 0;
    std::size_t column = 0;
    std::optional<Setting> setting;  // the setting a wrong-typed member selected
    std::string message;
    std::optional<Excerpt> excerpt;
    std::optional<std::string> hint;  // the likely fix, when the bytes show it
    std::optional<Fix> fix;           // the edit of `kestrum-config fix` that mends it, if one does
};

enum class WarningKind : std::uint8_t {
    unknownKey,   // a top-level key that selects no setting but looks like one that it missed
    invalidUtf8,  // bytes that are not UTF-8, which the reader takes as U+FFFD
};

// Something in a file that loads that is probably not what its author meant.
struct Warning {
    std::size_t line = 0;
    std::size_t column = 0;
    std::string key;            // unknownKey: the key as the file wrote it
    Setting suggestion{};       // unknownKey: the setting it looks like
    std::string message;
    Excerpt excerpt;
    WarningKind kind = WarningKind::unknownKey;
    std::string bytes;                // invalidUtf8: the offending bytes
    std::optional<Setting> setting;   // invalidUtf8: the setting whose value holds them, if any
    std::optional<Fix> fix;           // the edit of `kestrum-config fix --unsafe` that mends it, if one does
};

struct Candidate {
    int index = 0;
    std::optional<std::string> path;
    Outcome outcome = Outcome::notTried;
    std::vector<Problem> problems;
    std::optional<std::string> reason;  // why it was skipped or not tried
    std::optional<std::string> note;    // something worth knowing about its path
    std::vector<Warning> warnings;
};

// A member that stored a setting.
struct Setter {
    int candidate;
    std::size_t line;
    std::size_t column;
    std::string key;  // as the file wrote it
};

struct Report {
    bool search = false;  // a search over the candidates, not a check of one file
    bool loaded = false;
    std::vector<Candidate> candidates;
    std::unique_ptr<Config> settings = std::make_unique<Config>();
    // Every member that stored each setting, in the order they were applied.
    std::array<std::vector<Setter>, kSettingCount> setters;
};

// The name under which standard input is reported.
inline constexpr std::string_view kStandardInputName = "<stdin>";

// Decodes the file at `path` as one candidate into a fresh record.
Report checkFile(const std::string& path);

// Decodes all of standard input as one candidate, reported under `name`,
// into a fresh record.
Report checkStandardInput(std::string_view name = kStandardInputName);

// Decodes `bytes` as one candidate reported under `name` into a fresh record.
Report checkDocument(std::string_view name, std::string_view bytes);

// Returns the part of the line of `document` around `offset`, as problems show it.
Excerpt excerptAt(std::string_view document, std::size_t offset);

// Runs the search as the program would if its executable were `program`
// (already resolved), with this process's facts: the environment, the home
// directory, and whether an executable's path can be had here at all.
Report showSearch(const std::string& program);

// Runs the search as above over the given facts; only whether `facts` has an
// executable path is taken from it, the path itself is `program`.
Report showSearch(const std::string& program, ProcessFacts& facts);

}  // namespace kestrum::tool
