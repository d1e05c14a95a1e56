// Documents placed flush against an inaccessible page, so that a read of a
// single byte past their end, or before their start, faults at once instead
// of finding the NUL and heap memory that lie around a std::string.
#pragma once

#include <cstddef>
#include <string_view>

#include "kestrum/config.hpp"
#include "kestrum/result.hpp"

namespace kestrum::testing {

// Which end of the copy touches the inaccessible page.
enum class Guard { afterEnd, beforeStart };

// Memory between two inaccessible pages that holds one copy at a time.
class GuardedBuffer {
public:
    GuardedBuffer() = default;
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // Copies `bytes` so that the side `guard` names touches an inaccessible
    // page; the view stays valid until the next call.
    std::string_view place(std::string_view bytes, Guard guard);

private:
    char* mapping_ = nullptr;
    std::size_t mapped_ = 0;  // bytes mapped, both guard pages included
};

// Decodes `document` with every kernel this CPU runs, from a copy whose end
// touches an inaccessible page and from one whose start does, each into a
// record filled as fillSentinels(config, secure) fills it, and checks that
// each gives `result` and `config`. A read outside the document ends the
// process with SIGSEGV, after naming the kernel, the side and the document
// on standard error.
void expectSameAgainstGuardPages(std::string_view document, const ReadResult& result, const Config& config,
                                 bool secure);

}  // namespace kestrum::testing
