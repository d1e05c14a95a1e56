// Chooses the byte-scanning kernel beneath the reader: once, on the first
// decode, from the CPU's feature flags and KESTRUM_KERNEL (the choice itself
// is kernel_choice.hpp's). Nothing runs at start-up, so a program that never
// decodes pays nothing.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "check_state.hpp"
#include "kernel_choice.hpp"

#if KESTRUM_X86_KERNELS
#include <cpuid.h>
#endif

namespace kestrum {
namespace {

constexpr std::array<std::string_view, kScanKernelCount> kNames = {"scalar", "sse2", "avx2", "avx512"};

#if KESTRUM_X86_KERNELS
// Tells whether every bit of `bits` is set in `word`.
constexpr bool all(std::uint64_t word, std::uint64_t bits) noexcept { return (word & bits) == bits; }
#endif

// Caches the widest kernel that this CPU runs; the features of a running CPU
// do not change.
ScanKernel widest() noexcept
{
    static std::atomic<int> cached{-1};
    int kernel = cached.load(std::memory_order_relaxed);
    if (kernel < 0) {
        kernel = int(detail::widestKernelFor(detail::readCpuFeatures()));
        cached.store(kernel, std::memory_order_relaxed);
    }
    return ScanKernel(kernel);
}

// Returns the widest supported kernel no wider than `kernel`.
ScanKernel clamp(ScanKernel kernel) noexcept
{
    return ScanKernel(std::min(int(kernel), int(widest())));
}

constexpr std::array<detail::CheckFunction, kScanKernelCount> kChecks = {
    detail::checkScalar,
#if KESTRUM_X86_KERNELS
    detail::checkSse2,
    detail::checkAvx2,
    detail::checkAvx512,
#else
    detail::checkScalar,
    detail::checkScalar,
    detail::checkScalar,
#endif
};

}  // namespace

std::string_view kernelName(ScanKernel kernel) noexcept { return kNames[std::size_t(kernel)]; }

bool kernelSupported(ScanKernel kernel) noexcept { return int(kernel) <= int(widest()); }

ScanKernel activeKernel() noexcept
{
    static std::atomic<int> cached{-1};
    int kernel = cached.load(std::memory_order_relaxed);
    if (kernel < 0) {
        kernel = int(detail::kernelToRun(std::getenv("KESTRUM_KERNEL"), widest()));
        cached.store(kernel, std::memory_order_relaxed);
    }
    return ScanKernel(kernel);
}

namespace detail {

ScanKernel widestKernelFor(const CpuFeatures& features) noexcept
{
#if KESTRUM_X86_KERNELS
    if (!features.leaf1) return ScanKernel::sse2;
    const std::uint32_t ecx = features.leaf1Ecx;
    // The system must save the SSE and AVX register states (XCR0 bits 1 and 2).
    const bool osSavesAvx = all(ecx, bit_OSXSAVE | bit_AVX) && all(features.xcr0, 0x6);
    if (!osSavesAvx || !features.leaf7) return ScanKernel::sse2;
    const std::uint32_t ebx = features.leaf7Ebx;
    if (!all(ebx, bit_AVX2 | bit_BMI | bit_BMI2) || !all(ecx, bit_PCLMUL)) return ScanKernel::sse2;
    // AVX-512 also needs the mask and upper register states saved (bits 5 to 7).
    return all(ebx, bit_AVX512F | bit_AVX512BW) && all(features.xcr0, 0xE0) ? ScanKernel::avx512
                                                                            : ScanKernel::avx2;
#else
    (void)features;
    return ScanKernel::scalar;
#endif
}

ScanKernel kernelToRun(const char* forced, ScanKernel widest) noexcept
{
    if (forced != nullptr) {
        const std::string_view name(forced);
        for (std::size_t i = 0; i < kScanKernelCount; ++i) {
            if (kNames[i] == name) return ScanKernel(std::min(int(i), int(widest)));
        }
    }
    return widest;
}

CpuFeatures readCpuFeatures() noexcept
{
    CpuFeatures features;
#if KESTRUM_X86_KERNELS
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    features.leaf1 = __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0;
    if (!features.leaf1) return features;
    features.leaf1Ecx = ecx;
    // xgetbv is an illegal instruction unless the system has enabled it.
    if ((ecx & bit_OSXSAVE) != 0) {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        features.xcr0 = std::uint64_t(high) << 32 | low;
    }
    features.leaf7 = __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0;
    if (features.leaf7) features.leaf7Ebx = ebx;
#endif
    return features;
}

CheckFunction checkFor(ScanKernel kernel) noexcept { return kChecks[std::size_t(clamp(kernel))]; }

}  // namespace detail
}  // namespace kestrum
