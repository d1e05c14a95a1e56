// The base protocol's framing: messages on a byte stream, each a header of
// "Name: value" lines (Content-Length required) and a blank line, then that
// many bytes of JSON. Garbage between messages is skipped, never fatal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrum::tool::lsp {

// The largest body taken in; a longer one is skipped unread.
inline constexpr std::size_t kMaxMessageBytes = std::size_t(64) << 20;
// The longest header taken; a longer one is garbage.
inline constexpr std::size_t kMaxHeaderBytes = 8192;

// Where the frames come from: fills `buffer` with up to `size` bytes and
// returns how many it put there, 0 at the end of the stream.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    [[nodiscard]] virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // Tells whether a read would return at once (bytes or the end are there),
    // waiting up to `waitMs` milliseconds for it.
    [[nodiscard]] virtual bool ready(int waitMs) = 0;
};

// Reads a file descriptor, retrying when a signal interrupts; a read error
// ends the stream.
class DescriptorSource final : public ByteSource {
public:
    explicit DescriptorSource(int descriptor) : descriptor_(descriptor) {}
    [[nodiscard]] std::size_t read(char* buffer, std::size_t size) override;
    [[nodiscard]] bool ready(int waitMs) override;

private:
    int descriptor_;
};

// Hands out the bytes of a text, `chunk` bytes at most at a time.
class TextSource final : public ByteSource {
public:
    explicit TextSource(std::string_view text, std::size_t chunk = 4096) : text_(text), chunk_(chunk) {}
    [[nodiscard]] std::size_t read(char* buffer, std::size_t size) override;
    [[nodiscard]] bool ready(int) override { return true; }

private:
    std::string_view text_;
    std::size_t chunk_;
};

// What one call to FrameReader::next found.
enum class FrameKind : std::uint8_t {
    message,    // `body` holds a whole message
    badHeader,  // a header without a usable Content-Length; skipped up to the next one
    oversized,  // a Content-Length over kMaxMessageBytes; its body was skipped
    end,        // the stream ended (a message cut short by the end is dropped)
};

struct Frame {
    FrameKind kind = FrameKind::end;
    std::string body;
};

// Splits a byte stream into frames. Each byte is looked at a bounded number of
// times, so any stream is read in linear time.
class FrameReader {
public:
    explicit FrameReader(ByteSource& source) : source_(source) {}

    // Returns the next frame of the stream.
    [[nodiscard]] Frame next();
    // Tells whether more of the stream has arrived: a header among the bytes
    // not yet taken, or bytes (or the end) waiting at the source within
    // `waitMs` milliseconds. Taken bytes without a header do not count, so
    // that a stray line break after a message does not hold it up.
    [[nodiscard]] bool more(int waitMs = 0);

private:
    // Makes at least one more byte available; false at the end of the stream.
    // Offsets into the buffer stay valid.
    bool fill();
    // Drops the bytes before `start_` when they are most of the buffer.
    void compact();
    // Skips to the next line that starts with "Content-Length:"; false at the end.
    bool seekHeader();

    ByteSource& source_;
    std::string buffer_;
    std::size_t start_ = 0;  // first byte of `buffer_` not yet taken
    bool ended_ = false;
};

// Returns `body` framed for the wire.
[[nodiscard]] std::string frame(std::string_view body);

}  // namespace kestrum::tool::lsp
