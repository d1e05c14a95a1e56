// The junit format: a JUnit XML test report with one test case a file, which
// fails, with every problem, when the file does not load, and ends in an
// error when the file cannot be read at all.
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
    line += f.severity == Severity::warning ? ": warning: " : ": error: ";
    line += f.message + "\n";
    if (f.hint) line += "    hint: " + *f.hint + "\n";
    return line;
}

}  // namespace

std::string renderJunit(const std::vector<Report>& reports)
{
    // A file that cannot be read is no test that failed but one that could
    // not run, which JUnit calls an error.
    const auto unreadable = [](const Report& report) {
        return !report.candidates.empty() && report.candidates.front().outcome == Outcome::unreadable;
    };
    std::size_t failures = 0;
    std::size_t errors = 0;
    for (const Report& report : reports) {
        if (unreadable(report)) {
            ++errors;
        } else if (!report.loaded) {
            ++failures;
        }
    }
    const std::string tests = std::to_string(reports.size());
    const std::string failed = std::to_string(failures);
    const std::string erred = std::to_string(errors);

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites";
    appendAttribute(out, "name", "kestrum-config");
    appendAttribute(out, "tests", tests);
    appendAttribute(out, "failures", failed);
    appendAttribute(out, "errors", erred);
    out += ">\n  <testsuite";
    appendAttribute(out, "name", "kestrum-config check");
    appendAttribute(out, "tests", tests);
    appendAttribute(out, "failures", failed);
    appendAttribute(out, "errors", erred);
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
            if (f.severity == Severity::warning) {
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
            const std::string_view element = unreadable(report) ? "error" : "failure";
            out += "\n      <";
            out += element;
            appendAttribute(out, "message", summary);
            appendAttribute(out, "type", firstProblem != nullptr ? firstProblem->rule : "io");
            out += '>';
            appendXml(out, problems, false);
            out += "</";
            out += element;
            out += '>';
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
