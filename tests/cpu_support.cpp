// The compiler's view of this machine's CPU features, kernel by kernel.
#include "cpu_support.hpp"

#include <utility>

namespace kestrum::testing {

std::optional<std::string> missingCpuFeature(ScanKernel kernel)
{
    if (kernel == ScanKernel::scalar) return std::nullopt;
#if defined(__x86_64__)
    __builtin_cpu_init();
    // Each kernel needs what the narrower ones need. The compiler's runtime
    // counts AVX and AVX-512 only where the system saves their registers.
    const std::pair<ScanKernel, std::pair<const char*, bool>> needs[] = {
        {ScanKernel::sse2, {"sse2", __builtin_cpu_supports("sse2") != 0}},
        {ScanKernel::avx2, {"avx2", __builtin_cpu_supports("avx2") != 0}},
        {ScanKernel::avx2, {"bmi", __builtin_cpu_supports("bmi") != 0}},
        {ScanKernel::avx2, {"bmi2", __builtin_cpu_supports("bmi2") != 0}},
        {ScanKernel::avx2, {"pclmul", __builtin_cpu_supports("pclmul") != 0}},
        {ScanKernel::avx512, {"avx512f", __builtin_cpu_supports("avx512f") != 0}},
        {ScanKernel::avx512, {"avx512bw", __builtin_cpu_supports("avx512bw") != 0}},
    };
    for (const auto& [needed, feature] : needs) {
        if (int(needed) <= int(kernel) && !feature.second) return feature.first;
    }
    return std::nullopt;
#else
    return "an x86-64 CPU";
#endif
}

ScanKernel widestKernelByCompiler()
{
    auto widest = ScanKernel::scalar;
    for (std::size_t i = 1; i < kScanKernelCount; ++i) {
        if (!missingCpuFeature(ScanKernel(i))) widest = ScanKernel(i);
    }
    return widest;
}

}  // namespace kestrum::testing
