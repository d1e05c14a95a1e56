// The safe fixes of a configuration document: the smallest edit for each
// hand-editing mistake a forgiving reading of its tokens knows, found in one
// pass over the syntax tree's tokens.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/repair.hpp"
#include "kestrum/config.hpp"
#include "syntax/tree.hpp"

namespace kestrum::tool {

constexpr bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }
constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool isWordByte(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '$' ||
           c == '-' || c == '+' || c == '.';
}
constexpr char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? char(c + 0x20) : c; }

// The settings whose texts name files or programs.
constexpr bool isPathSetting(Setting setting) noexcept
{
    return setting == Setting::LogFilePath || setting == Setting::LatexEngine ||
           setting == Setting::LatexSourcePath || setting == Setting::LatexOutputPath ||
           setting == Setting::CertificatePath || setting == Setting::CertificateKeyPath;
}

// Orders fixes by offset, an insertion before a replacement at the same offset.
constexpr bool inDocumentOrder(const Fix& a, const Fix& b) noexcept
{
    return a.offset < b.offset || (a.offset == b.offset && a.length == 0 && b.length != 0);
}

// Returns the safe fix that replaces `length` bytes at `offset` by `after`.
inline Fix fixOf(std::string_view kind, std::string_view message, std::size_t offset, std::size_t length,
                 std::string after)
{
    Fix fix;
    fix.kind = kind;
    fix.offset = offset;
    fix.length = length;
    fix.after = std::move(after);
    fix.message = message;
    return fix;
}

struct SafeFixes {
    std::vector<Fix> fixes;      // in document order, not overlapping; those that rest on the
                                 // indentation are unsafe
    std::string_view refusal;    // constant text: why a fault that remains has no fix, when known
    // An item after a comma stood at an outer indentation, and the reading
    // went wrong later: the reading that closes its container there
    // (`closeAfterComma`) may make sense of the rest.
    bool dedentAfterCommaMatters = false;
    bool strayed = false;        // a token came where nothing could start, or a closer of the other kind
};

// Finds the safe fixes of the document whose tokens `tokens` holds (the
// nodes are not needed). With `closeAfterComma`, an item that the
// indentation shows to stand outside its container closes that container
// even after a comma. A document with a conflict marker, or a string or
// comment that never ends, has none: only a person can mend it.
[[nodiscard]] SafeFixes findSafeFixes(const syntax::Tree& tokens, bool closeAfterComma);

}  // namespace kestrum::tool
