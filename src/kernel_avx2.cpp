// The AVX2 kernel: thirty-two bytes a block. Built with AVX2, BMI and
// carry-less multiplication enabled for this file alone; run only where the
// CPU reports all three.
#include "avx2_blocks.hpp"

namespace kestrum::detail {
namespace {

struct Avx2Scan : Avx2Blocks {
    static constexpr bool kIndexed = true;

    static std::uint64_t prefixXor(std::uint64_t x) noexcept { return clmulPrefixXor(x); }

    // Each mask covers 64 bytes, read as two 32-byte halves, with bit i standing for p[i]; all 64
    // bytes from p must therefore be readable.
    static BlockClasses classify(const char* p) noexcept
    {
        BlockClasses c{};
        for (int half = 0; half < 2; ++half) {
            const __m256i v = load(p + 32 * half);
            const __m256i control = splat<0x1F>();
            const int shift = 32 * half;
            c.quote |= bits(eq<'"'>(v)) << shift;
            c.backslash |= bits(eq<'\\'>(v)) << shift;
            // The unsigned maximum equals 0x1F just when the byte is 0x1F or less, so bytes of
            // 0x80 and above, which a signed comparison would take for negative, do not count as
            // control characters.
            c.control |= bits(_mm256_cmpeq_epi8(_mm256_max_epu8(v, control), control)) << shift;
            // The complement also sets bits 32 to 63; without the mask the first half would mark
            // the whole second half as whitespace.
            c.space |= (~nonSpace(p + 32 * half) & 0xFFFFFFFFu) << shift;
        }
        return c;
    }

    static EscapeClasses classifyEscapes(const char* p) noexcept
    {
        EscapeClasses e{};
        for (int half = 0; half < 2; ++half) {
            const __m256i v = load(p + 32 * half);
            const __m256i u = eq<'u'>(v);
            const __m256i escapable = _mm256_or_si256(
                _mm256_or_si256(_mm256_or_si256(u, eq<'"'>(v)), _mm256_or_si256(eq<'\\'>(v), eq<'/'>(v))),
                _mm256_or_si256(_mm256_or_si256(eq<'b'>(v), eq<'f'>(v)),
                                _mm256_or_si256(_mm256_or_si256(eq<'n'>(v), eq<'r'>(v)), eq<'t'>(v))));
            // Digits are tested on the byte as it stands, since ORing in 0x20 would turn 0x10 into
            // '0'. Letters are folded first: 'F' lands 5 above 'a' and passes, 'G' lands 6 above
            // and fails.
            const __m256i hex = _mm256_or_si256(within<'0', 9>(v),
                                                within<'a', 5>(_mm256_or_si256(v, splat<0x20>())));
            const int shift = 32 * half;
            e.escapable |= bits(escapable) << shift;
            e.u |= bits(u) << shift;
            e.hex |= bits(hex) << shift;
        }
        return e;
    }
};

}  // namespace

bool checkAvx2(CheckState& state) { return check<Avx2Scan>(state); }

}  // namespace kestrum::detail
