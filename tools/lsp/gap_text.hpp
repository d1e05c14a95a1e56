// A document's bytes with a gap where the last edit was, so that typing in one
// place moves only the bytes between one edit and the next, not the rest of a
// large document each time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrum::tool::lsp {

class GapText {
public:
    // Replaces the whole text.
    void assign(std::string text);
    [[nodiscard]] std::size_t size() const noexcept { return buffer_.size() - (gapEnd_ - gapStart_); }
    // Replaces the bytes [begin, end) by `with`; both at most size().
    void replace(std::size_t begin, std::size_t end, std::string_view with);
    // Returns the bytes [begin, end) in one piece, moving the gap out of them.
    [[nodiscard]] std::string_view span(std::size_t begin, std::size_t end);
    // Returns the whole text in one piece (the gap goes to the end).
    [[nodiscard]] std::string_view whole() { return span(0, size()); }

private:
    // Moves the gap to start at `at`, moving the bytes between.
    void moveGap(std::size_t at);

    std::string buffer_;
    std::size_t gapStart_ = 0;
    std::size_t gapEnd_ = 0;
};

}  // namespace kestrum::tool::lsp
