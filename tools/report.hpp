// What kestrum-config found: the candidates, their problems, the resulting
// settings and where each came from. Filled by running the library's own
// search or reader with an observer.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrum/config.hpp"
#include "kestrum/search.hpp"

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
};

struct Candidate {
    int index = 0;
    std::optional<std::string> path;
    Outcome outcome = Outcome::notTried;
    std::vector<Problem> problems;
    std::optional<std::string> reason;  // why it was skipped or not tried
    std::optional<std::string> note;    // something worth knowing about its path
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

// Decodes the file at `path` as one candidate into a fresh record.
Report checkFile(const std::string& path);

// Runs the search as the program would if its executable were `program`
// (already resolved), with this process's environment and home directory.
Report showSearch(const std::string& program);

}  // namespace kestrum::tool
