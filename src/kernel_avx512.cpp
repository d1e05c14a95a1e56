// The AVX-512 kernel: sixty-four bytes a block, compared straight into mask
// registers, but numbers judged thirty-two bytes at a time with the AVX2
// kernel's masks (avx2_blocks.hpp), which reads them faster on the machine
// measured (about 1.2x on canada.json); for documents of 16 KiB and more
// (smaller ones it hands to the AVX2 kernel). Built with AVX-512 F and BW
// (and what the AVX2 kernel needs) enabled for this file alone; run only
// where the CPU and the operating system support them.
#include "avx2_blocks.hpp"

namespace kestrum::detail {
namespace {

struct Avx512Scan : Avx2Blocks {
    static constexpr std::size_t kWidth = 64;
    static constexpr bool kIndexed = true;

    static std::uint64_t prefixXor(std::uint64_t x) noexcept { return clmulPrefixXor(x); }

    static std::uint64_t eq512(__m512i v, char c) noexcept { return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c)); }

    static BlockClasses classify(const char* p) noexcept
    {
        const __m512i v = _mm512_loadu_si512(p);
        return {eq512(v, '"'), eq512(v, '\\'), _mm512_cmplt_epu8_mask(v, _mm512_set1_epi8(0x20)), ~nonSpace(p)};
    }

    static EscapeClasses classifyEscapes(const char* p) noexcept
    {
        const __m512i v = _mm512_loadu_si512(p);
        const std::uint64_t u = eq512(v, 'u');
        const std::uint64_t escapable = u | eq512(v, '"') | eq512(v, '\\') | eq512(v, '/') | eq512(v, 'b') |
                                        eq512(v, 'f') | eq512(v, 'n') | eq512(v, 'r') | eq512(v, 't');
        const __m512i letter = _mm512_sub_epi8(_mm512_or_si512(v, _mm512_set1_epi8(0x20)), _mm512_set1_epi8('a'));
        const std::uint64_t hex =
            _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('0')), _mm512_set1_epi8(9)) |
            _mm512_cmple_epu8_mask(letter, _mm512_set1_epi8(5));
        return {escapable, u, hex};
    }

    static std::uint64_t stringSpecials(const char* p) noexcept
    {
        const __m512i v = _mm512_loadu_si512(p);
        return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"')) | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\')) |
               _mm512_cmplt_epu8_mask(v, _mm512_set1_epi8(0x20));
    }

    static std::uint64_t nonSpace(const char* p) noexcept
    {
        // Each whitespace byte is the one entry of this table that its low
        // four bits pick; bytes of 0x80 and above look up zero.
        // Bytes, low first: ' ' at 0, '\t' at 9, '\n' at 10, '\r' at 13; the
        // same sixteen in each lane.
        constexpr long long kLow = 0x20, kHigh = 0x00000D00000A0900;
        const __m512i table = _mm512_set_epi64(kHigh, kLow, kHigh, kLow, kHigh, kLow, kHigh, kLow);
        const __m512i v = _mm512_loadu_si512(p);
        return _mm512_cmpneq_epi8_mask(_mm512_shuffle_epi8(table, v), v);
    }
};

}  // namespace

// The size below which documents go to the AVX2 kernel, whose 32-byte
// blocks read them faster (measured on an AMD EPYC with AVX-512: about 1.06x
// on real configuration files, all under 12 KB).
constexpr std::size_t kWideFrom = 16384;

bool checkAvx512(CheckState& state)
{
    // The CPU runs AVX2 wherever it runs this.
    if (std::size_t(state.end - state.begin) < kWideFrom) return checkAvx2(state);
    static_assert(Avx512Scan::kIndexed);
    return checkWith<Avx512Scan, TokenCursor<Avx512Scan>>(state);
}

}  // namespace kestrum::detail
