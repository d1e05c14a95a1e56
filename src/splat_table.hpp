// Vector constants for the byte-scanning kernels: each ASCII byte repeated
// over thirty-two bytes. They are defined in their own file, out of the
// compiler's sight where the kernels use them, so that a comparison takes its
// constant as a memory operand instead of building it in a register again at
// each of the many places where the grammar's scans are inlined.
#pragma once

#include <array>

namespace kestrum::detail {

struct alignas(32) SplatBytes {
    unsigned char bytes[32];
};

// kSplatTable[c] holds 32 copies of the byte c, for c below 0x80.
extern const std::array<SplatBytes, 128> kSplatTable;

}  // namespace kestrum::detail
