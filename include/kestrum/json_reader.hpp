// Decodes a configuration document (strict JSON) into a settings record.
#pragma once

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

// Returns the constant text that describes a value of type `found` given to
// `setting`, which takes another type.
KESTRUM_API std::string_view wrongTypeMessage(Setting setting, ValueKind found) noexcept;

}  // namespace kestrum
