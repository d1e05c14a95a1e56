// Faults that no fix mends, found on the syntax tree and set aside, so that
// the repair and the reader can go on to the rest of the document: each such
// fault is named once, and its bytes are masked in a copy of the document
// that keeps every offset and every line break of the original.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/tree.hpp"

namespace kestrum {

// A fault that no fix mends, at [begin, end) of the document.
struct HardFault {
    std::string_view rule;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string message;
    std::string hint;
    std::optional<std::size_t> place;  // a place the message names, put between `message` and `tail`
    std::string tail;
    bool placeInHint = false;          // the place goes between `hint` and `tail` instead
};

class Recovery {
public:
    // Parses `document` and sets aside its merge conflicts and unclosed texts.
    explicit Recovery(std::string_view document);
    // Does the same for the document whose tokens `tokens` holds, building its nodes.
    explicit Recovery(syntax::Tree tokens);

    // Returns the document with the bytes of every fault set aside masked.
    [[nodiscard]] std::string_view masked() const noexcept { return masked_; }
    [[nodiscard]] const std::vector<HardFault>& faults() const noexcept { return faults_; }
    [[nodiscard]] const syntax::Tree& tree() const noexcept { return tree_; }

    // Tells whether `a` and `b` stand on two sides of the same merge conflict.
    [[nodiscard]] bool acrossConflict(std::size_t a, std::size_t b) const noexcept;

    // Returns the masked byte ranges [begin, end), sorted and disjoint.
    [[nodiscard]] const std::vector<std::pair<std::size_t, std::size_t>>& maskedRanges() const noexcept
    {
        return ranges_;
    }

    // Tells whether any byte is masked.
    [[nodiscard]] bool masksAny() const noexcept { return !ranges_.empty(); }

    // Tells whether any byte of [begin, end) is masked.
    [[nodiscard]] bool masks(std::size_t begin, std::size_t end) const noexcept;

    // Sets aside the element of the tree that holds `offset`, where the reader
    // stopped, naming it with `fault` unless another finding names it; false
    // when that place is set aside already, and nothing changes.
    [[nodiscard]] bool setAsideAt(std::size_t offset, std::optional<HardFault> fault);

private:
    // Returns the innermost element (a value, a member or an error) that
    // holds `offset`, last, after its ancestors from the document node down.
    std::vector<std::size_t> elementAt(std::size_t offset) const;
    // Masks the element at the end of `path` (its ancestors before it), with
    // the errors after it and the comma that separates it, or, for a member's
    // value, puts a placeholder in its place.
    void maskElement(const std::vector<std::size_t>& path);
    void blank(std::size_t begin, std::size_t end);
    void placeholder(std::size_t begin, std::size_t end);
    void addRange(std::size_t begin, std::size_t end);

    // A merge conflict: its first marker, its end, and the markers between its sides.
    struct Conflict {
        std::size_t begin;
        std::size_t end;
        std::vector<std::size_t> sides;
    };

    std::string_view document_;
    std::vector<Conflict> conflicts_;
    syntax::Tree tree_;
    std::string masked_;
    std::vector<HardFault> faults_;
    std::vector<std::pair<std::size_t, std::size_t>> ranges_;  // masked [begin, end), sorted, disjoint
    std::size_t maxEnd_ = 0;                                     // the furthest end masked
    bool building_ = false;                                      // ranges_ is gathered, not yet sorted
};

}  // namespace kestrum
