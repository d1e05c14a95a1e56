// The diagnosis of bytes already read from a file, for callers that read a
// file once and diagnose only what they read (diagnoseFile, the reload).
#pragma once

#include <string>

#include "kestrum/diagnostics.hpp"

namespace kestrum {

// Returns the diagnosis of `document`, the bytes that a read giving `read`
// produced: for a failed read, no bytes and the one "io" diagnostic that
// diagnoseFile gives; otherwise the verdict and every finding in `document`.
[[nodiscard]] FileDiagnosis diagnoseRead(const ReadResult& read, std::string document);

}  // namespace kestrum
