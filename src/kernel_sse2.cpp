// The SSE2 kernel: sixteen bytes a block. Every x86-64 CPU has SSE2.
#include <emmintrin.h>

#include "json_grammar.hpp"
#include "splat_table.hpp"

namespace kestrum::detail {
namespace {

struct Sse2Scan {
    static constexpr std::size_t kWidth = 16;
    static constexpr std::size_t kNumberWidth = kWidth;
    static constexpr bool kIndexed = true;
    // The qualifier matters: the bare name would find this member, which would then call itself.
    // SSE2 itself has no carry-less multiplication to use instead.
    static constexpr std::uint64_t prefixXor(std::uint64_t x) noexcept { return detail::prefixXor(x); }

    // Bit i is the top bit of byte i; the 64-bit result lets callers shift it by up to 48.
    static std::uint64_t bits(__m128i hit) noexcept { return unsigned(_mm_movemask_epi8(hit)); }
    template <char C>
    static __m128i splat() noexcept
    {
        // C indexes the table, and a negative char would convert to a huge index.
        static_assert(C >= 0);
        // This load faults unless the table entry starts on a 16-byte boundary.
        return _mm_load_si128(reinterpret_cast<const __m128i*>(kSplatTable[std::size_t(C)].bytes));
    }
    template <char C>
    static __m128i eq(__m128i v) noexcept { return _mm_cmpeq_epi8(v, splat<C>()); }
    // Tells, byte by byte, whether `v - Low` is at most `Span` (unsigned).
    template <char Low, char Span>
    static __m128i within(__m128i v) noexcept
    {
        // Bytes below Low wrap round to large values, so one comparison checks both ends: with '0'
        // and 9, '/' gives 0xFF and fails while '9' gives 9 and passes. SSE2 has no unsigned byte
        // comparison, so the next line asks whether the minimum of d and Span is d itself.
        const __m128i d = _mm_sub_epi8(v, splat<Low>());
        return _mm_cmpeq_epi8(_mm_min_epu8(d, splat<Span>()), d);
    }

    static BlockClasses classify(const char* p) noexcept
    {
        BlockClasses c{};
        for (int quarter = 0; quarter < 4; ++quarter) {
            const __m128i v = load(p + 16 * quarter);
            const __m128i control = splat<0x1F>();
            const int shift = 16 * quarter;
            c.quote |= bits(eq<'"'>(v)) << shift;
            c.backslash |= bits(eq<'\\'>(v)) << shift;
            c.control |= bits(_mm_cmpeq_epi8(_mm_max_epu8(v, control), control)) << shift;
            // nonSpace leaves bits 16 to 63 clear, so its complement sets them; the mask keeps one
            // quarter from marking the later ones as whitespace.
            c.space |= (~nonSpace(p + 16 * quarter) & 0xFFFFu) << shift;
        }
        return c;
    }

    static EscapeClasses classifyEscapes(const char* p) noexcept
    {
        EscapeClasses e{};
        for (int quarter = 0; quarter < 4; ++quarter) {
            const __m128i v = load(p + 16 * quarter);
            const __m128i u = eq<'u'>(v);
            const __m128i escapable =
                _mm_or_si128(_mm_or_si128(_mm_or_si128(u, eq<'"'>(v)), _mm_or_si128(eq<'\\'>(v), eq<'/'>(v))),
                             _mm_or_si128(_mm_or_si128(eq<'b'>(v), eq<'f'>(v)),
                                          _mm_or_si128(_mm_or_si128(eq<'n'>(v), eq<'r'>(v)), eq<'t'>(v))));
            const __m128i hex =
                _mm_or_si128(within<'0', 9>(v), within<'a', 5>(_mm_or_si128(v, splat<0x20>())));
            const int shift = 16 * quarter;
            e.escapable |= bits(escapable) << shift;
            e.u |= bits(u) << shift;
            e.hex |= bits(hex) << shift;
        }
        return e;
    }

    static __m128i load(const char* p) noexcept { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

    static NumberClasses numberClasses(const char* p) noexcept
    {
        const __m128i v = load(p);
        // ORing in 0x20 lets 'E' (0x45) match 'e' (0x65); no other byte folds to it.
        return {bits(within<'0', 9>(v)), bits(_mm_or_si128(eq<'-'>(v), eq<'+'>(v))), bits(eq<'.'>(v)),
                bits(eq<'e'>(_mm_or_si128(v, splat<0x20>())))};
    }

    // Bytes of 0x80 and above raise no bit, so zero means that the sixteen bytes hold no quote,
    // backslash or control character, not that they are ASCII.
    static std::uint64_t stringSpecials(const char* p) noexcept
    {
        const __m128i v = load(p);
        const __m128i control = splat<0x1F>();
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(eq<'"'>(v), eq<'\\'>(v)),
            _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
        return unsigned(_mm_movemask_epi8(hit));
    }

    static std::uint64_t nonSpace(const char* p) noexcept
    {
        const __m128i v = load(p);
        const __m128i space = _mm_or_si128(
            _mm_or_si128(eq<' '>(v), eq<'\n'>(v)),
            _mm_or_si128(eq<'\r'>(v), eq<'\t'>(v)));
        // Flipping just the low sixteen bits keeps the rest zero, so a block of pure whitespace
        // gives exactly 0.
        return unsigned(_mm_movemask_epi8(space)) ^ 0xFFFFu;
    }
};

}  // namespace

bool checkSse2(CheckState& state) { return check<Sse2Scan>(state); }

}  // namespace kestrum::detail
