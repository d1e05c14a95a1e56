// What the reader's check works on and leaves behind, shared by the reader
// and the kernels' copies of the grammar (json_grammar.hpp).
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "kestrum/json_reader.hpp"

namespace kestrum::detail {

// The last value noted for a setting; for a string, its contents between the quotes.
// Only `begin` starts set (to null, for nothing noted): the check zeroes
// nothing else, since the other members are read only once `begin` is set.
struct Noted {
    const char* begin = nullptr;
    const char* end;
    ValueKind kind;
};

// What the check reads and what it leaves for applying the document.
struct CheckState {
    const char* begin = nullptr;
    const char* end = nullptr;
    std::vector<MemberEvent>* events = nullptr;
    // When set, the offset of the opening quote of each top-level key that
    // selects no setting, in document order (for the misspelt-key warnings).
    std::vector<std::size_t>* otherKeys = nullptr;

    ReadResult failure;
    // The top-level value's first byte.
    const char* top = nullptr;
    // The member of the top-level object whose value is being read.
    const char* keyBegin = nullptr;
    const char* keyEnd = nullptr;
    const char* valueBegin = nullptr;
    Setting setting = Setting::LogLevel;

    std::array<Noted, kSettingCount> noted;
    const char* firstWrongType = nullptr;
    std::string_view wrongTypeText;
};

// Finds the setting that a vetted raw key with an escape or a non-ASCII byte
// selects, decoding it (json_reader.cpp).
bool matchUnsureKey(const char* begin, const char* end, Setting& setting) noexcept;

// Adds the member just read, whose value ends at `valueEnd`, to `state.events` (json_reader.cpp).
void recordMember(CheckState& state, ValueKind kind, bool wanted, const char* valueEnd);

// The check of one kernel: true for a well-formed document, otherwise false
// with `state.failure` set.
using CheckFunction = bool (*)(CheckState& state);

// Each kernel's check, defined in that kernel's file (kernel_*.cpp).
bool checkScalar(CheckState& state);
bool checkSse2(CheckState& state);
bool checkAvx2(CheckState& state);
bool checkAvx512(CheckState& state);

// Returns the check of the widest supported kernel no wider than `kernel`
// (kernel_select.cpp).
CheckFunction checkFor(ScanKernel kernel) noexcept;

}  // namespace kestrum::detail
