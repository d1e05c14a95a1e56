// The edits that give a document one layout: one member or element a line,
// indented by depth, a blank after each colon and none elsewhere, empty
// containers closed up; only blanks change, so every value stays as it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "syntax/edits.hpp"
#include "syntax/tree.hpp"

namespace kestrum::syntax {

struct FormatOptions {
    std::optional<std::string> indent;  // the unit of indentation; the file's own when not given
};

// Returns the edits that lay out the JSON document of `tree`, each one the
// blanks between two tokens (or before the first, or after the last): the
// indentation is the file's own or the options', the line break the file's
// first, and the document ends with one exactly when it ends with any.
// Nothing when the document is no plain JSON value (it holds comments,
// JSON5 or a fault), whose layout is its author's.
[[nodiscard]] std::optional<std::vector<TextEdit>> formatEdits(const Tree& tree, const FormatOptions& options = {});

// Returns the edits of `edits` that lie within the bytes [begin, end): those
// that formatting a range of the document makes.
[[nodiscard]] std::vector<TextEdit> editsWithin(const std::vector<TextEdit>& edits, std::size_t begin, std::size_t end);

}  // namespace kestrum::syntax
