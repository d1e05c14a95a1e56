// The sarif format: one SARIF 2.1.0 log for the run, as code-scanning views
// take it, with a rule for each kind of problem and warning.
#include <algorithm>
#include <cstdint>
#include <string>

#include "formats/format.hpp"
#include "check/render.hpp"
#include "utf8.hpp"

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

// Returns whether `bytes` is UTF-8 throughout.
bool isUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const std::size_t n = utf8SequenceLength(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

// Appends `bytes` in base64, as SARIF gives content that is not text.
void appendBase64(std::string& out, std::string_view bytes)
{
    constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            group = group << 8 | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        }
        for (std::size_t j = 0; j < 4; ++j) {
            out.push_back(j <= n ? kDigits[(group >> (18 - 6 * j)) & 0x3F] : '=');
        }
    }
}

// Appends the fix that mends a result: its edits, made together, each by the
// byte offset and length of what it replaces (exact, whatever the line holds)
// and what it puts there.
void appendFixes(std::string& out, const std::vector<kestrum::Fix>& fixes, std::string_view rule,
                 std::string_view path)
{
    const bool safe = fixSafety(fixes) == kestrum::FixSafety::safe;
    out += ",\"fixes\":[{";
    std::string description(fixes.front().message);
    for (std::size_t i = 1; i < fixes.size(); ++i) {
        if (fixes[i].message != fixes[i - 1].message) description += "; " + std::string(fixes[i].message);
    }
    appendText(out, "description", description + (safe ? " (kestrum-config fix)" : " (kestrum-config fix --unsafe)"));
    out += ",\"artifactChanges\":[{\"artifactLocation\":{\"uri\":\"";
    appendUri(out, path);
    out += "\"},\"replacements\":[";
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        const kestrum::Fix& fix = fixes[i];
        if (i != 0) out += ',';
        out += "{\"deletedRegion\":{\"byteOffset\":" + std::to_string(fix.offset) +
               ",\"byteLength\":" + std::to_string(fix.length) + '}';
        if (!fix.replacement.empty()) {
            out += ",\"insertedContent\":{";
            if (isUtf8(fix.replacement)) {
                out += "\"text\":";
                appendQuoted(out, fix.replacement);
            } else {
                out += "\"binary\":\"";
                appendBase64(out, fix.replacement);
                out += '"';
            }
            out += '}';
        }
        out += '}';
    }
    out += "]}],\"properties\":{\"kind\":";
    appendQuoted(out, rule);
    out += ",\"safety\":\"";
    out += safe ? "safe" : "unsafe";
    out += "\"}}]";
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
        "\"version\":\"2.1.0\",\"runs\":[{\"tool\":{\"driver\":{\"name\":\"kestrum-config\","
        "\"version\":\"" KESTRUM_VERSION "\",\"semanticVersion\":\"" KESTRUM_VERSION "\",";
    appendRules(out);
    // Columns count code points (see findingsOf).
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
            // A finding spans the bytes of its mistake, a point where something
            // is missing at least one character; a file that cannot be read has no region.
            if (f.line != 0) {
                const bool empty = f.endLine == f.line && f.endColumn <= f.column;
                out += ",\"region\":{\"startLine\":" + std::to_string(f.line) +
                       ",\"startColumn\":" + std::to_string(f.column) + ",\"endLine\":" +
                       std::to_string(f.endLine) + ",\"endColumn\":" +
                       std::to_string(empty ? f.column + 1 : f.endColumn) + '}';
            }
            out += "}}]";
            if (f.fixes != nullptr && !f.fixes->empty()) appendFixes(out, *f.fixes, f.check, path);
            out += ",\"properties\":{\"rule\":";
            appendQuoted(out, f.check);
            out += '}';
            out += '}';
        }
    }
    out += "]}]}\n";
    return out;
}

}  // namespace kestrum::tool
