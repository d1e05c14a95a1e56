// What the report formats for CI systems share: the findings of a checked
// file named by the library's rules, paths made plain, and text made fit for
// any of their documents.
#include "formats/format.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "utf8.hpp"

namespace kestrum::tool {

std::optional<Format> formatNamed(std::string_view name)
{
    for (std::size_t i = 0; i < kFormatNames.size(); ++i) {
        if (kFormatNames[i] == name) return Format(i);
    }
    return std::nullopt;
}

const std::string& checkedPath(const Report& report)
{
    static const std::string none;
    return report.candidates.empty() || !report.candidates.front().path ? none : *report.candidates.front().path;
}

namespace {

std::string_view ruleOf(ProblemKind kind)
{
    switch (kind) {
    case ProblemKind::io: return "io";
    case ProblemKind::syntax: return "syntax";
    case ProblemKind::topLevel: return "top-level";
    case ProblemKind::type: return "wrong-type";
    }
    return "io";
}

std::string_view ruleOf(WarningKind kind)
{
    return kind == WarningKind::unknownKey ? "unknown-key" : "invalid-utf8";
}

// Returns the column of a problem counted in characters: its byte column less
// the UTF-8 continuation bytes before it on its line, as far as the excerpt
// holds them (all of them unless the line was cut before the excerpt).
std::size_t characterColumn(std::size_t byteColumn, const Excerpt* excerpt)
{
    if (excerpt == nullptr) return byteColumn;
    std::size_t continuations = 0;
    for (std::size_t i = 0; i < excerpt->caret && i < excerpt->text.size(); ++i) {
        if ((static_cast<unsigned char>(excerpt->text[i]) & 0xC0) == 0x80) ++continuations;
    }
    return continuations < byteColumn ? byteColumn - continuations : byteColumn;
}

}  // namespace

std::vector<Finding> findingsOf(const Report& report)
{
    std::vector<Finding> findings;
    for (const Candidate& c : report.candidates) {
        for (const Problem& p : c.problems) {
            Finding f{ruleOf(p.kind), Severity::error, p.line, p.column, p.message, p.hint,
                      p.fix ? &*p.fix : nullptr};
            if (p.kind == ProblemKind::io) {
                f.message = "cannot read the file: " + p.message;
            } else {
                f.column = characterColumn(p.column, p.excerpt ? &*p.excerpt : nullptr);
            }
            if (p.setting) f.message += " for \"" + std::string(settingKey(*p.setting)) + "\"";
            findings.push_back(std::move(f));
        }
        for (const Warning& w : c.warnings) {
            findings.push_back({ruleOf(w.kind), Severity::warning, w.line, characterColumn(w.column, &w.excerpt),
                                w.message, std::nullopt, w.fix ? &*w.fix : nullptr});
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
        at = slash + 1;
        if (element.empty() || element == ".") continue;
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
            ++p;
        } else {
            // U+FFFE and U+FFFF are no characters, and XML cannot hold them.
            const bool nonCharacter = n == 3 && c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE;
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
    return {};
}

}  // namespace kestrum::tool
