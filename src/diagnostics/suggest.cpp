// Finds the top-level keys of a well-formed document and tells which setting
// a key that selects none was probably meant to be.
#include "diagnostics/suggest.hpp"

#include <algorithm>
#include <array>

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
            // The bytes between quotes and backslashes, the most of a text, at a stride.
            while (at_ < d_.size() && !kStringStop[static_cast<unsigned char>(d_[at_])]) ++at_;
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
            while (at_ < d_.size() && !kValueStop[static_cast<unsigned char>(d_[at_])]) ++at_;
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
// `b` is a setting's key.
int editDistance(const std::u32string& a, const std::u32string& b)
{
    constexpr int kFar = 3;
    if (a.size() > b.size() + 2 || b.size() > a.size() + 2) return kFar;
    // Both are at most a setting's key and two more long.
    std::array<std::array<int, kLongestKey + 3>, kLongestKey + 3> dist{};
    for (std::size_t i = 0; i <= a.size(); ++i) dist[i][0] = int(i);
    for (std::size_t j = 0; j <= b.size(); ++j) dist[0][j] = int(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int best = std::min({dist[i - 1][j] + 1, dist[i][j - 1] + 1, dist[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                best = std::min(best, dist[i - 2][j - 2] + 1);
            }
            dist[i][j] = best;
        }
    }
    return std::min(dist[a.size()][b.size()], kFar);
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
