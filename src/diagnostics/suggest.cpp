// Tells which setting a top-level key that selects none was probably meant
// to be (the reader reports where those keys are).
#include "diagnostics/suggest.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "utf8.hpp"

namespace kestrum::tool {
namespace {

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
