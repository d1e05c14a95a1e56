// Unified diffs of a document against its edited form, built from the edits
// themselves, so that a diff costs time in proportion to the document and
// the edits, whatever their number.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kestrum::tool {

// `length` bytes at `offset` replaced by `after`.
struct Edit {
    std::size_t offset;
    std::size_t length;
    std::string_view after;
};

// Returns `original` with `edits` (in document order, not overlapping) applied.
std::string applyEdits(std::string_view original, std::span<const Edit> edits);

// Returns a unified diff, with three lines of context, that turns `original`
// into `original` with `edits` applied, under the headers "--- a/NAME" and
// "+++ b/NAME" (quoted, with C escapes, when NAME holds a blank, a quote, a
// backslash or a control byte); empty when the edits change nothing. `edits` are in document
// order and do not overlap.
std::string unifiedDiff(std::string_view original, std::span<const Edit> edits, std::string_view name);

// Returns the name a diff gives `file`: as given, without leading "/" and
// "./", so that patch -p1 and git apply take it from the directory the
// name starts in (the root for an absolute one).
[[nodiscard]] std::string_view diffName(std::string_view file);

// Returns `diff` (one that unifiedDiff made) coloured as git colours diffs:
// the headers bold, the hunk ranges cyan, removed lines red and added lines
// green, each line's colour reset before its line break.
std::string colouredDiff(std::string_view diff);

}  // namespace kestrum::tool
