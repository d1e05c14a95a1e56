// kestrum-config explain: the library's table of rules, read at length.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kestrum::tool {

// Returns the list of every rule: its id, severity and summary, a line each.
[[nodiscard]] std::string ruleList();

// Returns the known rule ids, separated by ", ", for a usage error.
[[nodiscard]] std::string ruleIds();

// Returns what the rule `id` finds, why it matters, an example and its fix,
// headed by its id, severity and summary; empty when there is no such rule.
[[nodiscard]] std::string explanationOf(std::string_view id);

}  // namespace kestrum::tool
