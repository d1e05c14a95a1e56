// What the report formats for CI systems share: the findings of a checked
// file named by the library's rules, paths made plain, and text made fit for
// any of their documents.
#include "formats/format.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "utf8.hpp"

namespace kestrum::tool {

// Flattens a checked file's report into the findings that the CI renderers walk, and supplies the
// path, text and working-directory helpers they build documents with. A name becomes a Format
// here, and renderDocument passes the reports to that format's renderer. The functions keep no
// changing state between calls, so they need no set order, but findings hold pointers into their
// report.
std::optional<Format> formatNamed(std::string_view name)
{
    for (std::size_t i = 0; i < kFormatNames.size(); ++i) {
        // The index doubles as the enum value, so both lists must keep the same order: "sarif" is
        // found at 5, which is Format::sarif.
        if (kFormatNames[i] == name) return Format(i);
    }
    return std::nullopt;
}

const std::string& checkedPath(const Report& report)
{
    // The result is a reference, so the empty fallback is static and outlives the call.
    static const std::string none;
    return report.candidates.empty() || !report.candidates.front().path ? none : *report.candidates.front().path;
}

std::vector<Finding> findingsOf(const Report& report)
{
    std::vector<Finding> findings;
    // Problems come before warnings within one candidate only; a second candidate's problems
    // follow the first one's warnings.
    for (const Candidate& c : report.candidates) {
        for (const Problem& p : c.problems) {
            Finding f{p.rule, Severity::error, p.line, p.characterColumn, p.message, p.hint, p.end.line,
                      p.endCharacterColumn, &p.fixes};
            if (p.kind == ProblemKind::io) {
                f.message = "cannot read the file: " + p.message;
                f.column = f.endLine = f.endColumn = 0;
            }
            // Runs after the io prefix is set, so the setting's key ends the message in either
            // case.
            if (p.setting) f.message += " for \"" + std::string(settingKey(*p.setting)) + "\"";
            findings.push_back(std::move(f));
        }
        for (const Warning& w : c.warnings) {
            findings.push_back({w.rule, Severity::warning, w.line, w.characterColumn, w.message, w.hint,
                                w.end.line, w.endCharacterColumn, &w.fixes});
        }
    }
    return findings;
}

std::size_t warningCount(const Report& report)
{
    std::size_t count = 0;
    for (const Finding& f : findingsOf(report)) count += f.severity == Severity::warning ? 1 : 0;
    return count;
}

std::size_t ruleIndex(std::string_view id)
{
    const std::span<const Rule> all = rules();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].id == id) return i;
    }
    return all.size();
}

std::string messageWithHint(const Finding& finding)
{
    return finding.hint ? finding.message + "\nhint: " + *finding.hint : finding.message;
}

std::string normalisedPath(std::string_view path)
{
    const bool absolute = path.starts_with('/');
    std::string out = absolute ? "/" : "";
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view element = path.substr(at, slash - at);
        // May step one past the end when no slash is left, which just ends the loop.
        at = slash + 1;
        if (element.empty() || element == ".") continue;
        // A root "/" already ends in a slash, so none is added: "/a/./b//" grows as "/", "/a",
        // "/a/b".
        if (!out.empty() && out.back() != '/') out += '/';
        out += element;
    }
    return out.empty() ? "." : out;
}

std::optional<std::string> workingDirectory()
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
        // ERANGE means only that the buffer is too small, so it doubles and tries again; any other
        // error gives up.
        if (errno != ERANGE) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

std::string cleanText(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
            out += "\xEF\xBF\xBD";
            ++p;
        } else if (const std::size_t n = utf8SequenceLength(p, end); n == 0) {
            out += "\xEF\xBF\xBD";
            // Skips a single byte, so that a valid sequence starting at the next one is still
            // kept.
            ++p;
        } else {
            // U+FFFE and U+FFFF are no characters, and XML cannot hold them.
            const bool nonCharacter = n == 3 && c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE;
            // Both sources fit the length n: U+FFFD takes three bytes, as do the two characters it
            // replaces.
            out.append(nonCharacter ? "\xEF\xBF\xBD" : reinterpret_cast<const char*>(p), n);
            p += n;
        }
    }
    return out;
}

std::string renderDocument(Format format, const std::vector<Report>& reports)
{
    switch (format) {
    case Format::github: return renderGithub(reports);
    case Format::gitlab: return renderGitlab(reports);
    case Format::sarif: return renderSarif(reports);
    case Format::junit: return renderJunit(reports);
    case Format::text:
    case Format::json:
    case Format::concise: break;
    }
    // Reached for text, json and concise, which yield an empty string.
    return {};
}

}  // namespace kestrum::tool
