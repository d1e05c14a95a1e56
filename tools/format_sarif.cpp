// The sarif format: one SARIF 2.1.0 log for the run, as code-scanning views
// take it, with a rule for each kind of problem and warning.
#include <string>

#include "format.hpp"
#include "render.hpp"

namespace kestrum::tool {
namespace {

// Appends `path` as a relative URI reference: every byte but the unreserved
// characters and '/' percent-encoded, so that no ':' can pass for a scheme
// and no '%', '#', '?', space or non-ASCII byte reaches the URI raw.
void appendUri(std::string& out, std::string_view path)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                                b == '-' || b == '.' || b == '_' || b == '~' || b == '/';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        }
    }
}

void appendText(std::string& out, std::string_view key, std::string_view text)
{
    out += '"';
    out += key;
    out += "\":{\"text\":";
    appendQuoted(out, text);
    out += '}';
}

void appendRules(std::string& out)
{
    out += "\"rules\":[";
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        const Rule& rule = kRules[i];
        if (i != 0) out += ',';
        out += "{\"id\":";
        appendQuoted(out, rule.id);
        out += ",\"name\":";
        appendQuoted(out, rule.name);
        out += ',';
        appendText(out, "shortDescription", rule.shortDescription);
        out += ',';
        appendText(out, "help", rule.help);
        out += ",\"defaultConfiguration\":{\"level\":\"";
        out += rule.level == Level::error ? "error" : "warning";
        out += "\"}}";
    }
    out += ']';
}

}  // namespace

std::string renderSarif(const std::vector<Report>& reports)
{
    std::string out =
        "{\"$schema\":\"https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json\","
        "\"version\":\"2.1.0\",\"runs\":[{\"tool\":{\"driver\":{\"name\":\"kestrum-config\",\"version\":\"" KESTRUM_VERSION
        "\",\"semanticVersion\":\"" KESTRUM_VERSION "\",";
    appendRules(out);
    // Columns count characters (see findingsOf), which SARIF calls code points.
    out += "}},\"columnKind\":\"unicodeCodePoints\",\"results\":[";
    bool first = true;
    for (const Report& report : reports) {
        const std::string& path = checkedPath(report);
        for (const Finding& f : findingsOf(report)) {
            const Rule& rule = kRules[f.rule];
            if (!first) out += ',';
            first = false;
            out += "{\"ruleId\":";
            appendQuoted(out, rule.id);
            out += ",\"ruleIndex\":" + std::to_string(f.rule) + ",\"level\":\"";
            out += rule.level == Level::error ? "error" : "warning";
            out += "\",";
            appendText(out, "message", messageWithHint(f));
            out += ",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":\"";
            appendUri(out, path);
            out += "\"}";
            // A problem is at one character; a file that cannot be read has no region.
            if (f.line != 0) {
                const std::string line = std::to_string(f.line);
                out += ",\"region\":{\"startLine\":" + line + ",\"startColumn\":" + std::to_string(f.column) +
                       ",\"endLine\":" + line + ",\"endColumn\":" + std::to_string(f.column + 1) + '}';
            }
            out += "}}]}";
        }
    }
    out += "]}]}\n";
    return out;
}

}  // namespace kestrum::tool
