// The junit format: a JUnit XML test report with one test case a file, which
// fails, with every problem, when the file does not load.
#include <string>

#include "formats/format.hpp"

namespace kestrum::tool {
namespace {

// Appends `text` as XML character data or, with `attribute`, as an attribute
// value in double quotes. Characters that XML 1.0 cannot hold even as
// references become U+FFFD (see cleanText); breaks and tabs in attributes,
// and carriage returns anywhere, are written as references, which a reader
// keeps as they are.
void appendXml(std::string& out, std::string_view text, bool attribute)
{
    for (const char c : cleanText(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\r': out += "&#13;"; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        default: out.push_back(c);
        }
    }
}

void appendAttribute(std::string& out, std::string_view name, std::string_view value)
{
    out += ' ';
    out += name;
    out += "=\"";
    appendXml(out, value, true);
    out += '"';
}

// Returns one finding as a compiler would write it, the hint on a line of its own.
std::string describe(const std::string& path, const Finding& f)
{
    std::string line = path;
    if (f.line != 0) line += ":" + std::to_string(f.line) + ":" + std::to_string(f.column);
    line += kRules[f.rule].level == Level::warning ? ": warning: " : ": error: ";
    line += f.message + "\n";
    if (f.hint) line += "    hint: " + *f.hint + "\n";
    return line;
}

}  // namespace

std::string renderJunit(const std::vector<Report>& reports)
{
    std::size_t failures = 0;
    for (const Report& report : reports) failures += report.loaded ? 0 : 1;
    const std::string tests = std::to_string(reports.size());
    const std::string failed = std::to_string(failures);

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites";
    appendAttribute(out, "name", "kestrum-config");
    appendAttribute(out, "tests", tests);
    appendAttribute(out, "failures", failed);
    appendAttribute(out, "errors", "0");
    out += ">\n  <testsuite";
    appendAttribute(out, "name", "kestrum-config check");
    appendAttribute(out, "tests", tests);
    appendAttribute(out, "failures", failed);
    appendAttribute(out, "errors", "0");
    appendAttribute(out, "skipped", "0");
    out += ">\n";
    for (const Report& report : reports) {
        const std::string& path = checkedPath(report);
        std::string problems;
        std::string warnings;
        const Finding* firstProblem = nullptr;
        const std::vector<Finding> findings = findingsOf(report);
        std::size_t problemCount = 0;
        for (const Finding& f : findings) {
            if (kRules[f.rule].level == Level::warning) {
                warnings += describe(path, f);
            } else {
                if (firstProblem == nullptr) firstProblem = &f;
                ++problemCount;
                problems += describe(path, f);
            }
        }
        out += "    <testcase";
        appendAttribute(out, "name", path);
        appendAttribute(out, "classname", "kestrum-config.check");
        out += '>';
        if (!report.loaded) {
            std::string summary = firstProblem != nullptr ? firstProblem->message : "the file does not load";
            if (problemCount > 1) summary += " (and " + std::to_string(problemCount - 1) + " more)";
            out += "\n      <failure";
            appendAttribute(out, "message", summary);
            appendAttribute(out, "type", firstProblem != nullptr ? kRules[firstProblem->rule].id : "io");
            out += '>';
            appendXml(out, problems, false);
            out += "</failure>";
        }
        if (!warnings.empty()) {
            out += "\n      <system-out>";
            appendXml(out, warnings, false);
            out += "</system-out>";
        }
        out += report.loaded && warnings.empty() ? "</testcase>\n" : "\n    </testcase>\n";
    }
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}

}  // namespace kestrum::tool
