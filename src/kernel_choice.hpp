// The choice of the byte-scanning kernel as plain functions: from what CPUID
// and XCR0 report to the widest kernel they allow, and from KESTRUM_KERNEL to
// the kernel that runs. kernel_select.cpp feeds them the running CPU once.
#pragma once

#include <cstdint>
#include <string_view>

#include "kestrum/json_reader.hpp"

namespace kestrum::detail {

// What the CPU and the operating system report, as far as the choice reads it.
struct CpuFeatures {
    bool leaf1 = false;          // CPUID leaf 1 answered
    std::uint32_t leaf1Ecx = 0;  // its ECX
    bool leaf7 = false;          // CPUID leaf 7, subleaf 0, answered
    std::uint32_t leaf7Ebx = 0;  // its EBX
    std::uint64_t xcr0 = 0;      // the register states the system saves; 0 without OSXSAVE
};

// Returns the widest kernel that a CPU and system with `features` can run:
// scalar where no x86 kernels are built, else at least sse2.
ScanKernel widestKernelFor(const CpuFeatures& features) noexcept;

// Returns the kernel to run given KESTRUM_KERNEL's value (null when unset)
// and the widest kernel the CPU runs: the named one, narrowed to `widest`,
// or `widest` for a name that is no kernel's.
ScanKernel kernelToRun(const char* forced, ScanKernel widest) noexcept;

// Reads the features of the CPU running this; all zero where no x86 kernels
// are built.
CpuFeatures readCpuFeatures() noexcept;

}  // namespace kestrum::detail
