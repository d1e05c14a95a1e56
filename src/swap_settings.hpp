// Exchanging the nine settings of two records, the step that lets a reload
// replace a shared record's settings under its lock without anything that can fail.
#pragma once

#include <utility>

#include "kestrum/config.hpp"

namespace kestrum {

// Exchanges the nine settings of `a` and `b`; allocates nothing and cannot fail.
inline void swapSettings(Config& a, Config& b) noexcept
{
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = static_cast<Setting>(i);
        if (isBoolean(setting)) {
            std::swap(a.WebserverSecure, b.WebserverSecure);
        } else {
            textSetting(a, setting).swap(textSetting(b, setting));
        }
    }
}

}  // namespace kestrum
