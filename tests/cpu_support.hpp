// What the compiler's own CPU detection says this machine runs: the referee
// for the library's choice of kernel, so that a kernel the library wrongly
// declines is a failure rather than a skip.
#pragma once

#include <optional>
#include <string>

#include "kestrum/json_reader.hpp"

namespace kestrum::testing {

// Returns the first feature that `kernel` needs and that this CPU and system
// lack, by __builtin_cpu_supports; nullopt when the machine can run it.
std::optional<std::string> missingCpuFeature(ScanKernel kernel);

// Returns the widest kernel that missingCpuFeature lets this machine run.
ScanKernel widestKernelByCompiler();

}  // namespace kestrum::testing
