// Helpers shared by the reader's fuzz targets: a failed check that stops the
// run, records filled with known values, and comparison of two records.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kestrum/config.hpp"

namespace kestrum::fuzz {

// Stops the run, so that libFuzzer keeps the input, when `condition` is false.
inline void require(bool condition)
{
    if (!condition) std::abort();
}

// Fills every text of `config` with `prefix` and the setting's index, and
// sets the boolean, so that a partial write shows.
inline void fill(Config& config, std::string_view prefix)
{
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = Setting(i);
        if (!isBoolean(setting)) textSetting(config, setting) = std::string(prefix) + std::to_string(i);
    }
    config.WebserverSecure = true;
}

// Tells whether `a` and `b` hold the same nine settings.
inline bool sameSettings(const Config& a, const Config& b)
{
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = Setting(i);
        if (isBoolean(setting) ? a.WebserverSecure != b.WebserverSecure
                               : textSetting(a, setting) != textSetting(b, setting)) {
            return false;
        }
    }
    return true;
}

}  // namespace kestrum::fuzz
