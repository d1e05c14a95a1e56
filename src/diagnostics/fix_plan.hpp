// What kestrum-config fix takes from the one diagnosis of a document: the
// edits that it makes and those that it leaves for --unsafe, each tied to the
// finding that holds it, and the document that the repair makes with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/repair.hpp"
#include "kestrum/diagnostics.hpp"

namespace kestrum {

// Of an edit that no finding holds: it stands at its own place.
inline constexpr std::size_t kNoFinding = SIZE_MAX;

struct FixPlan {
    // The edits that fix makes, in document order: the safe ones of a
    // document that does not load; with the unsafe ones too when asked.
    std::vector<tool::Fix> fixes;
    std::vector<std::size_t> fixFindings;  // the index among the diagnostics of the finding of each
    std::vector<tool::Fix> available;      // the unsafe edits found and not made
    std::vector<std::size_t> availableFindings;
    std::string_view refusal;  // constant text: why a fault that remains has no fix, when known
    std::string document;      // what the repair makes of the document with `fixes`; empty without them
    bool unsafeMends = false;  // `fixes` leave the document broken, and the unsafe edits would mend it
};

// Diagnoses `document` as diagnose(document, config, observer) does, and in
// the same pass plans what kestrum-config fix does to it, the unsafe fixes
// too when `unsafe`.
[[nodiscard]] Diagnosis diagnoseForFix(std::string_view document, Config& config, Observer* observer, bool unsafe,
                                       FixPlan& plan);

}  // namespace kestrum
