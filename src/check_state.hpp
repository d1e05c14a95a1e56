// What the reader's check works on and leaves behind, shared by the reader
// and the kernels' copies of the grammar (json_grammar.hpp).
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "kestrum/json_reader.hpp"

namespace kestrum::detail {

// The last value noted for a setting; for a string, its contents between the quotes.
struct Noted {
    const char* begin = nullptr;
    const char* end = nullptr;
    ValueKind kind = ValueKind::null;
};

// What the check reads and what it leaves for applying the document.
struct CheckState {
    const char* begin = nullptr;
    const char* end = nullptr;
    std::vector<MemberEvent>* events = nullptr;

    ReadResult failure;
    // The top-level value's first byte.
    const char* top = nullptr;
    // The member of the top-level object whose value is being read.
    const char* keyBegin = nullptr;
    const char* keyEnd = nullptr;
    const char* valueBegin = nullptr;
    bool selects = false;
    Setting setting = Setting::LogLevel;

    std::array<Noted, kSettingCount> noted{};
    const char* firstWrongType = nullptr;
    std::string_view wrongTypeText;
};

// The lengths of raw key that can select a setting: from "logLevel" to
// "certificateKeyPath" with every character written as a six-byte \u escape.
inline constexpr std::size_t kShortestSettingKey = 8;
inline constexpr std::size_t kLongestSettingRawKey = 6 * 18;

// Notes which setting, if any, the key just read selects (json_reader.cpp).
void matchKey(CheckState& state) noexcept;

// Notes which setting, if any, the key just read selects; keys of a length
// no setting has are turned away here, without a call.
inline void selectKey(CheckState& state) noexcept
{
    const std::size_t n = std::size_t(state.keyEnd - state.keyBegin);
    if (n < kShortestSettingKey || n > kLongestSettingRawKey) {
        state.selects = false;
        return;
    }
    matchKey(state);
}
// Records the top-level member whose value ends at `valueEnd` (json_reader.cpp).
void noteMember(CheckState& state, const char* valueEnd);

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
