// What the report formats for CI systems share: the rules, the findings of a
// checked file, and text made fit for any of their documents.
#include "formats/format.hpp"

#include "utf8.hpp"

namespace kestrum::tool {

const std::array<Rule, 8> kRules = {{
    {"io", "Unreadable", "The file cannot be read.",
     "Check that the path names a regular file and that the user running the check may read it.", Level::error},
    {"syntax", "SyntaxError", "The file is not strict JSON.",
     "Mend the JSON at the place shown: the hint names the likely mistake. kestrum takes strict JSON (RFC 8259) "
     "in UTF-8 only: no comments, trailing commas, single quotes or byte-order mark.",
     Level::error},
    {"top-level", "TopLevelNotObject", "The top-level value is not an object.",
     "Write the settings as one JSON object, {\"logLevel\": \"info\", ...}, or null to set nothing.", Level::error},
    {"type", "WrongType", "A setting has a value of the wrong type.",
     "Give the setting a value of its type: webserverSecure takes true or false without quotes, every other "
     "setting a string in double quotes; null leaves the setting as it was.",
     Level::error},
    {"unknown-key", "UnknownKey", "A key selects no setting but is close to one.",
     "Spell the key as the setting that the warning names (keys match in any case); kestrum ignores the key as "
     "written, so the setting keeps its old value.",
     Level::warning},
    {"invalid-utf8", "InvalidUtf8", "The file holds bytes that are not UTF-8.",
     "Save the file as UTF-8: kestrum reads each byte that is not UTF-8 as U+FFFD, so a value that holds one is "
     "not what the file meant.",
     Level::warning},
    {"duplicate-setting", "DuplicateSetting", "Two members select the same setting.",
     "Keep one of the two members: kestrum applies both in order, so the later one wins and the earlier one is "
     "dead text.",
     Level::warning},
    {"control-character", "ControlCharacter", "An escape puts a control character into a path.",
     "A backslash starts an escape in JSON, so C:\\new holds a line feed: double each backslash of the path, or "
     "write '/' instead.",
     Level::warning},
}};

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

std::size_t ruleOf(ProblemKind kind)
{
    switch (kind) {
    case ProblemKind::io: return 0;
    case ProblemKind::syntax: return 1;
    case ProblemKind::topLevel: return 2;
    case ProblemKind::type: return 3;
    }
    return 0;
}

std::size_t ruleOf(WarningKind kind)
{
    switch (kind) {
    case WarningKind::unknownKey: return 4;
    case WarningKind::invalidUtf8: return 5;
    case WarningKind::duplicateSetting: return 6;
    case WarningKind::controlCharacter: return 7;
    }
    return 4;
}

}  // namespace

std::vector<Finding> findingsOf(const Report& report)
{
    std::vector<Finding> findings;
    for (const Candidate& c : report.candidates) {
        for (const Problem& p : c.problems) {
            Finding f{ruleOf(p.kind), p.line, p.characterColumn, p.message, p.hint, p.rule, p.end.line,
                      p.endCharacterColumn, &p.fixes};
            if (p.kind == ProblemKind::io) {
                f.message = "cannot read the file: " + p.message;
                f.column = f.endLine = f.endColumn = 0;
            }
            if (p.setting) f.message += " for \"" + std::string(settingKey(*p.setting)) + "\"";
            findings.push_back(std::move(f));
        }
        for (const Warning& w : c.warnings) {
            findings.push_back({ruleOf(w.kind), w.line, w.characterColumn, w.message, w.hint, w.rule, w.end.line,
                                w.endCharacterColumn, &w.fixes});
        }
    }
    return findings;
}

std::string messageWithHint(const Finding& finding)
{
    return finding.hint ? finding.message + "\nhint: " + *finding.hint : finding.message;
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
    case Format::json: break;
    }
    return {};
}

}  // namespace kestrum::tool
