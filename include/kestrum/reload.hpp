// For services that keep running: the search that also tells which file
// loaded, the reload of that one file all or nothing, and the copy of the
// settings that threads read while another thread reloads.
#pragma once

#include <string>
#include <string_view>

#include "kestrum/config.hpp"
#include "kestrum/export.hpp"
#include "kestrum/result.hpp"
#include "kestrum/search.hpp"

namespace kestrum {

// What the search loaded: the Status that configReader returns, the
// candidate that loaded (1 to 3, or 0 when none did) and its path as the
// search formed it (empty when none loaded). A relative LOCALAPPDATA gives a
// relative path, which resolves against the working directory of each read.
struct [[nodiscard]] Loaded {
    Status status;
    int candidate = 0;
    std::string path;
};

// Runs configReader's search into `into`, exactly: a candidate that fails
// keeps whatever it stored, and a later one overwrites only what its file
// names. Meant for start-up, before other threads read
// `into`; it takes no lock. To read the same file again later, hand `path`
// to reloadConfig rather than searching again: a search falls through to
// another candidate when the loaded file has since broken.
KESTRUM_API Loaded loadConfig(std::string_view configFileName, Config& into);

// Runs the same search over the given process facts.
KESTRUM_API Loaded loadConfig(std::string_view configFileName, Config& into, ProcessFacts& facts);

// Reads and decodes the file at `path` into a fresh record and, only when it
// loads, replaces the nine settings of `live` with that record's while
// holding `live.executionLock`. The fresh record starts empty, so a setting
// that the file does not name becomes the empty text (or false): `live` ends
// exactly as the file alone would leave a new record. When the file cannot
// be read or does not load (a syntax error, a top value that is not an
// object, a value of the wrong type anywhere), `live` is left untouched and
// the result says why, with the byte offset of the first problem.
KESTRUM_API ReadResult reloadConfig(const std::string& path, Config& live);

// Returns a copy of the nine settings of `live`, taken while holding
// `live.executionLock`; threads that read while another calls reloadConfig
// read through this. Like any copy it may throw std::bad_alloc.
KESTRUM_API Config snapshot(Config& live);

}  // namespace kestrum
