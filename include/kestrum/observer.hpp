// An optional listener that the search and the reader tell what they do, for
// diagnostics. The program itself passes none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kestrum/config.hpp"
#include "kestrum/export.hpp"
#include "kestrum/result.hpp"

namespace kestrum {

// The JSON type of a member's value.
enum class ValueKind : std::uint8_t { string, number, object, array, trueValue, falseValue, null };

// Why the search did not try a candidate.
enum class SkipReason : std::uint8_t {
    noExecutablePath, // the platform did not report the executable's path
    noLocalAppData,   // LOCALAPPDATA is unset or empty
    noHomeDirectory,  // no home directory could be found
};

// One member of a top-level object whose key selects a setting.
struct MemberEvent {
    Setting setting;
    std::string_view key;     // the key as the file wrote it, escapes and all
    std::size_t keyOffset;    // offset of the key's opening quote
    std::size_t valueOffset;  // offset of the value's first byte
    std::size_t valueEnd;     // offset one past the value's last byte
    ValueKind kind;
    bool stored;              // false for null and for a value of the wrong type
};

// Receives reports from the search and the reader. Every hook does nothing
// unless overridden.
class KESTRUM_API Observer {
public:
    virtual ~Observer() = default;

    // Reports that candidate `index` (1-based) was not tried, and why.
    virtual void candidateSkipped(int index, SkipReason reason) { (void)index, (void)reason; }
    // Reports that candidate `index` is about to be read from `path`.
    virtual void candidateStarted(int index, std::string_view path) { (void)index, (void)path; }
    // Hands over the bytes of the file about to be decoded; they live until
    // documentDecoded returns.
    virtual void documentRead(std::string_view bytes) { (void)bytes; }
    // Reports a member that selects a setting, in document order. Only called
    // for well-formed documents whose top value is an object.
    virtual void member(const MemberEvent& event) { (void)event; }
    // Reports how decoding the bytes handed to documentRead ended.
    virtual void documentDecoded(const ReadResult& result) { (void)result; }
    // Reports how candidate `index` ended.
    virtual void candidateFinished(int index, const ReadResult& result) { (void)index, (void)result; }
};

}  // namespace kestrum
