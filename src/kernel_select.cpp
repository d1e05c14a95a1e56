// Chooses the byte-scanning kernel beneath the reader: once, on the first
// decode, from the CPU's feature flags and KESTRUM_KERNEL. Nothing runs at
// start-up, so a program that never decodes pays nothing.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "check_state.hpp"

#if KESTRUM_X86_KERNELS
#include <cpuid.h>
#endif

namespace kestrum {
namespace {

constexpr std::array<std::string_view, kScanKernelCount> kNames = {"scalar", "sse2", "avx2", "avx512"};

#if KESTRUM_X86_KERNELS
// Reads the extended control register that says which register states the
// operating system saves.
std::uint64_t enabledRegisterStates() noexcept
{
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return std::uint64_t(high) << 32 | low;
}

// Returns the widest kernel that this CPU and operating system can run.
ScanKernel widestSupported() noexcept
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return ScanKernel::sse2;
    const bool clmul = (ecx & bit_PCLMUL) != 0;
    const bool osSavesAvx = (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0 &&
                            (enabledRegisterStates() & 0x6) == 0x6;
    if (!osSavesAvx || __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return ScanKernel::sse2;
    const bool avx2 = (ebx & bit_AVX2) != 0 && (ebx & bit_BMI) != 0 && (ebx & bit_BMI2) != 0 && clmul;
    if (!avx2) return ScanKernel::sse2;
    // AVX-512 also needs the mask and upper register states saved.
    const bool avx512 = (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512BW) != 0 &&
                        (enabledRegisterStates() & 0xE0) == 0xE0;
    return avx512 ? ScanKernel::avx512 : ScanKernel::avx2;
}
#else
ScanKernel widestSupported() noexcept { return ScanKernel::scalar; }
#endif

// Caches widestSupported(); the features of a running CPU do not change.
ScanKernel widest() noexcept
{
    static std::atomic<int> cached{-1};
    int kernel = cached.load(std::memory_order_relaxed);
    if (kernel < 0) {
        kernel = int(widestSupported());
        cached.store(kernel, std::memory_order_relaxed);
    }
    return ScanKernel(kernel);
}

// Returns the widest supported kernel no wider than `kernel`.
ScanKernel clamp(ScanKernel kernel) noexcept
{
    return ScanKernel(std::min(int(kernel), int(widest())));
}

ScanKernel chooseActive() noexcept
{
    const char* forced = std::getenv("KESTRUM_KERNEL");
    if (forced != nullptr) {
        const std::string_view name(forced);
        for (std::size_t i = 0; i < kScanKernelCount; ++i) {
            if (kNames[i] == name) return clamp(ScanKernel(i));
        }
    }
    return widest();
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
        kernel = int(chooseActive());
        cached.store(kernel, std::memory_order_relaxed);
    }
    return ScanKernel(kernel);
}

namespace detail {

CheckFunction checkFor(ScanKernel kernel) noexcept { return kChecks[std::size_t(clamp(kernel))]; }

}  // namespace detail
}  // namespace kestrum
