// Renders a Report as JSON for programs or as short, scannable text for people.
#include "check/render.hpp"

#include <algorithm>
#include <cstdio>

#include "check/display_width.hpp"
#include "formats/format.hpp"
#include "utf8.hpp"

namespace kestrum::tool {
namespace {

// These words appear in both the JSON report and the candidates block of the text report, so a
// changed word reaches programs as well as people. The switch has no default, which lets a
// compiler warn when an enumerator is added without a name; the return after it covers a value
// outside the enumeration.
std::string_view outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::loaded: return "loaded";
    case Outcome::unreadable: return "unreadable";
    case Outcome::undecodable: return "undecodable";
    case Outcome::skipped: return "skipped";
    case Outcome::notTried: return "not-tried";
    }
    return {};
}

// appendJsonProblems puts the result between quotes without escaping it, so a name must hold no
// quote, backslash or control byte.
std::string_view kindName(ProblemKind kind)
{
    switch (kind) {
    case ProblemKind::io: return "io";
    case ProblemKind::syntax: return "syntax";
    case ProblemKind::topLevel: return "top-level";
    case ProblemKind::type: return "type";
    }
    return {};
}

// Returns "safe" or "unsafe" for the fixes that mend a problem or warning, or null.
std::string_view fixableJson(const std::vector<kestrum::Fix>& fixes)
{
    const std::optional<kestrum::FixSafety> safety = fixSafety(fixes);
    // The result goes into the JSON as it stands. That is why null is bare while the two words
    // below carry their own quotes.
    if (!safety) return "null";
    return *safety == kestrum::FixSafety::safe ? "\"safe\"" : "\"unsafe\"";
}

// Appends what a problem and a warning both give past their first fields: the
// engine's rule, where the finding ends and the edits that mend it.
void appendJsonFinding(std::string& out, std::string_view rule, const kestrum::Position& end,
                       const std::vector<kestrum::Fix>& fixes)
{
    // The leading comma relies on the caller having opened the object and written a field already.
    // The closing brace is left to the caller too, which lets appendJsonProblems add "readerStop"
    // afterwards.
    out += ",\"rule\":";
    appendQuoted(out, rule);
    out += ",\"endLine\":" + std::to_string(end.line) + ",\"endColumn\":" + std::to_string(end.column);
    out += ",\"fixes\":[";
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        const kestrum::Fix& fix = fixes[i];
        if (i != 0) out += ',';
        out += "{\"offset\":" + std::to_string(fix.offset) + ",\"length\":" + std::to_string(fix.length) +
               ",\"replacement\":";
        appendQuoted(out, fix.replacement);
        out += ",\"safety\":";
        out += fix.safety == kestrum::FixSafety::safe ? "\"safe\"" : "\"unsafe\"";
        out += ",\"message\":";
        appendQuoted(out, fix.message);
        out += '}';
    }
    out += ']';
}

// The fixed error text that the operations give for a candidate, if any.
std::optional<std::string_view> errorText(Outcome outcome)
{
    // For any other outcome the empty result becomes null in the JSON, by way of
    // appendOptionalQuoted.
    if (outcome == Outcome::unreadable) return kErrorUnreadable;
    if (outcome == Outcome::undecodable) return kErrorUndecodable;
    return std::nullopt;
}

// Absent text becomes a bare null and empty text becomes a pair of quotes, so a program can tell
// the two apart.
void appendOptionalQuoted(std::string& out, const std::optional<std::string_view>& text)
{
    if (text) {
        appendQuoted(out, *text);
    } else {
        out += "null";
    }
}

std::string settingValue(const Config& config, Setting setting)
{
    // Whatever setting isBoolean accepts is read from this one field, so a further boolean setting
    // needs a case of its own here.
    if (isBoolean(setting)) return config.WebserverSecure ? "true" : "false";
    // Text is quoted and escaped as in JSON for renderText as well, so an empty value stays
    // visible and a line break in a value cannot split the table.
    std::string quoted;
    appendQuoted(quoted, textSetting(config, setting));
    return quoted;
}

// ANSI styles, or nothing when colour is off.
struct Style {
    bool on;
    // With colour off each style is an empty view, so callers append styles without testing for
    // colour. The views stay valid after the Style is gone because the codes passed in are string
    // literals.
    std::string_view operator()(std::string_view code) const { return on ? code : std::string_view{}; }
    std::string_view bold() const { return (*this)("\x1b[1m"); }
    std::string_view dim() const { return (*this)("\x1b[2m"); }
    std::string_view red() const { return (*this)("\x1b[31m"); }
    std::string_view green() const { return (*this)("\x1b[32m"); }
    std::string_view yellow() const { return (*this)("\x1b[33m"); }
    std::string_view reset() const { return (*this)("\x1b[0m"); }
};

// Appends the line that says `kestrum-config fix` mends it, if it does, and
// to what it renames a misspelt key (`report` tells what the file sets already).
void appendFixable(std::string& out, std::string_view rule, const std::vector<kestrum::Fix>& fixes,
                   const Report& report, const Style& style, std::string_view indent)
{
    const std::optional<kestrum::FixSafety> safety = fixSafety(fixes);
    // Without a fix nothing is written, not even the indent, so callers can call this for each
    // finding unconditionally.
    if (!safety) return;
    out += indent;
    out += style.green();
    out += *safety == kestrum::FixSafety::safe ? "fixable with kestrum-config fix"
                                               : "fixable with kestrum-config fix --unsafe";
    // Only a misspelt key's fix renames; another fix may write a key's quotes.
    for (std::size_t i = 0; rule == "unknown-key" && i < fixes.size(); ++i) {
        // The first replacement that is a setting's key supplies the text and ends the loop;
        // renameText returns an empty string for the others. The argument false says that the
        // report describes the file before the fix, so the line numbers it holds may be quoted.
        if (const std::string rename = renameText(fixes[i].replacement, report, false); !rename.empty()) {
            out += ": " + rename;
            break;
        }
    }
    out += style.reset();
    out += '\n';
}

// Red marks a candidate that was tried and failed; yellow, by the default, one that was skipped or
// not tried. The caller has to append the reset.
std::string_view outcomeColour(const Style& style, Outcome outcome)
{
    switch (outcome) {
    case Outcome::loaded: return style.green();
    case Outcome::unreadable:
    case Outcome::undecodable: return style.red();
    default: return style.yellow();
    }
}

// Appends the excerpt, indented by `indent`, with a caret under the problem,
// as compilers do.
void appendExcerpt(std::string& out, const Excerpt& excerpt, const Style& style, std::string_view indent)
{
    const std::string lead = excerpt.cutBefore ? "..." : "";
    // An empty line (the end of a file, say) shows as one, without trailing blanks.
    if (!excerpt.text.empty() || excerpt.cutBefore || excerpt.cutAfter) out += indent;
    out += lead;
    // The padding starts as wide as what precedes the text: an indent of eight and a lead of "..."
    // give eleven blanks. It is built apart from the output because the caret's line can only
    // follow once the whole excerpt is written.
    std::string caretPad = std::string(indent) + std::string(lead.size(), ' ');
    // Plain char may be signed, which would make bytes from 0x80 up negative and let them pass the
    // tests for ASCII and control bytes below.
    const auto* bytes = reinterpret_cast<const unsigned char*>(excerpt.text.data());
    const auto* end = bytes + excerpt.text.size();
    for (std::size_t i = 0; i < excerpt.text.size();) {
        const unsigned char c = bytes[i];
        // A length of 0 means that no well-formed sequence starts here. Passing the end of the
        // text keeps a sequence that is cut off there from being read past it.
        const std::size_t n = c < 0x80 ? 1 : utf8SequenceLength(bytes + i, end);
        std::size_t columns = 1;
        if (c < 0x80) {
            // Keep tabs so that the caret lines up; show other control bytes as '?'.
            out.push_back(c == '\t' ? '\t' : (c < 0x20 || c == 0x7F) ? '?' : char(c));
        } else if (n == 0) {
            // A byte that is not UTF-8 goes as it is; a stray continuation
            // byte takes no column of its own.
            out.push_back(char(c));
            // The mask picks the bytes 0x80 to 0xBF, which continue a sequence and cannot start
            // one. Another bad byte, such as 0xFF, counts as one column.
            columns = (c & 0xC0) == 0x80 ? 0 : 1;
        } else {
            out.append(excerpt.text, i, n);
            // Wide characters take two columns, combining marks none.
            columns = columnsOf(codePointOf(std::string_view(excerpt.text).substr(i), n));
        }
        // The caret is a byte offset into the text, while the padding counts columns, so only
        // characters that start before the caret add to it. For a two-byte "é", a colon and a
        // blank with the caret at 4, the padding grows by three. A tab is repeated as a tab, since
        // its width depends on the terminal. A caret at the end of the text pads past the whole
        // line.
        if (i < excerpt.caret) caretPad.append(columns, c == '\t' ? '\t' : ' ');
        // A bad byte has length 0, so it must be stepped over by one or the loop would not end.
        i += n == 0 ? 1 : n;
    }
    if (excerpt.cutAfter) out += "...";
    out += "\n";
    out += caretPad;
    out += style.green();
    out += "^";
    out += style.reset();
    out += "\n";
}

// Returns a path as text shows it: bytes that are not UTF-8 or are control
// bytes escaped as in JSON, without the quotes.
std::string shownPath(const std::string& path)
{
    std::string quoted;
    appendQuoted(quoted, path);
    // appendQuoted writes a quote at both ends even for an empty path, so the size is at least 2
    // and the subtraction cannot wrap. A path of a, quote, b is quoted in six bytes, and the
    // middle four are returned. The escaping also keeps a line break in a path from splitting the
    // report's line.
    return quoted.substr(1, quoted.size() - 2);
}

// Appends one problem: where, what, the line with a caret, and the hint.
// `indent` leads the first line and `detail` the others.
void appendProblem(std::string& out, const Report& report, const Candidate& c, const Problem& p, const Style& style,
                   std::string_view indent, std::string_view detail)
{
    out += indent;
    out += style.bold();
    out += c.path ? shownPath(*c.path) : std::string();
    if (p.kind != ProblemKind::io) out += ":" + std::to_string(p.line) + ":" + std::to_string(p.characterColumn);
    out += ": ";
    out += style.reset();
    out += style.red();
    out += p.kind == ProblemKind::type ? "wrong type" : p.kind == ProblemKind::io ? "cannot read" : "error";
    out += style.reset();
    out += ": " + p.message;
    if (p.setting) out += " for \"" + std::string(settingKey(*p.setting)) + "\"";
    out += '\n';
    if (p.excerpt) appendExcerpt(out, *p.excerpt, style, detail);
    if (p.hint) {
        out += detail;
        out += style.bold();
        out += "hint:";
        out += style.reset();
        out += " " + *p.hint + "\n";
    }
    appendFixable(out, p.rule, p.fixes, report, style, detail);
}

void appendWarning(std::string& out, const Report& report, const Candidate& c, const Warning& w, const Style& style)
{
    out += "     ";
    out += style.bold();
    out += (c.path ? shownPath(*c.path) : std::string()) + ":" + std::to_string(w.line) + ":" +
           std::to_string(w.characterColumn) + ": ";
    out += style.reset();
    out += style.yellow();
    out += "warning";
    out += style.reset();
    out += ": " + w.message + "\n";
    appendExcerpt(out, w.excerpt, style, "        ");
    if (w.hint) {
        out += "        ";
        out += style.bold();
        out += "hint:";
        out += style.reset();
        out += " " + *w.hint + "\n";
    }
    appendFixable(out, w.rule, w.fixes, report, style, "        ");
}

// Appends the candidates block: each candidate's outcome, problems and, with
// `warnings`, its warnings.
void appendCandidates(std::string& out, const Report& report, const Style& style, bool warnings)
{
    out += style.bold();
    out += report.search ? "Candidates, in search order:" : "File:";
    out += style.reset();
    out += '\n';
    for (const Candidate& c : report.candidates) {
        out += "  " + std::to_string(c.index) + "  ";
        // A candidate that was skipped may have no path; the reason further down then says why.
        if (c.path) out += shownPath(*c.path) + "  ";
        out += outcomeColour(style, c.outcome);
        out += outcomeName(c.outcome);
        out += style.reset();
        if (c.reason) out += " (" + *c.reason + ")";
        out += '\n';
        if (c.note) {
            out += "     ";
            out += style.dim();
            out += "note: " + *c.note;
            out += style.reset();
            out += '\n';
        }
        // All problems of a candidate come before its warnings, wherever they lie in the file;
        // renderConcise is the one that merges both by position.
        for (const Problem& p : c.problems) appendProblem(out, report, c, p, style, "     ", "        ");
        if (warnings) {
            for (const Warning& w : c.warnings) appendWarning(out, report, c, w, style);
        }
    }
}

}  // namespace

std::string renameText(std::string_view replacement, const Report& report, bool applied)
{
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        // The replacement must match in full, its own quotes included, so a bare key or a fix that
        // puts in anything else matches no setting.
        if (replacement != "\"" + std::string(kSettingKeys[i]) + "\"") continue;
        std::string text = "rename the key to " + std::string(replacement);
        // Renamed, the key selects a setting that another member may set
        // already: then the later of the two wins, and the file says it twice.
        // In a report of the renamed file, the other member is the one not
        // spelt as the setting is, if either is not.
        const std::vector<Setter>& setters = report.setters[i];
        // Before the fix any recorded setter is another member, so one is enough. Once the fix is
        // applied the renamed member is counted as well, so it takes two. If one other member sets
        // the key, the tests are 1 > 0 before and 2 > 1 after.
        if (setters.size() > (applied ? 1u : 0u)) {
            // With the fix applied and each member spelt as the setting is, nothing singles out
            // the other one. The pointer is then null and the text leaves out which key it was.
            const Setter* other = !applied                   ? &setters.front()
                                  : report.firstRespelt[i]   ? &setters[*report.firstRespelt[i]]
                                                             : nullptr;
            text += ", which the file sets already";
            if (other != nullptr) {
                text += " (key \"" + other->key + "\"";
                // Lines of a report of the renamed file are not the file's own.
                if (!applied) text += " at line " + std::to_string(other->line);
                text += ")";
            }
            text += ": the later of the two would win";
        }
        return text;
    }
    // The empty string is the sign for "not a rename" that appendFixable tests for.
    return {};
}

void appendQuoted(std::string& out, std::string_view bytes)
{
    out.push_back('"');
    // Read as signed char, bytes from 0x80 up would be negative and fall into the branch for
    // control characters.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(char(c));
            ++p;
        } else if (c < 0x20) {
            switch (c) {
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                char escape[7];
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                out += escape;
            }
            }
            ++p;
        } else if (c < 0x80) {
            out.push_back(char(c));
            ++p;
        } else if (const std::size_t n = utf8SequenceLength(p, end); n == 0) {
            // These three bytes are U+FFFD in UTF-8. Only one input byte is consumed for each, so
            // a well-formed character right after a bad byte is kept.
            out += "\xEF\xBF\xBD";
            ++p;
        } else {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
        }
    }
    out.push_back('"');
}

void appendJsonProblems(std::string& out, const std::vector<Problem>& problems)
{
    out += '[';
    for (std::size_t j = 0; j < problems.size(); ++j) {
        const Problem& p = problems[j];
        if (j != 0) out += ',';
        out += "{\"kind\":\"";
        out += kindName(p.kind);
        out += "\",\"line\":" + std::to_string(p.line) + ",\"column\":" + std::to_string(p.column) + ",\"key\":";
        // The key is null when the problem concerns no particular setting.
        appendOptionalQuoted(out, p.setting ? std::optional(settingKey(*p.setting)) : std::nullopt);
        out += ",\"message\":";
        appendQuoted(out, p.message);
        out += ",\"hint\":";
        // The optional holds a view of the hint rather than a copy; the problem outlives the call,
        // so the view stays valid.
        appendOptionalQuoted(out, p.hint ? std::optional<std::string_view>(*p.hint) : std::nullopt);
        out += ",\"fixable\":";
        out += fixableJson(p.fixes);
        appendJsonFinding(out, p.rule, p.end, p.fixes);
        out += ",\"readerStop\":";
        out += p.readerStop ? "true" : "false";
        out += '}';
    }
    out += ']';
}

void appendJsonWarnings(std::string& out, const std::vector<Warning>& warnings)
{
    out += '[';
    for (std::size_t j = 0; j < warnings.size(); ++j) {
        const Warning& w = warnings[j];
        if (j != 0) out += ',';
        out += "{\"kind\":";
        // A warning's kind is the engine's rule itself, so "kind" and the later "rule" hold the
        // same text. For a problem, "kind" is the coarser word from kindName.
        appendQuoted(out, w.rule);
        out += ",\"line\":" + std::to_string(w.line) + ",\"column\":" + std::to_string(w.column) + ",\"key\":";
        // An unknown key has no setting to name, so its own text is given, with the setting it may
        // have meant as a suggestion or null. Other warnings name their setting and have no
        // "suggestion" field at all.
        if (w.kind == WarningKind::unknownKey) {
            appendQuoted(out, w.key);
            out += ",\"suggestion\":";
            appendOptionalQuoted(out, w.suggestion ? std::optional(settingKey(*w.suggestion)) : std::nullopt);
        } else {
            appendOptionalQuoted(out, w.setting ? std::optional(settingKey(*w.setting)) : std::nullopt);
        }
        if (w.kind == WarningKind::invalidUtf8) {
            out += ",\"bytes\":";
            appendQuoted(out, w.bytes);
            out += ",\"count\":" + std::to_string(w.count);
        }
        out += ",\"message\":";
        appendQuoted(out, w.message);
        out += ",\"hint\":";
        appendOptionalQuoted(out, w.hint ? std::optional<std::string_view>(*w.hint) : std::nullopt);
        out += ",\"fixable\":";
        out += fixableJson(w.fixes);
        appendJsonFinding(out, w.rule, w.end, w.fixes);
        out += '}';
    }
    out += ']';
}

std::string renderJson(const Report& report)
{
    std::string out = "{\"loaded\":";
    out += report.loaded ? "true" : "false";
    out += ",\"candidates\":[";
    for (std::size_t i = 0; i < report.candidates.size(); ++i) {
        const Candidate& c = report.candidates[i];
        if (i != 0) out += ',';
        out += "{\"index\":" + std::to_string(c.index) + ",\"path\":";
        if (c.path) {
            appendQuoted(out, *c.path);
        } else {
            out += "null";
        }
        out += ",\"outcome\":\"";
        out += outcomeName(c.outcome);
        out += "\",\"error\":";
        appendOptionalQuoted(out, errorText(c.outcome));
        out += ",\"problems\":";
        appendJsonProblems(out, c.problems);
        out += ",\"warnings\":";
        appendJsonWarnings(out, c.warnings);
        out += ",\"reason\":";
        appendOptionalQuoted(out, c.reason ? std::optional<std::string_view>(*c.reason) : std::nullopt);
        out += '}';
    }
    out += "],\"settings\":{";
    // Each setting is listed, set or not, so an unset one shows the value the configuration holds
    // anyway; "origins" tells which were set. The cast requires that kSettingKeys follow the order
    // of the Setting enumerators.
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        if (i != 0) out += ',';
        appendQuoted(out, kSettingKeys[i]);
        out += ':';
        out += settingValue(*report.settings, Setting(i));
    }
    out += "},\"origins\":{";
    // Unset settings are left out of "origins", so the index cannot tell whether a comma is due:
    // with setting 0 unset and setting 1 set, testing for i != 0 would put a comma right after the
    // brace.
    bool first = true;
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const std::vector<Setter>& setters = report.setters[i];
        if (setters.empty()) continue;
        if (!first) out += ',';
        first = false;
        // Setters are recorded in the order in which members were read, and a later one overrides
        // an earlier one, so the last is where the value came from.
        const Setter& last = setters.back();
        appendQuoted(out, kSettingKeys[i]);
        out += ":{\"candidate\":" + std::to_string(last.candidate) + ",\"line\":" + std::to_string(last.line) +
               ",\"column\":" + std::to_string(last.column) + ",\"key\":";
        appendQuoted(out, last.key);
        out += ",\"sets\":" + std::to_string(setters.size()) + '}';
    }
    out += "}}\n";
    return out;
}

std::string renderQuiet(const Report& report, bool colour)
{
    const Style style{colour};
    std::string out;
    // A report that loaded gives an empty string even when it has warnings.
    if (report.loaded) return out;
    if (report.search) {
        appendCandidates(out, report, style, false);
        return out;
    }
    for (const Candidate& c : report.candidates) {
        // For a single file there is no candidate line above, so problems start at the margin and
        // their details are indented by four.
        for (const Problem& p : c.problems) appendProblem(out, report, c, p, style, "", "    ");
    }
    return out;
}

std::string renderConcise(const Report& report, bool colour)
{
    const Style style{colour};
    std::string out;
    const std::string path = shownPath(checkedPath(report));
    // In the order of the file, as a reader goes through it.
    std::vector<Finding> findings = findingsOf(report);
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    for (const Finding& f : findings) {
        // A file that cannot be read is named at its start, so that every
        // line has the one shape that editors and grep take.
        const std::size_t line = f.line == 0 ? 1 : f.line;
        const std::size_t column = f.line == 0 ? 1 : f.column;
        out += style.bold();
        out += path + ":" + std::to_string(line) + ":" + std::to_string(column) + ":";
        out += style.reset();
        out += ' ';
        out += f.severity == Severity::error ? style.red() : style.yellow();
        out += f.severity == Severity::error ? "error" : "warning";
        out += style.reset();
        out += ' ';
        out += style.bold();
        out += f.rule;
        out += style.reset();
        out += ": ";
        // One line a finding, whatever the message holds.
        for (const char c : f.message) out += c == '\n' || c == '\r' ? ' ' : c;
        out += '\n';
    }
    return out;
}

std::string renderText(const Report& report, bool colour)
{
    const Style style{colour};
    std::string out;
    appendCandidates(out, report, style, true);
    // It stays 0 when nothing loaded, and is printed only under report.loaded.
    int loadedAt = 0;
    for (const Candidate& c : report.candidates) {
        if (c.outcome == Outcome::loaded) loadedAt = c.index;
    }

    out += '\n';
    out += style.bold();
    out += "Settings:";
    out += style.reset();
    out += '\n';
    // Values line up in a column, as far as a long one allows.
    std::size_t valueWidth = 0;
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        if (!report.setters[i].empty()) {
            // Only settings that were set count, and the cap keeps one long value from pushing the
            // origins of all others far right. Values of 6, 12 and 70 bytes give a width of 40,
            // and the longest simply runs over.
            valueWidth = std::max(valueWidth, std::min<std::size_t>(
                                                  40, settingValue(*report.settings, Setting(i)).size()));
        }
    }
    // Filled during the pass over the table but printed after it, so that the table stays
    // unbroken.
    std::string repeats;
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = Setting(i);
        std::string line = "  " + std::string(kSettingKeys[i]);
        // This must come before any style is appended, because escape codes count towards the
        // size. As resize also shortens, a key may have at most 20 bytes after the two blanks.
        line.resize(22, ' ');
        const std::vector<Setter>& setters = report.setters[i];
        if (setters.empty()) {
            line += style.dim();
            line += "not set";
            line += style.reset();
        } else {
            const Setter& last = setters.back();
            std::string value = settingValue(*report.settings, setting);
            // The test matters: without it, resize would cut a value longer than the column.
            if (value.size() < valueWidth) value.resize(valueWidth, ' ');
            line += value;
            line += style.dim();
            line += "  candidate " + std::to_string(last.candidate) + ", line " + std::to_string(last.line) +
                    ", key ";
            appendQuoted(line, last.key);
            line += style.reset();
        }
        out += line + '\n';
        if (setters.size() > 1) {
            repeats += "  " + std::string(kSettingKeys[i]) + " was set " + std::to_string(setters.size()) +
                       " times; the last one wins:\n";
            for (std::size_t j = 0; j < setters.size(); ++j) {
                const Setter& s = setters[j];
                repeats += "    candidate " + std::to_string(s.candidate) + ", line " + std::to_string(s.line) +
                           ", column " + std::to_string(s.column) + ", key ";
                appendQuoted(repeats, s.key);
                // The mark goes on the last entry, the same one whose place the table shows.
                if (j + 1 == setters.size()) repeats += "  <- wins";
                repeats += '\n';
            }
        }
    }
    if (!repeats.empty()) {
        out += '\n';
        out += style.yellow();
        out += "Set more than once:";
        out += style.reset();
        out += '\n';
        out += repeats;
    }
    out += '\n';
    if (report.loaded) {
        out += style.green();
        out += report.search ? "Loaded candidate " + std::to_string(loadedAt) + "." : "The file loads.";
    } else {
        out += style.red();
        out += report.search ? "No candidate loaded." : "The file does not load.";
    }
    out += style.reset();
    out += '\n';
    return out;
}

}  // namespace kestrum::tool
