// The sarif format: one SARIF 2.1.0 log for the run, as code-scanning views
// take it, with the library's rules, each explained, and paths relative to
// the directory the run started in.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formats/format.hpp"
#include "check/render.hpp"
#include "utf8.hpp"

namespace kestrum::tool {
namespace {

// The base that relative paths are given against: the working directory.
constexpr std::string_view kSourceRoot = "%SRCROOT%";

// Appends `path` percent-encoded as a URI path: every byte but the unreserved
// characters and '/' encoded, so that no ':' can pass for a scheme and no
// '%', '#', '?', space or non-ASCII byte reaches the URI raw.
void appendUriPath(std::string& out, std::string_view path)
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

// Appends the artifactLocation of the file at `path`: an absolute path as a
// file: URI, a relative one (normalised) as a URI relative to kSourceRoot when
// the run declares it.
void appendLocation(std::string& out, std::string_view path, bool haveRoot)
{
    const std::string normal = normalisedPath(path);
    out += "\"artifactLocation\":{\"uri\":\"";
    if (normal.starts_with('/')) {
        out += "file://";
        appendUriPath(out, normal);
        out += "\"}";
        return;
    }
    appendUriPath(out, normal);
    out += '"';
    if (haveRoot) {
        out += ",\"uriBaseId\":";
        appendQuoted(out, kSourceRoot);
    }
    out += '}';
}

void appendText(std::string& out, std::string_view key, std::string_view text)
{
    out += '"';
    out += key;
    out += "\":{\"text\":";
    appendQuoted(out, text);
    out += '}';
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
                 std::string_view path, bool haveRoot)
{
    const bool safe = fixSafety(fixes) == kestrum::FixSafety::safe;
    out += ",\"fixes\":[{";
    std::string description(fixes.front().message);
    for (std::size_t i = 1; i < fixes.size(); ++i) {
        if (fixes[i].message != fixes[i - 1].message) description += "; " + std::string(fixes[i].message);
    }
    appendText(out, "description", description + (safe ? " (kestrum-config fix)" : " (kestrum-config fix --unsafe)"));
    out += ",\"artifactChanges\":[{";
    appendLocation(out, path, haveRoot);
    out += ",\"replacements\":[";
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

// Returns a rule's name, as SARIF names rules: its id in PascalCase
// ("wrong-type" is "WrongType"), with its severity after an id of one word,
// which a name must not repeat ("io" is "IoError").
std::string ruleName(const Rule& rule)
{
    const std::string_view id = rule.id;
    std::string name;
    bool start = true;
    for (const char c : id) {
        if (c == '-') {
            start = true;
            continue;
        }
        name.push_back(start && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
        start = false;
    }
    if (id.find('-') == std::string_view::npos) name += rule.severity == Severity::error ? "Error" : "Warning";
    return name;
}

// Returns an explanation as Markdown: its indented examples are code blocks
// already; in the prose, the characters that Markdown reads as markup are
// escaped, so that the text reads as it is written.
std::string markdownOf(std::string_view text)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("    ")) {
            out += line;
        } else {
            for (std::size_t i = 0; i < line.size(); ++i) {
                const char c = line[i];
                const bool markup = std::string_view("\\`*_[]<>|").find(c) != std::string_view::npos;
                const bool leading = i == 0 && std::string_view("#-+=").find(c) != std::string_view::npos;
                if (markup || leading) out += '\\';
                out += c;
            }
        }
        if (at <= text.size()) out += '\n';
    }
    return out;
}

void appendRules(std::string& out)
{
    out += "\"rules\":[";
    const std::span<const Rule> all = rules();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Rule& rule = all[i];
        if (i != 0) out += ',';
        out += "{\"id\":";
        appendQuoted(out, rule.id);
        out += ",\"name\":";
        appendQuoted(out, ruleName(rule));
        out += ',';
        appendText(out, "shortDescription", rule.summary);
        out += ",\"help\":{\"text\":";
        appendQuoted(out, rule.explanation.empty() ? rule.summary : rule.explanation);
        out += ",\"markdown\":";
        appendQuoted(out, markdownOf(rule.explanation.empty() ? rule.summary : rule.explanation));
        out += "},\"defaultConfiguration\":{\"level\":\"";
        out += rule.severity == Severity::error ? "error" : "warning";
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
    out += "}}";
    // Relative paths are relative to where the run started, given as a
    // directory's file: URI, which ends in '/'.
    const std::optional<std::string> cwd = workingDirectory();
    if (cwd && cwd->starts_with('/')) {
        out += ",\"originalUriBaseIds\":{";
        appendQuoted(out, kSourceRoot);
        out += ":{\"uri\":\"file://";
        const std::string root = normalisedPath(*cwd);
        appendUriPath(out, root);
        if (root != "/") out += '/';
        out += "\"}}";
    }
    const bool haveRoot = cwd && cwd->starts_with('/');
    // Columns count code points (see findingsOf).
    out += ",\"columnKind\":\"unicodeCodePoints\",\"results\":[";
    bool first = true;
    for (const Report& report : reports) {
        const std::string& path = checkedPath(report);
        for (const Finding& f : findingsOf(report)) {
            if (!first) out += ',';
            first = false;
            out += "{\"ruleId\":";
            appendQuoted(out, f.rule);
            out += ",\"ruleIndex\":" + std::to_string(ruleIndex(f.rule)) + ",\"level\":\"";
            out += f.severity == Severity::error ? "error" : "warning";
            out += "\",";
            appendText(out, "message", messageWithHint(f));
            out += ",\"locations\":[{\"physicalLocation\":{";
            appendLocation(out, path, haveRoot);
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
            if (f.fixes != nullptr && !f.fixes->empty()) appendFixes(out, *f.fixes, f.rule, path, haveRoot);
            out += '}';
        }
    }
    out += "]}]}\n";
    return out;
}

}  // namespace kestrum::tool
