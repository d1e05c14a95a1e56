// The grammar's own 32-byte scans with AVX2 (a string's specials, the bytes
// that are not whitespace, a number's classes), shared by the AVX2 kernel and
// the AVX-512 one, which takes its numbers from here: judged thirty-two bytes
// at a time they read faster than sixty-four at a time on the machine
// measured (about 1.2x on canada.json). Each kernel's file compiles its own
// copy under its own instruction set.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "json_grammar.hpp"
#include "splat_table.hpp"

namespace kestrum::detail {
namespace {

struct Avx2Blocks {
    static constexpr std::size_t kWidth = 32;
    static constexpr std::size_t kNumberWidth = 32;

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
}  // namespace kestrum::detail
