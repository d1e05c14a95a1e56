// The fields of check's problems and warnings that were there before check
// named every fault, which the tests pin apart from the new ones.
#pragma once

#include <nlohmann/json.hpp>

namespace kestrum::testing {

// Returns the problems or warnings `findings` with only their kind, line,
// column, key, message, hint (of problems), fixable, suggestion and bytes.
inline nlohmann::json pinned(const nlohmann::json& findings)
{
    nlohmann::json out = nlohmann::json::array();
    for (const nlohmann::json& f : findings) {
        nlohmann::json kept = nlohmann::json::object();
        for (const char* field : {"kind", "line", "column", "key", "message", "fixable", "suggestion", "bytes"}) {
            if (f.contains(field)) kept[field] = f[field];
        }
        if (f.contains("readerStop") && f.contains("hint")) kept["hint"] = f["hint"];
        out.push_back(kept);
    }
    return out;
}

}  // namespace kestrum::testing
