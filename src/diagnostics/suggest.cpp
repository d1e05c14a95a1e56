// Finds the top-level keys of a well-formed document and tells which setting
// a key that selects none was probably meant to be.
#include "diagnostics/suggest.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "utf8.hpp"

namespace kestrum::tool {
namespace {

constexpr bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns a table that marks the bytes of `marks`.
constexpr std::array<bool, 256> tableOf(std::string_view marks)
{
    std::array<bool, 256> table{};
    for (const char c : marks) table[static_cast<unsigned char>(c)] = true;
    return table;
}

// The bytes that end a run inside a string, and those that matter in a value.
constexpr std::array<bool, 256> kStringStop = tableOf("\"\\");
constexpr std::array<bool, 256> kValueStop = tableOf("\"{}[],");

// Returns whether any byte of the eight in `word` is `c`.
constexpr bool holdsByte(std::uint64_t word, unsigned char c) noexcept
{
    constexpr std::uint64_t kLow = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    const std::uint64_t x = word ^ (kLow * c);
    return ((x - kLow) & ~x & kHigh) != 0;
}

// Returns how far from `at` the first byte of `d` that is one of `stops`
// lies, sixteen bytes at a time where SSE2 is there and eight at a time
// else: exact when such a byte is found, short of the end by less than a
// stride otherwise, where the caller's byte loop takes over.
template <std::size_t N>
std::size_t strideBefore(std::string_view d, std::size_t at, const char (&stops)[N]) noexcept
{
    std::size_t i = at;
#if defined(__SSE2__)
    for (; i + 16 <= d.size(); i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d.data() + i));
        __m128i hits = _mm_setzero_si128();
        for (std::size_t k = 0; k + 1 < N; ++k) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(stops[k])));
        if (const int mask = _mm_movemask_epi8(hits); mask != 0) return i + std::size_t(__builtin_ctz(unsigned(mask))) - at;
    }
#endif
    for (; i + 8 <= d.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, d.data() + i, 8);
        for (std::size_t k = 0; k + 1 < N; ++k) {
            if (holdsByte(word, static_cast<unsigned char>(stops[k]))) return i - at;
        }
    }
    return i - at;
}

// Walks a document that the reader has already found well formed, so that
// only the bounds need checking.
class Walker {
public:
    explicit Walker(std::string_view d) : d_(d) {}

    // Hands each key to `visit` as the walk comes to it; nothing is kept, so
    // that a document of a million members costs no more memory than one.
    void keys(const std::function<void(const TopLevelKey&)>& visit)
    {
        skipSpace();
        if (!take('{')) return;
        for (;;) {
            skipSpace();
            if (at_ >= d_.size() || d_[at_] != '"') return;
            const std::size_t quote = at_;
            skipString();
            visit({d_.substr(quote + 1, at_ - quote - 2), quote});
            skipSpace();
            if (!take(':')) return;
            skipSpace();
            skipValue();
            skipSpace();
            if (!take(',')) return;
        }
    }

private:
    // Moves to the next byte that `table` marks (one of `stops`), or to the
    // end: a byte at a time over a short run, where documents dense with
    // punctuation spend their time, and at a stride once the run is long.
    template <std::size_t N>
    void runTo(const std::array<bool, 256>& table, const char (&stops)[N])
    {
        const std::size_t near = std::min(d_.size(), at_ + 16);
        while (at_ < near && !table[static_cast<unsigned char>(d_[at_])]) ++at_;
        if (at_ < near || at_ == d_.size()) return;
        at_ += strideBefore(d_, at_, stops);
        while (at_ < d_.size() && !table[static_cast<unsigned char>(d_[at_])]) ++at_;
    }

    void skipSpace()
    {
        while (at_ < d_.size() && isSpace(d_[at_])) ++at_;
    }
    bool take(char c)
    {
        if (at_ >= d_.size() || d_[at_] != c) return false;
        ++at_;
        return true;
    }
    // Skips the string whose opening quote is at the current byte.
    void skipString()
    {
        for (++at_; at_ < d_.size(); ++at_) {
            // The bytes between quotes and backslashes, the most of a text.
            runTo(kStringStop, "\"\\");
            if (at_ == d_.size()) return;
            if (d_[at_] == '\\') {
                ++at_;
            } else {
                ++at_;
                return;
            }
        }
    }
    // Skips one value, nested ones counted rather than followed, so that depth costs nothing.
    void skipValue()
    {
        std::size_t depth = 0;
        while (at_ < d_.size()) {
            // Numbers, literals and whitespace say nothing of where a value ends.
            runTo(kValueStop, "\"{}[],");
            if (at_ == d_.size()) return;
            const char c = d_[at_];
            if (c == '"') {
                skipString();
            } else if (c == '{' || c == '[') {
                ++depth;
                ++at_;
            } else if (c == '}' || c == ']') {
                if (depth == 0) return;
                --depth;
                ++at_;
            } else if (c == ',' && depth == 0) {
                return;
            } else {
                ++at_;
            }
            if (depth == 0 && (c == '"' || c == '}' || c == ']')) return;
        }
    }

    std::string_view d_;
    std::size_t at_ = 0;
};

constexpr unsigned hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9') return unsigned(c - '0');
    if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
    return 0;
}

// Decodes a raw key into characters with ASCII letters in lower case. A
// surrogate escape counts as one character of its own.
std::u32string foldedCharacters(std::string_view raw)
{
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    const auto* end = p + raw.size();
    while (p < end) {
        char32_t c;
        if (*p == '\\' && end - p >= 2) {
            switch (p[1]) {
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'u': c = 0; break;
            default: c = p[1]; break;
            }
            if (p[1] == 'u' && end - p >= 6) {
                for (int i = 2; i < 6; ++i) c = c << 4 | hexValue(char(p[i]));
                p += 6;
            } else {
                p += 2;
            }
        } else if (*p < 0x80) {
            c = *p++;
        } else if (const std::size_t n = utf8SequenceLength(p, end); n == 0) {
            c = 0xFFFD;
            ++p;
        } else {
            c = *p & (0x7F >> n);
            for (std::size_t i = 1; i < n; ++i) c = c << 6 | (p[i] & 0x3F);
            p += n;
        }
        if (c >= 'A' && c <= 'Z') c += 0x20;
        out.push_back(c);
    }
    return out;
}

constexpr std::size_t kLongestKey =
    std::max_element(kSettingKeys.begin(), kSettingKeys.end(), [](std::string_view a, std::string_view b) {
        return a.size() < b.size();
    })->size();

// Returns the optimal-alignment edit distance between `a` and `b` (inserts,
// deletes, substitutions and swaps of neighbours), or 3 once it exceeds 2.
// `b` is a setting's key. Only the cells within two of the diagonal can stay
// under 3, so only they are worked out.
int editDistance(const std::u32string& a, const std::u32string& b)
{
    constexpr int kFar = 3;
    constexpr std::size_t kBand = 2;
    if (a.size() > b.size() + kBand || b.size() > a.size() + kBand) return kFar;
    // Both are at most a setting's key and two more long.
    std::array<std::array<int, kLongestKey + 3>, kLongestKey + 3> dist;
    const auto at = [&](std::size_t i, std::size_t j) {
        return (i > j ? i - j : j - i) > kBand ? kFar : dist[i][j];
    };
    for (std::size_t i = 0; i <= std::min(a.size(), kBand); ++i) dist[i][0] = int(i);
    for (std::size_t j = 0; j <= std::min(b.size(), kBand); ++j) dist[0][j] = int(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        int rowBest = kFar;
        const std::size_t first = i > kBand ? i - kBand : 1;
        const std::size_t last = std::min(b.size(), i + kBand);
        for (std::size_t j = first; j <= last; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                best = std::min(best, at(i - 2, j - 2) + 1);
            }
            dist[i][j] = std::min(best, kFar);
            rowBest = std::min(rowBest, dist[i][j]);
        }
        // Every later cell comes from this row's.
        if (rowBest >= kFar) return kFar;
    }
    return at(a.size(), b.size());
}

// The settings' keys, folded.
const std::array<std::u32string, kSettingCount>& foldedSettingKeys()
{
    static const std::array<std::u32string, kSettingCount> keys = [] {
        std::array<std::u32string, kSettingCount> folded;
        for (std::size_t i = 0; i < kSettingCount; ++i) folded[i] = foldedCharacters(kSettingKeys[i]);
        return folded;
    }();
    return keys;
}

}  // namespace

void forEachTopLevelKey(std::string_view document, const std::function<void(const TopLevelKey&)>& visit)
{
    Walker(document).keys(visit);
}

std::optional<Setting> likelySetting(std::string_view raw)
{
    // Far longer than any setting's key, however it is spelt.
    if (raw.size() > 256) return std::nullopt;
    const std::u32string key = foldedCharacters(raw);
    if (key.size() < 4 || key[0] == '$') return std::nullopt;
    std::u32string bare;
    std::copy_if(key.begin(), key.end(), std::back_inserter(bare),
                 [](char32_t c) { return c != '_' && c != '-' && c != '.' && c != ' '; });

    std::optional<Setting> best;
    int bestDistance = 3;
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const std::u32string& setting = foldedSettingKeys()[i];
        if (bare == setting) return Setting(i);
        if (const int distance = editDistance(key, setting); distance < bestDistance) {
            bestDistance = distance;
            best = Setting(i);
        }
    }
    return best;
}

}  // namespace kestrum::tool
