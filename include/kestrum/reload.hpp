// For services that keep running: the search that loads exactly one file and
// tells which (and which it passed over), the reload of that one file all or
// nothing, and the copy of the settings that threads read while another
// thread reloads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrum/config.hpp"
#include "kestrum/diagnostics.hpp"
#include "kestrum/export.hpp"
#include "kestrum/result.hpp"
#include "kestrum/search.hpp"

namespace kestrum {

// A candidate that the search read and passed over: its number (1 to 3), its
// path as the search formed it, why it did not load (ReadCode::io with the
// errno value when it could not be read) and, when it was read, every finding
// of the diagnostics engine in the bytes that were read.
struct PassedOver {
    int candidate = 0;
    std::string path;
    ReadResult result;
    std::vector<Diagnostic> diagnostics;
};

// What the search loaded: the Status that configReader returns, the
// candidate that loaded (1 to 3, or 0 when none did), its path as the search
// formed it (empty when none loaded), and each candidate tried before it (all
// that were tried when none loaded), in search order; a candidate without a
// path (no LOCALAPPDATA, say) was not tried and is not listed. A relative
// LOCALAPPDATA gives a relative path, which resolves against the working
// directory of each read.
struct [[nodiscard]] Loaded {
    Status status;
    int candidate = 0;
    std::string path;
    std::vector<PassedOver> passedOver;
};

// Searches configReader's three places for `configFileName`, decoding each
// candidate into a fresh record, and assigns to `into` only the record of the
// first candidate that loads: `into` then holds exactly that file's settings,
// as reloadConfig of `path` would leave them, and when none loads it is left
// untouched. (configReader itself decodes every candidate into the one record,
// so that a candidate that fails keeps what it stored.) Meant for start-up,
// before other threads read `into`; it takes no lock. To read the same file
// again later, hand `path` to reloadConfig or use a ConfigWatcher rather than
// searching again: a search falls through to another candidate when the
// loaded file has since broken.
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

// Reloads like reloadConfig and, when the reload is refused, fills `refused`
// with the bytes that were read and refused, the verdict and every finding
// the diagnostics engine makes in those same bytes, as diagnoseFile would
// give them for that content; the file is read once. When the reload
// succeeds, `refused` is left empty with an ok verdict.
KESTRUM_API ReadResult reloadConfig(const std::string& path, Config& live, FileDiagnosis& refused);

// Returns a copy of the nine settings of `live`, taken while holding
// `live.executionLock`; threads that read while another calls reloadConfig
// read through this. Like any copy it may throw std::bad_alloc.
KESTRUM_API Config snapshot(Config& live);

}  // namespace kestrum
