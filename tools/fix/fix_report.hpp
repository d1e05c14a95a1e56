// What kestrum-config fix tells about one FILE: the fixes made, those left
// for --unsafe, and what check says of the result, placed in the FILE as it
// was; as text for people or as one JSON line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/fix_plan.hpp"
#include "diagnostics/repair.hpp"
#include "check/report.hpp"

namespace kestrum::tool {

// The fault that a fix mends, as the diagnostics engine names it (and check
// shows it): where it starts and ends, its rule and what is wrong.
struct FixedFault {
    kestrum::Position begin;
    kestrum::Position end;
    std::string_view rule;
    std::string message;
    std::size_t characterColumn = 1;  // of `begin`, in characters (code points)
    kestrum::Position editStart;      // where the fix's own edit starts in the FILE
    kestrum::Position editEnd;        // and ends (after the bytes it replaces)
};

// What fix did with one FILE.
struct FixOutcome {
    std::string name;
    bool loads = false;    // the FILE loads afterwards: as it was, or with the fixes
    bool changed = false;  // the fixes change its bytes
    bool written = false;
    std::vector<Fix> fixes;      // the fixes that mend it (made only when it then loads)
    std::vector<Fix> available;  // unsafe fixes found and not made
    std::vector<FixedFault> faults;           // the fault of each of `fixes`
    std::vector<FixedFault> availableFaults;  // and of each of `available`
    std::optional<Report> remaining;  // check's report on the result, in the FILE's lines and columns
    std::string error;                // why it could not be read or written
    std::string_view refusal;         // constant text: why what remains has no fix, when the repair knows
    bool unsafeMends = false;         // it does not load, and would with the unsafe fixes
};

// Moves every line, column and excerpt (and each line and column named in a
// hint) of `report`, check's report on `repaired`, which the `applied` fixes
// made of `original`, to the place in `original` that it came from.
void placeInOriginal(Report& report, std::string_view original, std::string_view repaired,
                     const std::vector<Fix>& applied);

// Names the fault that each fix and available fix of `outcome` mends: the
// one of `findings`, the engine's diagnostics of `original` (the FILE as it
// was), that `fixFindings` and `availableFindings` name for each
// (kestrum::kNoFinding for an edit that stands at its own place).
void placeAtFaults(FixOutcome& outcome, std::string_view original, const std::vector<kestrum::Diagnostic>& findings,
                   const std::vector<std::size_t>& fixFindings, const std::vector<std::size_t>& availableFindings);

// Renders `outcome` for standard error; `writing` says that --write was given;
// `quiet` keeps only what does not load.
std::string renderFixText(const FixOutcome& outcome, bool writing, bool quiet, bool colour);

// Renders `outcome` as one JSON object and a newline.
std::string renderFixJson(const FixOutcome& outcome);

}  // namespace kestrum::tool
