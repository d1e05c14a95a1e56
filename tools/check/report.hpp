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
#include "kestrum/diagnostics.hpp"
#include "kestrum/search.hpp"
#include "diagnostics/fix_plan.hpp"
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

// One fault of a candidate, as the diagnostics engine names it, at the 1-based
// line and byte column where the mistake starts (0 and 0 for io problems).
struct Problem {
    ProblemKind kind;
    std::size_t line = 0;
    std::size_t column = 0;
    std::optional<Setting> setting;  // the setting concerned, if one is
    std::string message;
    std::optional<Excerpt> excerpt;
    std::optional<std::string> hint;  // how to mend it, when there is plain advice
    std::string_view rule;            // the engine's rule, e.g. "trailing-comma"
    std::size_t offset = 0;           // the byte of line and column
    kestrum::Position end;            // one past the mistake's last byte
    std::size_t characterColumn = 0;  // the columns of line and of end, in code points
    std::size_t endCharacterColumn = 0;
    std::vector<kestrum::Fix> fixes;  // the edits that mend it, made together
    bool readerStop = false;          // the strict reader stopped here
};

enum class WarningKind : std::uint8_t {
    unknownKey,        // a top-level key that selects no setting but looks like one that it missed
    invalidUtf8,       // bytes that are not UTF-8, which the reader takes as U+FFFD
    duplicateSetting,  // a second member that selects a setting already set
    controlCharacter,  // an escape that puts a control character into a path-like text
};

// Something in a file that is probably not what its author meant.
struct Warning {
    std::size_t line = 0;
    std::size_t column = 0;
    std::string key;                    // unknownKey: the key as the file wrote it
    std::optional<Setting> suggestion;  // unknownKey: the setting it looks like
    std::string message;
    Excerpt excerpt;
    WarningKind kind = WarningKind::unknownKey;
    std::string bytes;                // invalidUtf8: the first offending bytes, in hex
    std::size_t count = 0;            // invalidUtf8: how many bytes are not UTF-8
    std::optional<Setting> setting;   // the setting concerned, if one is
    std::optional<std::string> hint;  // how to mend it, when there is plain advice
    std::string_view rule;            // the engine's rule, e.g. "unknown-key"
    std::size_t offset = 0;           // the byte of line and column
    kestrum::Position end;            // one past the last byte concerned
    std::size_t characterColumn = 0;  // the columns of line and of end, in code points
    std::size_t endCharacterColumn = 0;
    std::vector<kestrum::Fix> fixes;  // the edits that mend it, made together
};

// Returns how the edits `fixes` are made: safe when one of them is, unsafe
// when all are, nothing when there are none.
[[nodiscard]] inline std::optional<kestrum::FixSafety> fixSafety(const std::vector<kestrum::Fix>& fixes)
{
    if (fixes.empty()) return std::nullopt;
    for (const kestrum::Fix& fix : fixes) {
        if (fix.safety == kestrum::FixSafety::safe) return kestrum::FixSafety::safe;
    }
    return kestrum::FixSafety::unsafe;
}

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
    // For each setting, which of its setters is the first whose key is not
    // spelt as the setting's, if one is: what a rename's report names.
    std::array<std::optional<std::size_t>, kSettingCount> firstRespelt;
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

// Diagnoses `bytes` into `diagnosis` and plans in `plan` what fix does to
// them (the unsafe fixes too when `unsafe`), in one pass; returns, when the
// plan leaves the bytes as they are, the report that checkDocument gives.
std::optional<Report> checkDocumentForFix(std::string_view name, std::string_view bytes, bool unsafe,
                                          Diagnosis& diagnosis, FixPlan& plan);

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
