// How a report names each mistake that the repair mends: the bytes the
// mistake itself takes among those its fix replaces, what is wrong there and
// how to mend it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "diagnostics/repair.hpp"

namespace kestrum {

// Where a mistake lies: [begin, end) in the document.
struct FaultSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// What a report says of a mistake.
struct FaultText {
    std::string message;  // what is wrong
    std::string hint;     // how to mend it
};

// Returns the bytes of the mistake that `fix` mends: the '/' of a comment
// rather than the blanks removed before it, the comma itself rather than the
// line it stands on; the point of an insertion.
[[nodiscard]] FaultSpan faultSpan(std::string_view document, const tool::Fix& fix) noexcept;

// Returns the message and the hint for the mistake at `span` that `fix` mends.
[[nodiscard]] FaultText describeFault(std::string_view document, const tool::Fix& fix, FaultSpan span);

}  // namespace kestrum
