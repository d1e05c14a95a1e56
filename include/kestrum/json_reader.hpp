// Decodes a configuration document (strict JSON) into a settings record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kestrum/config.hpp"
#include "kestrum/export.hpp"
#include "kestrum/observer.hpp"
#include "kestrum/result.hpp"

namespace kestrum {

// Arrays and objects together nest at most this deep; the top value is level 1.
inline constexpr std::size_t kMaxDepth = 10000;

// Decodes `document` into `config`. A document that is not well formed, or
// whose top value is neither an object nor null, changes nothing. Otherwise
// each member whose key selects a setting is applied in document order: a
// string sets a text, true or false sets the boolean, null changes nothing,
// and a value of the wrong type is skipped and makes the result `wrongType`
// (the other members are still stored). Keys match case-insensitively.
KESTRUM_API ReadResult decodeConfig(std::string_view document, Config& config,
                                    Observer* observer = nullptr);

// The byte-scanning kernels beneath the reader, narrowest first. Every kernel
// gives the same result, offset, message and record on every document; they
// differ only in speed.
enum class ScanKernel : std::uint8_t { scalar, sse2, avx2, avx512 };

inline constexpr std::size_t kScanKernelCount = 4;

// Returns the kernel's name as KESTRUM_KERNEL spells it ("scalar", "sse2",
// "avx2", "avx512").
KESTRUM_API std::string_view kernelName(ScanKernel kernel) noexcept;

// Tells whether `kernel` was built and this CPU can run it.
KESTRUM_API bool kernelSupported(ScanKernel kernel) noexcept;

// Returns the kernel that decodeConfig uses, chosen on first use: the one that
// KESTRUM_KERNEL names if the CPU can run it (else the widest it can run below
// that), or the widest the CPU can run when the variable is unset or unknown.
KESTRUM_API ScanKernel activeKernel() noexcept;

// Decodes like decodeConfig with the widest kernel the CPU can run that is no
// wider than `kernel`; for tests and measurements.
KESTRUM_API ReadResult decodeConfigWith(ScanKernel kernel, std::string_view document, Config& config,
                                        Observer* observer = nullptr);

// Returns the constant text that describes a value of type `found` given to
// `setting`, which takes another type.
KESTRUM_API std::string_view wrongTypeMessage(Setting setting, ValueKind found) noexcept;

}  // namespace kestrum
