// Reads UTF-16 and UTF-32 documents as the characters they hold.
#include "diagnostics/wide_text.hpp"

#include "utf8.hpp"

namespace kestrum::tool {
namespace {

constexpr bool isAscii(char c) noexcept { return c > 0 && static_cast<unsigned char>(c) < 0x80; }

std::uint32_t unitAt(std::string_view d, std::size_t at, std::size_t width, bool little) noexcept
{
    std::uint32_t unit = 0;
    for (std::size_t k = 0; k < width; ++k) {
        const auto byte = std::uint32_t(static_cast<unsigned char>(d[at + (little ? width - 1 - k : k)]));
        unit = unit << 8 | byte;
    }
    return unit;
}

}  // namespace

WideStart wideStartOf(std::string_view d) noexcept
{
    // UTF-32's little-endian mark starts as UTF-16's does: it is looked for first.
    if (d.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return {WideEncoding::utf32le, 4};
    if (d.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return {WideEncoding::utf32be, 4};
    if (d.starts_with("\xFF\xFE")) return {WideEncoding::utf16le, 2};
    if (d.starts_with("\xFE\xFF")) return {WideEncoding::utf16be, 2};
    if (d.size() >= 4 && isAscii(d[0]) && d[1] == '\0' && d[2] == '\0' && d[3] == '\0') {
        return {WideEncoding::utf32le, 0};
    }
    if (d.size() >= 4 && d[0] == '\0' && d[1] == '\0' && d[2] == '\0' && isAscii(d[3])) {
        return {WideEncoding::utf32be, 0};
    }
    if (d.size() >= 2 && isAscii(d[0]) && d[1] == '\0') return {WideEncoding::utf16le, 0};
    if (d.size() >= 2 && d[0] == '\0' && isAscii(d[1])) return {WideEncoding::utf16be, 0};
    return {};
}

std::string_view wideEncodingName(WideEncoding encoding) noexcept
{
    switch (encoding) {
    case WideEncoding::utf16le: return "UTF-16 (little-endian)";
    case WideEncoding::utf16be: return "UTF-16 (big-endian)";
    case WideEncoding::utf32le: return "UTF-32 (little-endian)";
    case WideEncoding::utf32be: return "UTF-32 (big-endian)";
    case WideEncoding::none: break;
    }
    return "UTF-8";
}

std::string_view wideAdvice(WideEncoding encoding) noexcept
{
    if (encoding == WideEncoding::utf32le || encoding == WideEncoding::utf32be) {
        return "the file is in UTF-32, and a configuration is read as UTF-8: save it as UTF-8 (iconv -f UTF-32 -t "
               "UTF-8)";
    }
    return "the file is in UTF-16, and a configuration is read as UTF-8: save it as UTF-8 (in Notepad: Save as, "
           "Encoding UTF-8; or iconv -f UTF-16 -t UTF-8)";
}

std::optional<std::string> wideToUtf8(std::string_view d, WideStart start)
{
    const bool wide32 = start.encoding == WideEncoding::utf32le || start.encoding == WideEncoding::utf32be;
    const bool little = start.encoding == WideEncoding::utf16le || start.encoding == WideEncoding::utf32le;
    const std::size_t width = wide32 ? 4 : 2;
    if (start.encoding == WideEncoding::none || d.size() < start.markLength ||
        (d.size() - start.markLength) % width != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(d.size());
    for (std::size_t at = start.markLength; at < d.size(); at += width) {
        std::uint32_t c = unitAt(d, at, width, little);
        if (!wide32 && c >= 0xD800 && c < 0xDC00) {
            // A high surrogate takes the low one after it.
            if (at + 2 * width > d.size()) return std::nullopt;
            const std::uint32_t low = unitAt(d, at + width, width, little);
            if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            at += width;
        } else if (c >= 0xD800 && c < 0xE000) {
            return std::nullopt;
        }
        if (c == 0 || c > 0x10FFFF) return std::nullopt;
        appendCodePoint(out, char32_t(c));
    }
    return out;
}

}  // namespace kestrum::tool
