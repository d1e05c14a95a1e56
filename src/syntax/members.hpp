// What the tree says about members: the setting a key selects, the kind of a
// value and a text's decoded bytes, each derived by one function here, for
// the engine, the language server and the commands that edit a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/config.hpp"
#include "syntax/tree.hpp"

namespace kestrum::syntax {

// The shape of a member's value as the tree holds it.
enum class ValueShape : std::uint8_t {
    none,            // the member has no value
    string,          // a double-quoted text
    singleString,    // a text in single or typographic quotes
    unclosedString,  // a text that never closes
    number,
    trueValue,
    falseValue,
    null,
    word,            // a bare word: an unquoted text, or a literal misspelt
    object,
    array,
};

// One member of an object, as the tree holds it.
struct MemberFacts {
    std::size_t node = 0;                 // the member node
    std::optional<std::size_t> keyToken;  // its key, unless it lacks one
    std::optional<std::size_t> value;     // its value node, unless it lacks one
    std::optional<Setting> setting;       // the setting its key selects, read as a person means it
    bool strictKey = false;               // the key is a double-quoted JSON text, as the loader reads keys
    ValueShape shape = ValueShape::none;
};

// Returns the value node of member `member`: its child that is not an error.
[[nodiscard]] std::optional<std::size_t> valueOf(const Tree& tree, std::size_t member) noexcept;

// Returns the top-level value node, when the document has one.
[[nodiscard]] std::optional<std::size_t> topValue(const Tree& tree) noexcept;

// Returns the members of object node `object`, in document order.
[[nodiscard]] std::vector<MemberFacts> membersOf(const Tree& tree, std::size_t object);

// Returns the members of the top-level object; none when the top-level value is not one.
[[nodiscard]] std::vector<MemberFacts> topLevelMembers(const Tree& tree);

// Returns the shape of value node `value`.
[[nodiscard]] ValueShape shapeOf(const Tree& tree, std::size_t value) noexcept;

// Returns the text a quoted token or a bare word stands for: the bytes
// between the quotes with the JSON and JSON5 escapes decoded (an escape that
// is neither keeps its backslash), or the word itself.
[[nodiscard]] std::string decodedText(std::string_view token);

// Returns the setting that a key token (quoted or bare) selects when its text,
// decoded, matches a setting's key as the loader matches keys.
[[nodiscard]] std::optional<Setting> settingOfKey(std::string_view token);

}  // namespace kestrum::syntax
