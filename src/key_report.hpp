// The reader run for the diagnostics: besides the members that select a
// setting, it reports where each other top-level key is, so that nothing
// walks the document again to find the keys that may be misspelt.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "kestrum/json_reader.hpp"

namespace kestrum::detail {

// Decodes `document` as decodeConfigWith(kernel, ...) does and sets
// `otherKeys` to the offset of the opening quote of each top-level key that
// selects no setting, in document order; none when the document is not well
// formed.
[[nodiscard]] ReadResult decodeReportingKeys(ScanKernel kernel, std::string_view document, Config& config,
                                             Observer* observer, std::vector<std::size_t>& otherKeys);

// The same with the kernel that decodeConfig uses.
[[nodiscard]] ReadResult decodeReportingKeys(std::string_view document, Config& config, Observer* observer,
                                             std::vector<std::size_t>& otherKeys);

}  // namespace kestrum::detail
