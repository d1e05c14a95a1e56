// The edits that set or remove one setting's members in a document, read off
// its syntax tree: only the member that changes is touched, and a new member
// takes the file's own indentation, line ending and comma style.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/config.hpp"
#include "syntax/tree.hpp"

namespace kestrum::syntax {

// `length` bytes at `offset` replaced by `replacement`.
struct TextEdit {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::string replacement;

    bool operator==(const TextEdit&) const = default;
};

// The edits of one change of a setting, or why it cannot be made.
struct SettingEdits {
    std::vector<TextEdit> edits;      // in document order, not overlapping
    std::size_t selecting = 0;        // the top-level members that select the setting
    std::size_t changed = 0;          // of those, the ones the edits change or remove
    bool added = false;               // none selected it: the edits add a member
    std::string_view refusal;         // constant text: why nothing can be changed; empty otherwise
};

// Returns `text` as a JSON text: in double quotes, with quotes, backslashes
// and control characters escaped, every other byte as it is.
[[nodiscard]] std::string jsonText(std::string_view text);

// Returns the line break that `document` uses: its first one ("\r\n", "\n"
// or "\r"), or "\n" when it has none.
[[nodiscard]] std::string_view lineBreakOf(std::string_view document) noexcept;

// Returns the unit of indentation of the document: the indentation of its
// first top-level member (or element) that starts a line, or two spaces when
// none does.
[[nodiscard]] std::string indentUnitOf(const Tree& tree);

// Returns the edits that make `value` (a JSON value, written as it goes in
// the file) the value of `setting`: of the last top-level member that
// selects it, or of every one with `all`; when none does, a new member after
// the last one (or the only one, in place of a top-level null).
[[nodiscard]] SettingEdits setEdits(const Tree& tree, Setting setting, std::string_view value, bool all);

// Returns the edits that remove every top-level member that selects
// `setting`, with its line where it stands alone on it, and the comma that
// would be left trailing.
[[nodiscard]] SettingEdits unsetEdits(const Tree& tree, Setting setting);

// Returns `document` with `edits` (in document order, not overlapping) made.
[[nodiscard]] std::string applyTextEdits(std::string_view document, const std::vector<TextEdit>& edits);

}  // namespace kestrum::syntax
