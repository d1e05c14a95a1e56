// The mends inside one token of a configuration document: the escapes and
// control characters of a text, a text in quotes other than JSON's, quotes
// inside a text that end it too early, and bare words that JSON writes
// otherwise (True, 0x1F). The safe-fix reading calls them token by token.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/repair.hpp"

namespace kestrum::tool {

// How a text reads its backslashes.
struct TextReading {
    bool path = false;             // it is written like a Windows path or names one by its key
    bool pathBackslashes = false;  // and one of its backslashes starts no JSON escape: each is the path's
};

// Returns how the text whose bytes in `d` are [from, to) (after a quote like
// `style`, typographic when `typographic`) reads; `memberKey`: the key, as
// written, of the member of the settings object whose value it is.
[[nodiscard]] TextReading readingOf(std::string_view d, std::size_t from, std::size_t to, char style,
                                    bool typographic, std::optional<std::string_view> memberKey);

// Tells whether the quote at `closeAt`, which closes the text opened at `open`
// by a quote `width` bytes long like `style`, is the first quote like it in
// the text, and near: a text that a later quote closes (an apostrophe inside
// it) is taken for no key.
[[nodiscard]] bool closesFirst(std::string_view d, std::size_t open, std::size_t width, char style,
                               std::size_t closeAt) noexcept;

// The mends of one text.
struct TextMends {
    std::string rewritten;           // the text in JSON's double quotes, without the closing one
    std::vector<Fix> fixes;          // of a plain text: one for each escape or character mended
    std::size_t lineStart = SIZE_MAX;  // where the last line that a continuation inside it began starts
};

// Mends the text that opens at `open` with a quote `width` bytes long like
// `style` and closes at `closeAt`, read as `reading` tells. A plain text ('"')
// gets one fix for each mend; any other is rewritten whole by the caller.
[[nodiscard]] TextMends mendText(std::string_view d, std::size_t open, std::size_t width, char style,
                                 std::size_t closeAt, const TextReading& reading);

// The fix of a bare word in a value's place, and why one there has none.
struct WordMend {
    std::optional<Fix> fix;     // a literal in another case, None, a number written as JSON5 writes it
    std::string_view refusal;   // constant text, for Infinity and NaN
};

// Returns the mend of the bare word `w` at `offset`.
[[nodiscard]] WordMend mendWord(std::string_view w, std::size_t offset);

// Finds the quotes inside text values that end them too early, as in
// "say "hi" now", looking along each stretch of a line once however many
// texts stand on it. Asked in increasing order of offsets.
class InnerQuotes {
public:
    explicit InnerQuotes(std::string_view d) : d_(d) {}

    // Returns where the text value that seems to close at `end` truly ends,
    // when the quote before `end` is one of a pair inside the text: a word
    // follows it on its line, and a later quote on the line ends the
    // member, with no ':' or ',' between that would make another reading.
    // Its unsafe fix, which escapes the inner quotes, goes to `fix`;
    // otherwise `end` stands.
    [[nodiscard]] std::size_t end(std::size_t end, std::optional<Fix>& fix);

private:
    // Looks along the line from `k` for the quotes after the one at `quote`,
    // up to the first quote that ends a member, or to what no text holds
    // (a ':', a ',', a '\\', a bracket or brace, the line's end).
    void scan(std::size_t quote, std::size_t k);

    std::string_view d_;
    // The stretch looked along last: the quotes from `from_` on, before
    // `stop_`, and the one that ends the member there (SIZE_MAX: none).
    std::size_t from_ = SIZE_MAX;
    std::size_t stop_ = SIZE_MAX;
    std::size_t last_ = SIZE_MAX;
    std::vector<std::size_t> quotes_;
};

}  // namespace kestrum::tool
