// Splits the byte stream from the client into messages and frames the
// server's answers, resynchronising on the next Content-Length after garbage.
#include "lsp/framing.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace kestrum::tool::lsp {
namespace {

constexpr std::string_view kLengthField = "content-length:";
constexpr std::size_t kChunk = 65536;

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Returns the offset in `text`, at or after `from`, where "Content-Length:"
// starts in any case, or npos.
std::size_t findLengthField(std::string_view text, std::size_t from)
{
    for (std::size_t i = from; i + kLengthField.size() <= text.size(); ++i) {
        if (lower(text[i]) != 'c') continue;
        std::size_t k = 1;
        while (k < kLengthField.size() && lower(text[i + k]) == kLengthField[k]) ++k;
        if (k == kLengthField.size()) return i;
    }
    return std::string_view::npos;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// No stream carries a message this long: a larger length is garbage.
constexpr std::uint64_t kMaxClaim = std::uint64_t(1) << 56;

// Reads a Content-Length value: decimal digits only, at most kMaxClaim.
std::optional<std::uint64_t> lengthValue(std::string_view text)
{
    text = trim(text);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
        if (value > kMaxClaim) return std::nullopt;
    }
    return value;
}

// Tells whether `line` is a header field: a name of visible characters
// other than ':', then ':', then anything.
bool isField(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    return std::all_of(line.begin(), line.begin() + std::ptrdiff_t(colon),
                       [](char c) { return c > ' ' && c < 127; });
}

}  // namespace

std::size_t DescriptorSource::read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(descriptor_, buffer, size);
        if (got >= 0) return std::size_t(got);
        if (errno != EINTR) return 0;
    }
}

bool DescriptorSource::ready(int waitMs)
{
    pollfd waiting{descriptor_, POLLIN, 0};
    return ::poll(&waiting, 1, waitMs) > 0;
}

std::size_t TextSource::read(char* buffer, std::size_t size)
{
    const std::size_t n = std::min({size, chunk_, text_.size()});
    std::memcpy(buffer, text_.data(), n);
    text_.remove_prefix(n);
    return n;
}

void FrameReader::compact()
{
    // Drop what has been taken once it is most of the buffer, so that the
    // buffer stays about as large as one header and one read.
    if (start_ > kChunk && start_ * 2 > buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
}

bool FrameReader::fill()
{
    if (ended_) return false;
    const std::size_t old = buffer_.size();
    buffer_.resize(old + kChunk);
    const std::size_t got = source_.read(buffer_.data() + old, kChunk);
    buffer_.resize(old + got);
    if (got == 0) ended_ = true;
    return got != 0;
}

bool FrameReader::more(int waitMs)
{
    if (findLengthField(buffer_, start_) != std::string::npos) return true;
    return !ended_ && source_.ready(waitMs);
}

bool FrameReader::seekHeader()
{
    std::size_t from = start_;
    for (;;) {
        const std::size_t at = findLengthField(buffer_, from);
        if (at != std::string::npos) {
            start_ = at;
            return true;
        }
        // Garbage: keep only the tail that may begin the field name.
        start_ = std::max(start_, buffer_.size() - std::min(buffer_.size() - start_, kLengthField.size() - 1));
        compact();
        from = start_;
        if (!fill()) return false;
    }
}

Frame FrameReader::next()
{
    for (;;) {
        if (!seekHeader()) return {};
        // The header runs from the field to the first empty line.
        const std::size_t headerStart = start_;
        std::optional<std::uint64_t> length;
        bool bad = false;
        bool twoLengths = false;
        std::size_t lineStart = headerStart;
        std::size_t scanned = headerStart;
        bool done = false;
        while (!done && !bad) {
            const std::size_t newline = buffer_.find('\n', scanned);
            if (newline == std::string::npos) {
                scanned = buffer_.size();
                if (scanned - headerStart > kMaxHeaderBytes) {
                    bad = true;
                } else if (!fill()) {
                    return {};
                }
                continue;
            }
            if (newline - headerStart > kMaxHeaderBytes) {
                bad = true;
                continue;
            }
            std::string_view line(buffer_.data() + lineStart, newline - lineStart);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (lineStart == headerStart) {
                length = lengthValue(line.substr(kLengthField.size()));
                bad = !length.has_value();
            } else if (line.empty()) {
                done = true;
            } else if (!isField(line)) {
                // The header is not what it seemed: a blank line went missing.
                bad = true;
            } else if (findLengthField(line, 0) == 0) {
                twoLengths = true;
            }
            lineStart = scanned = newline + 1;
        }
        if (twoLengths && !bad) {
            // Which length is meant cannot be told: the whole header goes.
            start_ = lineStart;
            return {FrameKind::badHeader, {}};
        }
        if (bad) {
            // Look for the next header after this field name.
            start_ = headerStart + kLengthField.size();
            return {FrameKind::badHeader, {}};
        }
        start_ = lineStart;
        std::uint64_t want = *length;
        const bool oversized = want > kMaxMessageBytes;
        std::string body;
        if (!oversized) body.reserve(std::size_t(want));
        for (;;) {
            const auto take = std::size_t(std::min<std::uint64_t>(want, buffer_.size() - start_));
            if (!oversized) body.append(buffer_, start_, take);
            start_ += take;
            want -= take;
            if (want == 0) break;
            compact();
            if (!fill()) return {};
        }
        if (oversized) return {FrameKind::oversized, {}};
        return {FrameKind::message, std::move(body)};
    }
}

std::string frame(std::string_view body)
{
    std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}

}  // namespace kestrum::tool::lsp
