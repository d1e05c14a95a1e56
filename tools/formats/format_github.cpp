// The github format: one workflow command a problem or warning, which a
// GitHub Actions runner shows as an annotation on the file's line.
#include <string>

#include "formats/format.hpp"

namespace kestrum::tool {
namespace {

// Appends `text` escaped as the runner reads a command's message: '%', CR
// and LF as %25, %0D and %0A; with `property`, ':' and ',' too, which would
// otherwise end a property.
void appendEscaped(std::string& out, std::string_view text, bool property)
{
    for (const char c : cleanText(text)) {
        switch (c) {
        case '%': out += "%25"; break;
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        case ':': out += property ? "%3A" : ":"; break;
        case ',': out += property ? "%2C" : ","; break;
        default: out.push_back(c);
        }
    }
}

// Appends one property to the list `properties`; an empty value is left out,
// as the runner would take it for none.
void appendProperty(std::string& properties, std::string_view name, std::string_view value)
{
    if (value.empty()) return;
    if (!properties.empty()) properties.push_back(',');
    properties += name;
    properties.push_back('=');
    appendEscaped(properties, value, true);
}

}  // namespace

std::string renderGithub(const std::vector<Report>& reports)
{
    std::string out;
    for (const Report& report : reports) {
        for (const Finding& f : findingsOf(report)) {
            std::string properties;
            appendProperty(properties, "file", checkedPath(report));
            if (f.line != 0) {
                const std::string line = std::to_string(f.line);
                const std::string column = std::to_string(f.column);
                appendProperty(properties, "line", line);
                appendProperty(properties, "col", column);
                appendProperty(properties, "endLine", line);
                appendProperty(properties, "endColumn", column);
            }
            appendProperty(properties, "title", "kestrum-config: " + std::string(f.rule));
            out += f.severity == Severity::error ? "::error " : "::warning ";
            out += properties;
            out += "::";
            appendEscaped(out, messageWithHint(f), false);
            out += '\n';
        }
    }
    return out;
}

}  // namespace kestrum::tool
