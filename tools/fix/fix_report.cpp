// Places check's findings on a repaired document back in the document as it
// was, and renders what fix did with each FILE.
#include "fix/fix_report.hpp"

#include <algorithm>
#include <cctype>

#include "diagnostics/position.hpp"
#include "check/render.hpp"
#include "utf8.hpp"

namespace kestrum::tool {
namespace {

// Returns the offset at which each line of `document` starts.
std::vector<std::size_t> lineStartsOf(std::string_view document)
{
    // The first line starts at 0 even in an empty document, so the list is never empty and its
    // first entry is 0; the lookups below rely on both.
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < document.size(); ++i) {
        const char c = document[i];
        // LF, CRLF and a CR alone each end one line, as check counts them.
        if (c == '\n' || (c == '\r' && (i + 1 == document.size() || document[i + 1] != '\n'))) {
            // In "a\r\nb\n" the CR is passed over because an LF follows it, and the starts are 0,
            // 3 and 5. A final line end thus opens one more, empty line at the document's end.
            starts.push_back(i + 1);
        }
    }
    return starts;
}

// Moves offsets in a repaired document to the offsets in the original that
// they came from: past a fix by what it added or removed, and into a fix's
// replacement to where the fix starts.
class Relocator {
public:
    // `applied` must be in document order without overlaps, with offsets in the original, since
    // the shift adds up from fix to fix. It is held by reference and both documents as views, so
    // all three must outlive the relocator.
    Relocator(std::string_view original, std::string_view repaired, const std::vector<Fix>& applied)
        : original_(original),
          repaired_(repaired),
          applied_(applied),
          lineStarts_(lineStartsOf(repaired)),
          originalLineStarts_(lineStartsOf(original))
    {
        // If a fix at 10 replaces 1 byte with 3, its replacement starts at 10 and the shift
        // becomes 2; a fix at original offset 20 then starts at 22 in the repaired document.
        std::ptrdiff_t shift = 0;
        for (const Fix& fix : applied) {
            starts_.push_back(std::size_t(std::ptrdiff_t(fix.offset) + shift));
            shift += std::ptrdiff_t(fix.after.size()) - std::ptrdiff_t(fix.length);
            shifts_.push_back(shift);
        }
    }

    // Returns the original offset of the repaired document's line and column.
    std::size_t originalOffset(Position p) const { return originalOffset(offsetOf(p)); }

    // Returns the original offset of an offset in the repaired document.
    std::size_t originalOffset(std::size_t offset) const
    {
        // The last fix that starts at or before `offset`.
        const auto next = std::upper_bound(starts_.begin(), starts_.end(), offset);
        // Text before the first fix has not moved.
        if (next == starts_.begin()) return offset;
        const std::size_t i = std::size_t(next - starts_.begin()) - 1;
        // A replacement of 3 bytes starting at 10 maps 10 to 12 back to the fix's own offset. A
        // pure deletion has no such range, so the offset at its start takes the shift below
        // instead: after 1 byte is removed at 10, repaired offset 10 becomes 11.
        if (offset < starts_[i] + applied_[i].after.size()) return applied_[i].offset;
        return std::size_t(std::ptrdiff_t(offset) - shifts_[i]);
    }

    // Rewrites each "line L, column C" of `text` to the original's.
    std::string moveNamedPlaces(const std::string& text) const
    {
        static constexpr std::string_view kLine = "line ";
        static constexpr std::string_view kColumn = ", column ";
        std::string out;
        std::size_t at = 0;
        for (;;) {
            const std::size_t found = text.find(kLine, at);
            if (found == std::string::npos) break;
            std::size_t p = found + kLine.size();
            const std::size_t lineEnd = digitsEnd(text, p);
            if (lineEnd == p || text.compare(lineEnd, kColumn.size(), kColumn) != 0) {
                out.append(text, at, p - at);
                at = p;
                continue;
            }
            p = lineEnd + kColumn.size();
            const std::size_t columnEnd = digitsEnd(text, p);
            if (columnEnd == p) {
                out.append(text, at, p - at);
                at = p;
                continue;
            }
            const Position named{std::stoul(text.substr(found + kLine.size(), lineEnd - found - kLine.size())),
                                 std::stoul(text.substr(p, columnEnd - p))};
            out.append(text, at, found - at);
            // Many findings name places: each is looked up among the line starts.
            const std::size_t offset = std::min(originalOffset(offsetOfCharacter(named)), original_.size());
            const auto line = std::upper_bound(originalLineStarts_.begin(), originalLineStarts_.end(), offset);
            const auto lineNumber = std::size_t(line - originalLineStarts_.begin());
            const kestrum::Position place{offset, lineNumber, offset - *(line - 1) + 1};
            out += "line " + std::to_string(lineNumber) + ", column " +
                   std::to_string(kestrum::columnIn(original_, place, kestrum::ColumnUnit::codePoints));
            at = columnEnd;
        }
        out.append(text, at);
        return out;
    }

private:
    static std::size_t digitsEnd(const std::string& text, std::size_t p)
    {
        while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) ++p;
        // A result equal to the `p` passed in tells the caller that no digit stands there.
        return p;
    }

    std::size_t offsetOf(Position p) const
    {
        const std::size_t line = std::clamp<std::size_t>(p.line, 1, lineStarts_.size());
        return std::min(repaired_.size(), lineStarts_[line - 1] + (p.column == 0 ? 0 : p.column - 1));
    }

    // Returns the offset in the repaired document of a line and a column
    // counted in characters, as the words of messages count them.
    std::size_t offsetOfCharacter(Position p) const
    {
        const std::size_t line = std::clamp<std::size_t>(p.line, 1, lineStarts_.size());
        const auto* const begin = reinterpret_cast<const unsigned char*>(repaired_.data());
        const auto* const end = begin + repaired_.size();
        const unsigned char* at = begin + lineStarts_[line - 1];
        for (std::size_t column = 1; column < p.column && at < end && *at != '\n' && *at != '\r'; ++column) {
            const std::size_t n = utf8SequenceLength(at, end);
            at += n == 0 ? 1 : n;
        }
        return std::size_t(at - begin);
    }

    std::string_view original_;
    std::string_view repaired_;
    // A reference, not a copy: the fixes must not change or go away while the relocator is in use.
    const std::vector<Fix>& applied_;
    std::vector<std::size_t> lineStarts_;          // of the repaired document
    std::vector<std::size_t> originalLineStarts_;  // of the original
    std::vector<std::size_t> starts_;      // of each fix's replacement in the repaired document
    std::vector<std::ptrdiff_t> shifts_;   // repaired minus original offsets after each fix
};

std::string plural(std::size_t n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Appends one fix as PATH:LINE:COL: LABEL: the fault: what the fix does
// (rule), at the place of the fault that it mends; a rename names its
// target, and says so when the file sets that setting already (`remaining`
// is check's report on the result, `applied` whether the fix is in it).
void appendFixLine(std::string& out, const std::string& name, const Fix& fix, const FixedFault& fault,
                   std::string_view label, const std::optional<Report>& remaining, bool applied)
{
    out += name + ":" + std::to_string(fault.begin.line) + ":" + std::to_string(fault.characterColumn) + ": ";
    out += label;
    out += ": ";
    if (!fault.message.empty()) out += fault.message + ": ";
    const std::string rename =
        remaining && fix.kind == "near-miss-key" ? renameText(fix.after, *remaining, applied) : std::string();
    out += rename.empty() ? std::string(fix.message) : rename;
    // Named by the rule that check and every format give the fault.
    out += " (";
    out += fault.rule.empty() ? fix.kind : fault.rule;
    out += ")\n";
}

void appendJsonPlace(std::string& out, const kestrum::Position& p)
{
    out += "{\"offset\":" + std::to_string(p.offset) + ",\"line\":" + std::to_string(p.line) +
           ",\"column\":" + std::to_string(p.column) + '}';
}

void appendJsonFixes(std::string& out, const std::vector<Fix>& fixes, const std::vector<FixedFault>& faults)
{
    out += '[';
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        const Fix& f = fixes[i];
        const FixedFault& fault = faults[i];
        if (i != 0) out += ',';
        out += "{\"kind\":";
        appendQuoted(out, f.kind);
        out += ",\"safety\":";
        out += f.safety == FixSafety::safe ? "\"safe\"" : "\"unsafe\"";
        out += ",\"line\":" + std::to_string(fault.begin.line) + ",\"column\":" + std::to_string(fault.begin.column) +
               ",\"endLine\":" + std::to_string(fault.end.line) + ",\"endColumn\":" +
               std::to_string(fault.end.column) + ",\"rule\":";
        appendQuoted(out, fault.rule);
        out += ",\"problem\":";
        appendQuoted(out, fault.message);
        out += ",\"offset\":" + std::to_string(f.offset) + ",\"edit\":{\"start\":";
        appendJsonPlace(out, fault.editStart);
        out += ",\"end\":";
        appendJsonPlace(out, fault.editEnd);
        out += "},\"before\":";
        appendQuoted(out, f.before);
        out += ",\"after\":";
        appendQuoted(out, f.after);
        out += ",\"message\":";
        appendQuoted(out, f.message);
        out += '}';
    }
    out += ']';
}

}  // namespace

void placeInOriginal(Report& report, std::string_view original, std::string_view repaired,
                     const std::vector<Fix>& applied)
{
    const Relocator relocator(original, repaired, applied);
    // The problems, and apart from them the warnings, come in document order:
    // one walk over the original each places them all.
    const auto placer = [original, cursor = kestrum::LineCursor(original), last = std::size_t(0)](
                            std::size_t offset) mutable {
        if (offset < last) cursor = kestrum::LineCursor(original);
        last = offset;
        const kestrum::Position p = cursor.at(offset);
        return Position{p.line, p.column};
    };
    auto placeProblem = placer;
    auto placeProblemEnd = placer;
    auto placeWarning = placer;
    auto placeWarningEnd = placer;
    const auto moveFixes = [&](std::vector<kestrum::Fix>& fixes) {
        for (kestrum::Fix& fix : fixes) fix.offset = relocator.originalOffset(fix.offset);
    };
    const auto moveEnd = [&](kestrum::Position& end, std::size_t begin, auto& place) {
        const std::size_t offset = std::max(begin, relocator.originalOffset(end.offset));
        const Position moved = place(offset);
        end = {offset, moved.line, moved.column};
    };
    kestrum::CharacterColumns problemCharacters(original);
    kestrum::CharacterColumns warningCharacters(original);
    for (Candidate& c : report.candidates) {
        for (Problem& p : c.problems) {
            if (p.kind == ProblemKind::io) continue;
            const std::size_t offset = relocator.originalOffset(p.offset);
            const Position moved = placeProblem(offset);
            p.line = moved.line;
            p.column = moved.column;
            p.offset = offset;
            moveEnd(p.end, offset, placeProblemEnd);
            const kestrum::Position begin{offset, p.line, p.column};
            p.characterColumn = problemCharacters.at(begin);
            p.endCharacterColumn = problemCharacters.end(begin, p.characterColumn, p.end);
            moveFixes(p.fixes);
            if (p.excerpt) p.excerpt = excerptAt(original, offset);
            if (p.hint) p.hint = relocator.moveNamedPlaces(*p.hint);
            p.message = relocator.moveNamedPlaces(p.message);
        }
        for (Warning& w : c.warnings) {
            const std::size_t offset = relocator.originalOffset(w.offset);
            const Position moved = placeWarning(offset);
            w.line = moved.line;
            w.column = moved.column;
            w.offset = offset;
            moveEnd(w.end, offset, placeWarningEnd);
            const kestrum::Position begin{offset, w.line, w.column};
            w.characterColumn = warningCharacters.at(begin);
            w.endCharacterColumn = warningCharacters.end(begin, w.characterColumn, w.end);
            moveFixes(w.fixes);
            w.excerpt = excerptAt(original, offset);
            if (w.hint) w.hint = relocator.moveNamedPlaces(*w.hint);
            w.message = relocator.moveNamedPlaces(w.message);
        }
    }
    // The members that set each setting, which messages name, in order too.
    for (std::vector<Setter>& setters : report.setters) {
        auto placeSetter = placer;
        for (Setter& setter : setters) {
            const Position moved = placeSetter(relocator.originalOffset(Position{setter.line, setter.column}));
            setter.line = moved.line;
            setter.column = moved.column;
        }
    }
}

void placeAtFaults(FixOutcome& outcome, std::string_view original, const std::vector<kestrum::Diagnostic>& findings,
                   const std::vector<std::size_t>& fixFindings, const std::vector<std::size_t>& availableFindings)
{
    const auto faultOf = [&](const Fix& fix, std::size_t finding) {
        FixedFault fault;
        if (finding == kestrum::kNoFinding) {
            // An edit that no finding holds stands at its own place.
            const kestrum::Position at{fix.offset, fix.line, fix.column};
            fault.begin = fault.end = at;
            fault.rule = fix.kind;
            return fault;
        }
        const kestrum::Diagnostic& found = findings[finding];
        fault.begin = found.begin;
        fault.end = found.end;
        fault.rule = found.rule;
        fault.message = found.message;
        return fault;
    };
    // Each list of fixes is in document order: one walk over the original places each.
    const auto placeAll = [&](const std::vector<Fix>& fixes, const std::vector<std::size_t>& owners,
                              std::vector<FixedFault>& faults) {
        faults.clear();
        kestrum::CharacterColumns characters(original);
        kestrum::LineCursor starts(original);
        kestrum::LineCursor ends(original);
        std::size_t lastStart = 0, lastEnd = 0;
        for (std::size_t i = 0; i < fixes.size(); ++i) {
            const Fix& fix = fixes[i];
            FixedFault fault = faultOf(fix, owners[i]);
            fault.characterColumn = characters.at(fault.begin);
            // An unsafe fix that takes a safe one in may start before it.
            if (fix.offset < lastStart) starts = kestrum::LineCursor(original);
            if (fix.offset + fix.length < lastEnd) ends = kestrum::LineCursor(original);
            lastStart = fix.offset;
            lastEnd = fix.offset + fix.length;
            fault.editStart = starts.at(fix.offset);
            fault.editEnd = ends.at(fix.offset + fix.length);
            faults.push_back(std::move(fault));
        }
    };
    placeAll(outcome.fixes, fixFindings, outcome.faults);
    placeAll(outcome.available, availableFindings, outcome.availableFaults);
}

std::string renderFixText(const FixOutcome& outcome, bool writing, bool quiet, bool colour)
{
    std::string out;
    const std::string& name = outcome.name;
    if (!quiet) {
        // A fault whose mend takes several edits (each backslash of a path) is named once.
        std::string last;
        const auto appendOnce = [&](const Fix& fix, const FixedFault& fault, std::string_view label, bool applied) {
            std::string line;
            appendFixLine(line, name, fix, fault, label, outcome.remaining, applied);
            if (line != last) out += line;
            last = std::move(line);
        };
        for (std::size_t i = 0; i < outcome.fixes.size(); ++i) {
            appendOnce(outcome.fixes[i], outcome.faults[i], "fix", true);
        }
        for (std::size_t i = 0; i < outcome.available.size(); ++i) {
            appendOnce(outcome.available[i], outcome.availableFaults[i], "unsafe fix, made only with --unsafe", false);
        }
    }
    if (!outcome.error.empty()) {
        out += name + ": " + outcome.error + "\n";
    } else if (!outcome.loads) {
        if (outcome.remaining) out += renderQuiet(*outcome.remaining, colour);
        const std::string why = !outcome.refusal.empty() ? std::string(outcome.refusal)
                                : outcome.unsafeMends    ? "a fault remains that no safe fix covers (see the unsafe fixes)"
                                                         : "a fault remains that no fix covers";
        out += name + ": not mended: " + why +
               "; nothing " + (writing ? "written" : "printed") + "\n";
    } else if (quiet) {
    } else if (outcome.changed) {
        out += name + (outcome.written ? ": written with " + plural(outcome.fixes.size(), "fix", "fixes")
                                       : ": " + plural(outcome.fixes.size(), "fix", "fixes") + "; it loads after them") +
               "\n";
    } else {
        out += name + ": loads as it is; left unchanged\n";
    }
    return out;
}

// Writes one object on one line, so the output for several files is a line of JSON for each.
std::string renderFixJson(const FixOutcome& outcome)
{
    std::string out = "{\"path\":";
    appendQuoted(out, outcome.name);
    // `loaded` tells of the document after the fixes, not of the file as it was found. The
    // std::string around the first literal is needed because two character pointers cannot be
    // added.
    out += std::string(",\"loaded\":") + (outcome.loads ? "true" : "false");
    out += std::string(",\"changed\":") + (outcome.changed ? "true" : "false");
    out += std::string(",\"written\":") + (outcome.written ? "true" : "false");
    out += ",\"fixes\":";
    appendJsonFixes(out, outcome.fixes, outcome.faults);
    out += ",\"available\":";
    appendJsonFixes(out, outcome.available, outcome.availableFaults);
    out += ",\"problems\":";
    std::vector<Problem> problems;
    std::vector<Warning> warnings;
    if (!outcome.error.empty()) {
        // An error becomes a single problem of kind io, so that a program finds every failure
        // under "problems". Its end is all zero because it has no place in the document, and
        // findings from `remaining` are then left out.
        Problem problem{};
        problem.kind = ProblemKind::io;
        problem.rule = "io";
        problem.end = {0, 0, 0};
        problem.message = outcome.error;
        problems.push_back(std::move(problem));
    } else if (outcome.remaining && !outcome.remaining->candidates.empty()) {
        // The report comes from checking one document, so its findings are taken from the first
        // candidate. With neither an error nor a report, both lists are written empty.
        problems = outcome.remaining->candidates[0].problems;
        warnings = outcome.remaining->candidates[0].warnings;
    }
    appendJsonProblems(out, problems);
    out += ",\"warnings\":";
    appendJsonWarnings(out, warnings);
    out += "}\n";
    return out;
}

}  // namespace kestrum::tool
