// The AVX2 kernel: thirty-two bytes a block. Built with AVX2, BMI and
// carry-less multiplication enabled for this file alone; run only where the
// CPU reports all three.
#include <immintrin.h>

#include "json_grammar.hpp"
#include "splat_table.hpp"

namespace kestrum::detail {
namespace {

struct Avx2Scan {
    static constexpr std::size_t kWidth = 32;
    static constexpr bool kIndexed = true;

    static std::uint64_t prefixXor(std::uint64_t x) noexcept { return clmulPrefixXor(x); }

    static std::uint64_t bits(__m256i hit) noexcept { return unsigned(_mm256_movemask_epi8(hit)); }
    template <char C>
    static __m256i splat() noexcept
    {
        static_assert(C >= 0);
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(kSplatTable[std::size_t(C)].bytes));
    }
    template <char C>
    static __m256i eq(__m256i v) noexcept { return _mm256_cmpeq_epi8(v, splat<C>()); }
    // Tells, byte by byte, whether `v - Low` is at most `Span` (unsigned).
    template <char Low, char Span>
    static __m256i within(__m256i v) noexcept
    {
        const __m256i d = _mm256_sub_epi8(v, splat<Low>());
        return _mm256_cmpeq_epi8(_mm256_min_epu8(d, splat<Span>()), d);
    }

    static BlockClasses classify(const char* p) noexcept
    {
        BlockClasses c{};
        for (int half = 0; half < 2; ++half) {
            const __m256i v = load(p + 32 * half);
            const __m256i control = splat<0x1F>();
            const int shift = 32 * half;
            c.quote |= bits(eq<'"'>(v)) << shift;
            c.backslash |= bits(eq<'\\'>(v)) << shift;
            c.control |= bits(_mm256_cmpeq_epi8(_mm256_max_epu8(v, control), control)) << shift;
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
            const __m256i hex = _mm256_or_si256(within<'0', 9>(v),
                                                within<'a', 5>(_mm256_or_si256(v, splat<0x20>())));
            const int shift = 32 * half;
            e.escapable |= bits(escapable) << shift;
            e.u |= bits(u) << shift;
            e.hex |= bits(hex) << shift;
        }
        return e;
    }

    static __m256i load(const char* p) noexcept
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }

    static NumberClasses numberClasses(const char* p) noexcept
    {
        const __m256i v = load(p);
        return {bits(within<'0', 9>(v)), bits(_mm256_or_si256(eq<'-'>(v), eq<'+'>(v))), bits(eq<'.'>(v)),
                bits(eq<'e'>(_mm256_or_si256(v, splat<0x20>())))};
    }

    static std::uint64_t stringSpecials(const char* p) noexcept
    {
        // A quote or a backslash is the one entry of this table that its low
        // four bits pick (entry 0 matches no byte that the second test does
        // not already catch); control bytes are those at most 0x1F.
        const __m256i v = load(p);
        const __m256i table = constant(kSpecialTable);
        const __m256i control = splat<0x1F>();
        const __m256i hit = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v),
                                            _mm256_cmpeq_epi8(_mm256_max_epu8(v, control), control));
        return unsigned(_mm256_movemask_epi8(hit));
    }

    static std::uint64_t nonSpace(const char* p) noexcept
    {
        // Each whitespace byte is the one entry of this table that its low
        // four bits pick; bytes of 0x80 and above look up zero.
        const __m256i v = load(p);
        const __m256i space = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(constant(kSpaceTable), v), v);
        return ~unsigned(_mm256_movemask_epi8(space));
    }

private:
    // The lookup tables, in memory so that each test takes them as an
    // operand: built in registers, they would be built again at every one of
    // the grammar's many call sites.
    struct alignas(32) Bytes {
        char b[32];
    };
    static constexpr Bytes kSpaceTable = {{' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', 0, 0, '\r', 0, 0,
                                           ' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', 0, 0, '\r', 0, 0}};
    static constexpr Bytes kSpecialTable = {{1, 0, '"', 0, 0, 0, 0, 0, 0, 0, 0, 0, '\\', 0, 0, 0,
                                             1, 0, '"', 0, 0, 0, 0, 0, 0, 0, 0, 0, '\\', 0, 0, 0}};
    static __m256i constant(const Bytes& bytes) noexcept
    {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes.b));
    }
};

}  // namespace

bool checkAvx2(CheckState& state) { return check<Avx2Scan>(state); }

}  // namespace kestrum::detail
