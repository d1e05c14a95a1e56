// The choice of kernel: feature sets of CPUs other than this one, each with
// the kernel it must give (a wider one would die of an illegal instruction
// there), this machine's own set held to what the compiler's CPU detection
// says, and KESTRUM_KERNEL's names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "cpu_support.hpp"
#include "kernel_choice.hpp"
#include "kestrum/json_reader.hpp"

namespace kestrum {
namespace {

using detail::CpuFeatures;

#if defined(__x86_64__)
// XCR0's register states: x87, SSE, AVX's upper halves, then AVX-512's mask
// registers, upper halves of ZMM0-15 and ZMM16-31.
constexpr std::uint64_t kX87 = 1 << 0, kSse = 1 << 1, kYmm = 1 << 2;
constexpr std::uint64_t kOpmask = 1 << 5, kZmmHigh = 1 << 6, kZmm16 = 1 << 7;
constexpr std::uint64_t kAvxStates = kX87 | kSse | kYmm;
// Holds all of kAvxStates (7), so the value is 0xE7. Clearing one of the three upper bits, as in
// 0xE7 & ~kOpmask = 0xC7, still leaves what AVX2 needs, and the choice must drop by one kernel,
// not two.
constexpr std::uint64_t kAvx512States = kAvxStates | kOpmask | kZmmHigh | kZmm16;

// Baseline for the cases below: a row clears a single bit with & ~, so a wrong kernel in that row
// points at the one requirement that was not checked.
constexpr std::uint32_t kAvx2Leaf1 = bit_SSE2 | bit_OSXSAVE | bit_AVX | bit_PCLMUL;
constexpr std::uint32_t kAvx2Leaf7 = bit_AVX2 | bit_BMI | bit_BMI2;
// Clearing an AVX-512 bit here leaves the AVX2 set complete and gives avx2, while clearing BMI2,
// which both wide kernels need, goes all the way down to sse2.
constexpr std::uint32_t kAvx512Leaf7 = kAvx2Leaf7 | bit_AVX512F | bit_AVX512BW;

TEST(KernelChoice, FollowsTheFeatureBits)
{
    const struct {
        const char* name;
        // Filled by position: whether CPUID leaf 1 exists, its bits, whether leaf 7 exists, its
        // bits, then XCR0. The CPU bits and the system's register states are separate conditions,
        // so AVX-512 bits with only x87 and SSE state saved still give sse2.
        CpuFeatures features;
        // The floor in this table is sse2, even with no CPUID leaf at all, because SSE2 belongs to
        // the x86-64 base instruction set.
        ScanKernel expected;
    } cases[] = {
        {"no CPUID leaf 1", {false, 0, false, 0, 0}, ScanKernel::sse2},
        {"nothing but SSE2", {true, bit_SSE2, true, 0, kSse}, ScanKernel::sse2},
        {"everything AVX2 needs", {true, kAvx2Leaf1, true, kAvx2Leaf7, kAvxStates}, ScanKernel::avx2},
        {"everything AVX-512 needs", {true, kAvx2Leaf1, true, kAvx512Leaf7, kAvx512States}, ScanKernel::avx512},
        {"AVX2 without BMI1", {true, kAvx2Leaf1, true, kAvx2Leaf7 & ~bit_BMI, kAvxStates}, ScanKernel::sse2},
        {"AVX2 without BMI2", {true, kAvx2Leaf1, true, kAvx2Leaf7 & ~bit_BMI2, kAvxStates}, ScanKernel::sse2},
        {"BMI without AVX2", {true, kAvx2Leaf1, true, kAvx2Leaf7 & ~bit_AVX2, kAvxStates}, ScanKernel::sse2},
        {"AVX2 without carry-less multiply", {true, kAvx2Leaf1 & ~bit_PCLMUL, true, kAvx2Leaf7, kAvxStates},
         ScanKernel::sse2},
        {"AVX2 without AVX", {true, kAvx2Leaf1 & ~bit_AVX, true, kAvx2Leaf7, kAvxStates}, ScanKernel::sse2},
        {"system without XSAVE", {true, kAvx2Leaf1 & ~bit_OSXSAVE, true, kAvx512Leaf7, 0}, ScanKernel::sse2},
        {"system saving no AVX registers", {true, kAvx2Leaf1, true, kAvx512Leaf7, kX87 | kSse}, ScanKernel::sse2},
        {"system saving AVX but not SSE registers", {true, kAvx2Leaf1, true, kAvx2Leaf7, kX87 | kYmm},
         ScanKernel::sse2},
        {"no CPUID leaf 7", {true, kAvx2Leaf1, false, 0, kAvx512States}, ScanKernel::sse2},
        {"AVX-512F without AVX-512BW", {true, kAvx2Leaf1, true, kAvx512Leaf7 & ~bit_AVX512BW, kAvx512States},
         ScanKernel::avx2},
        {"AVX-512BW without AVX-512F", {true, kAvx2Leaf1, true, kAvx512Leaf7 & ~bit_AVX512F, kAvx512States},
         ScanKernel::avx2},
        {"AVX-512 without BMI2", {true, kAvx2Leaf1, true, kAvx512Leaf7 & ~bit_BMI2, kAvx512States},
         ScanKernel::sse2},
        {"system saving AVX but not AVX-512 registers", {true, kAvx2Leaf1, true, kAvx512Leaf7, kAvxStates},
         ScanKernel::avx2},
        {"system saving no mask registers", {true, kAvx2Leaf1, true, kAvx512Leaf7, kAvx512States & ~kOpmask},
         ScanKernel::avx2},
        {"system saving no upper halves of ZMM0-15",
         {true, kAvx2Leaf1, true, kAvx512Leaf7, kAvx512States & ~kZmmHigh}, ScanKernel::avx2},
        {"system saving no ZMM16-31", {true, kAvx2Leaf1, true, kAvx512Leaf7, kAvx512States & ~kZmm16},
         ScanKernel::avx2},
        {"every bit set", {true, ~0u, true, ~0u, ~std::uint64_t(0)}, ScanKernel::avx512},
    };
    for (const auto& c : cases) {
        // Compares names rather than enumerators, so a failure prints which kernels differ.
        EXPECT_EQ(kernelName(detail::widestKernelFor(c.features)), kernelName(c.expected)) << c.name;
    }
}
#else
TEST(KernelChoice, IsScalarWithoutTheX86Kernels)
{
    // The same all-ones input that gives avx512 on x86-64 must give scalar here: the bits have no
    // say where those kernels do not exist.
    EXPECT_EQ(detail::widestKernelFor({true, ~0u, true, ~0u, ~std::uint64_t(0)}), ScanKernel::scalar);
    EXPECT_EQ(detail::widestKernelFor(detail::readCpuFeatures()), ScanKernel::scalar);
}
#endif

// The features read from this CPU give what the compiler's detection allows:
// a narrower kernel is a failure here, not a skip of the wider kernel's tests.
TEST(KernelChoice, ThisMachineGetsTheWidestKernelItRuns)
{
    // Comes from a second, separate detection, so a mistake in reading CPUID or XCR0 cannot hide
    // by appearing on both sides of the comparison.
    const ScanKernel expected = testing::widestKernelByCompiler();
    EXPECT_EQ(kernelName(detail::widestKernelFor(detail::readCpuFeatures())), kernelName(expected));
    for (std::size_t i = 0; i < kScanKernelCount; ++i) {
        const auto kernel = ScanKernel(i);
        // Relies on the enumerators counting up from 0, narrowest to widest. With avx2 expected,
        // scalar, sse2 and avx2 must be supported and avx512 must not.
        EXPECT_EQ(kernelSupported(kernel), int(kernel) <= int(expected)) << kernelName(kernel);
    }
    // A forced name may narrow the active kernel, so this holds only when the variable is unset. A
    // variable set to the empty string is not null and skips the check too.
    if (std::getenv("KESTRUM_KERNEL") == nullptr) {
        EXPECT_EQ(kernelName(activeKernel()), kernelName(expected));
    }
}

// Passes the name and the machine's widest kernel as arguments, so the rows need neither a changed
// environment nor a particular CPU.
TEST(KernelChoice, KestrumKernelNamesAKernelNoWiderThanTheMachine)
{
    const struct {
        const char* forced;
        ScanKernel widest;
        // For a known name this is the narrower of the two: avx512 on an avx2 machine gives avx2.
        // Names match exactly, so "AVX2", "avx" and "avx2 " with its trailing space count as unset
        // and give the widest.
        ScanKernel expected;
    } cases[] = {
        {nullptr, ScanKernel::avx512, ScanKernel::avx512},
        {nullptr, ScanKernel::sse2, ScanKernel::sse2},
        {"scalar", ScanKernel::avx512, ScanKernel::scalar},
        {"sse2", ScanKernel::avx512, ScanKernel::sse2},
        {"avx2", ScanKernel::avx512, ScanKernel::avx2},
        {"avx512", ScanKernel::avx512, ScanKernel::avx512},
        {"avx512", ScanKernel::avx2, ScanKernel::avx2},
        {"avx2", ScanKernel::sse2, ScanKernel::sse2},
        {"sse2", ScanKernel::scalar, ScanKernel::scalar},
        {"", ScanKernel::avx2, ScanKernel::avx2},
        {"AVX2", ScanKernel::avx512, ScanKernel::avx512},
        {"avx", ScanKernel::avx512, ScanKernel::avx512},
        {"avx2 ", ScanKernel::avx512, ScanKernel::avx512},
    };
    for (const auto& c : cases) {
        // A null pointer must not reach std::string's constructor, so it is spelled out as unset.
        // The quotes make the empty name and the trailing space visible in a failure message.
        const std::string name = c.forced == nullptr ? "unset" : std::string("\"") + c.forced + "\"";
        EXPECT_EQ(kernelName(detail::kernelToRun(c.forced, c.widest)), kernelName(c.expected))
            << name << " on a machine up to " << kernelName(c.widest);
    }
}

}  // namespace
}  // namespace kestrum
