// Renders the rules of the library's one table for kestrum-config explain.
#include "cli/explain.hpp"

#include <algorithm>

#include "kestrum/diagnostics.hpp"

namespace kestrum::tool {
namespace {

// Turns the library's table of rules into text: an aligned list, a run of ids or one rule at
// length. Nothing is kept between calls; the list and the long form share this wording, in which
// whatever is not an error reads as a warning.
std::string_view severityName(Severity severity)
{
    return severity == Severity::error ? "error" : "warning";
}

}  // namespace

std::string ruleList()
{
    std::size_t width = 0;
    for (const Rule& rule : rules()) width = std::max(width, rule.id.size());
    std::string out = "Rules (kestrum-config explain RULE tells more):\n";
    for (const Rule& rule : rules()) {
        std::string line = "  " + std::string(rule.id);
        line.resize(width + 4, ' ');
        line += severityName(rule.severity);
        // Nine columns hold the seven letters of "warning" and two spaces. With a widest id of 14,
        // severities start at offset 18 and summaries at 27.
        line.resize(width + 4 + 9, ' ');
        out += line + std::string(rule.summary) + "\n";
    }
    return out;
}

std::string ruleIds()
{
    std::string out;
    for (const Rule& rule : rules()) {
        if (!out.empty()) out += ", ";
        out += rule.id;
    }
    return out;
}

std::string explanationOf(std::string_view id)
{
    const Rule* rule = findRule(id);
    if (rule == nullptr) return {};
    std::string out = std::string(rule->id) + " (" + std::string(severityName(rule->severity)) + "): " +
                      std::string(rule->summary) + "\n";
    if (!rule->explanation.empty()) {
        out += "\n" + std::string(rule->explanation);
        // An explanation that already ends its last line gets no second newline.
        if (!out.ends_with('\n')) out += '\n';
    }
    return out;
}

}  // namespace kestrum::tool
