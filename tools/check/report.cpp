// Fills a Report from the library: the search and the reader tell an observer
// what they find, and the diagnostics engine names every fault and warning of
// each document.
#include "check/report.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "diagnostics/position.hpp"
#include "file.hpp"
#include "kestrum/json_reader.hpp"
#include "kestrum/path.hpp"
#include "utf8.hpp"

namespace kestrum::tool {
namespace {

// Returns the part of the line of `document` that holds `offset` around it,
// without the line break. Only the bytes within reach are looked at, so that
// many findings on one long line cost little.
Excerpt excerptIn(std::string_view document, std::size_t offset)
{
    constexpr std::size_t kReach = 60;
    offset = std::min(offset, document.size());
    const std::size_t from = offset > kReach ? offset - kReach : 0;
    // LF, CRLF and a CR alone each end one line.
    const std::size_t newline = document.substr(from, offset - from).find_last_of("\r\n");
    const std::size_t begin = newline == std::string_view::npos ? from : from + newline + 1;
    const bool cutBefore = newline == std::string_view::npos && from > 0 && document[from - 1] != '\n' &&
                           document[from - 1] != '\r';
    // One byte past the reach tells whether the line goes on.
    const std::string_view rest = document.substr(offset, kReach + 1);
    const std::size_t found = rest.find_first_of("\r\n");
    std::size_t lineEnd = offset + (found == std::string_view::npos ? rest.size() : found);
    const bool lineEndSeen = found != std::string_view::npos || lineEnd == document.size();
    if (lineEndSeen && lineEnd > begin && document[lineEnd - 1] == '\r') --lineEnd;
    const std::size_t end = lineEnd > offset && lineEnd - offset > kReach ? offset + kReach : lineEnd;
    return {std::string(document.substr(begin, end - begin)), offset - begin, cutBefore, end < lineEnd};
}

ProblemKind problemKind(std::string_view rule)
{
    if (rule == "io") return ProblemKind::io;
    if (rule == "top-level") return ProblemKind::topLevel;
    if (rule == "wrong-type") return ProblemKind::type;
    return ProblemKind::syntax;
}

WarningKind warningKind(std::string_view rule)
{
    if (rule == "invalid-utf8") return WarningKind::invalidUtf8;
    if (rule == "duplicate-setting") return WarningKind::duplicateSetting;
    if (rule == "control-character") return WarningKind::controlCharacter;
    return WarningKind::unknownKey;
}

// Returns the first bytes among [begin, end) of `document` that are not UTF-8,
// in hex, and how many there are; a span that the engine found, so each
// document's spans together cost one pass at most.
std::pair<std::string, std::size_t> invalidBytes(std::string_view document, std::size_t begin, std::size_t end)
{
    constexpr std::size_t kShown = 8;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(document.data());
    const auto* const stop = bytes + std::min(end, document.size());
    std::string shown;
    std::size_t count = 0;
    for (const unsigned char* p = bytes + begin; p < stop;) {
        const std::size_t n = *p < 0x80 ? 1 : utf8SequenceLength(p, bytes + document.size());
        if (n != 0) {
            p += n;
            continue;
        }
        if (count++ < kShown) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%s%02X", shown.empty() ? "" : " ", unsigned(*p));
            shown += hex;
        }
        ++p;
    }
    if (count > kShown) shown += " ...";
    return {shown, count};
}

// Adds each of the engine's `diagnostics` of `document` to `candidate`: the
// errors as its problems and the warnings as its warnings, in document order.
void addDiagnostics(Candidate& candidate, std::string_view document, const std::vector<Diagnostic>& diagnostics)
{
    CharacterColumns characters(document);
    for (const Diagnostic& d : diagnostics) {
        const std::size_t column = characters.at(d.begin);
        const std::size_t endColumn = characters.end(d.begin, column, d.end);
        std::optional<std::string> hint;
        if (!d.hint.empty()) hint = d.hint;
        if (d.severity == Severity::error) {
            Problem p{};
            p.kind = problemKind(d.rule);
            p.line = d.begin.line;
            p.column = d.begin.column;
            p.setting = d.setting;
            p.message = d.message;
            p.excerpt = excerptIn(document, d.begin.offset);
            p.hint = std::move(hint);
            p.rule = d.rule;
            p.offset = d.begin.offset;
            p.end = d.end;
            p.characterColumn = column;
            p.endCharacterColumn = endColumn;
            p.fixes = d.fixes;
            p.readerStop = d.readerStop;
            candidate.problems.push_back(std::move(p));
            continue;
        }
        Warning w;
        w.line = d.begin.line;
        w.column = d.begin.column;
        w.kind = warningKind(d.rule);
        w.key = d.key;
        w.message = d.message;
        w.excerpt = excerptIn(document, d.begin.offset);
        w.setting = d.setting;
        if (w.kind == WarningKind::unknownKey) w.suggestion = d.setting;
        if (w.kind == WarningKind::invalidUtf8) {
            std::tie(w.bytes, w.count) = invalidBytes(document, d.begin.offset, d.end.offset);
        }
        w.hint = std::move(hint);
        w.rule = d.rule;
        w.offset = d.begin.offset;
        w.end = d.end;
        w.characterColumn = column;
        w.endCharacterColumn = endColumn;
        w.fixes = d.fixes;
        candidate.warnings.push_back(std::move(w));
    }
}

std::string skipText(SkipReason reason)
{
    switch (reason) {
    case SkipReason::noExecutablePath: return "the executable's path could not be had: /proc/self/exe cannot be read";
    case SkipReason::noLocalAppData: return "LOCALAPPDATA is unset or empty";
    case SkipReason::noHomeDirectory: return "no home directory could be found";
    }
    return {};
}

// Collects what the search and the reader report into a Report, and the
// engine's findings on each document.
class Collector final : public Observer {
public:
    explicit Collector(Report& report) : report_(report) {}

    // Starts a candidate that the caller reads itself, outside a search.
    void begin(int index, std::string_view path)
    {
        index_ = index;
        report_.candidates.push_back({index, std::string(path), Outcome::notTried, {}, {}, {}, {}});
    }

    void candidateSkipped(int index, SkipReason reason) override
    {
        report_.candidates.push_back({index, std::nullopt, Outcome::skipped, {}, skipText(reason), {}, {}});
    }

    void candidateStarted(int index, std::string_view path) override { begin(index, path); }

    void documentRead(std::string_view bytes) override
    {
        cursor_.emplace(bytes);
        document_ = bytes;
    }

    void member(const MemberEvent& event) override
    {
        if (!event.stored) return;
        const kestrum::Position p = cursor_->at(event.keyOffset);
        const auto setting = std::size_t(event.setting);
        std::vector<Setter>& setters = report_.setters[setting];
        if (!report_.firstRespelt[setting] && event.key != kSettingKeys[setting]) {
            report_.firstRespelt[setting] = setters.size();
        }
        setters.push_back({index_, p.line, p.column, std::string(event.key)});
    }

    // In a search, the reader has decoded the candidate: the engine names
    // what it holds.
    void documentDecoded(const ReadResult& result) override
    {
        (void)result;
        Config scratch;
        take(diagnose(document_, scratch).diagnostics);
    }

    // Adds the engine's findings on the document at hand to the current candidate.
    void take(const std::vector<Diagnostic>& diagnostics) { addDiagnostics(current(), document_, diagnostics); }

    void candidateFinished(int index, const ReadResult& result) override
    {
        (void)index;
        finish(result);
    }

    // Records how the current candidate ended.
    void finish(const ReadResult& result)
    {
        Candidate& candidate = current();
        switch (result.code) {
        case ReadCode::ok: candidate.outcome = Outcome::loaded; break;
        case ReadCode::io: {
            candidate.outcome = Outcome::unreadable;
            Problem p{};
            p.kind = ProblemKind::io;
            p.end = {0, 0, 0};
            p.message = result.systemError != 0 ? std::strerror(result.systemError) : std::string(result.message);
            p.rule = "io";
            candidate.problems.push_back(std::move(p));
            break;
        }
        default: candidate.outcome = Outcome::undecodable; break;
        }
        cursor_.reset();
        document_ = {};
    }

private:
    Candidate& current() { return report_.candidates.back(); }

    Report& report_;
    int index_ = 1;
    std::optional<kestrum::LineCursor> cursor_;  // places the members, which come in document order
    std::string_view document_;
};

// Given process facts as the program at `program` would see them: its own
// path, when an executable's path can be had here at all (not, for one,
// without /proc).
class FactsAsProgram final : public ProcessFacts {
public:
    FactsAsProgram(std::string program, ProcessFacts& facts) : program_(std::move(program)), facts_(facts) {}

    std::optional<std::string> executablePath() override
    {
        if (!facts_.executablePath()) return std::nullopt;
        return program_;
    }
    std::string environmentVariable(const char* name) override { return facts_.environmentVariable(name); }
    std::optional<std::string> homeDirectory() override { return facts_.homeDirectory(); }

private:
    std::string program_;
    ProcessFacts& facts_;
};

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Adds the findings of `diagnosis`, of the document at hand, to the report
// that `collector` fills.
void finishDocument(Report& report, Collector& collector, const Diagnosis& diagnosis)
{
    collector.take(diagnosis.diagnostics);
    collector.finish(diagnosis.verdict);
    report.loaded = diagnosis.verdict.ok();
}

}  // namespace

Report checkFile(const std::string& path)
{
    std::string bytes;
    if (const ReadResult read = readWholeFile(path, bytes); !read.ok()) {
        Report report;
        Collector collector(report);
        collector.begin(1, path);
        collector.finish(read);
        return report;
    }
    return checkDocument(path, bytes);
}

Report checkStandardInput(std::string_view name)
{
    std::string bytes;
    if (const int error = readDescriptor(STDIN_FILENO, bytes); error != 0) {
        Report report;
        Collector collector(report);
        collector.begin(1, name);
        collector.finish({ReadCode::io, 0, "the file could not be opened or read", error});
        return report;
    }
    return checkDocument(name, bytes);
}

Report checkDocument(std::string_view name, std::string_view bytes)
{
    Report report;
    Collector collector(report);
    collector.begin(1, name);
    // The same steps as reading a candidate file, from bytes at hand; the
    // engine runs the reader once, and tells the collector of each member.
    collector.documentRead(bytes);
    finishDocument(report, collector, diagnose(bytes, *report.settings, &collector));
    return report;
}

std::optional<Report> checkDocumentForFix(std::string_view name, std::string_view bytes, bool unsafe,
                                          Diagnosis& diagnosis, FixPlan& plan)
{
    Report report;
    Collector collector(report);
    collector.begin(1, name);
    collector.documentRead(bytes);
    diagnosis = diagnoseForFix(bytes, *report.settings, &collector, unsafe, plan);
    // Bytes that the fixes change are reported on as they come out.
    if (!plan.fixes.empty()) return std::nullopt;
    finishDocument(report, collector, diagnosis);
    return report;
}

Excerpt excerptAt(std::string_view document, std::size_t offset)
{
    return excerptIn(document, offset);
}

Report showSearch(const std::string& program)
{
    SystemFacts system;
    return showSearch(program, system);
}

Report showSearch(const std::string& program, ProcessFacts& system)
{
    Report report;
    report.search = true;
    Collector collector(report);
    FactsAsProgram facts(program, system);
    report.loaded = configReader("config.json", *report.settings, facts, &collector).ok();

    // The candidates after the one that loaded: where they would be, and
    // whether a file there is being shadowed.
    int loadedAt = 0;
    for (const Candidate& c : report.candidates) {
        if (c.outcome == Outcome::loaded) loadedAt = c.index;
    }
    for (int index = int(report.candidates.size()) + 1; index <= kCandidateCount; ++index) {
        CandidatePath where = candidatePath(index, "config.json", facts);
        Candidate candidate{index, where.path, Outcome::notTried, {}, {}, {}, {}};
        const std::string after = "candidate " + std::to_string(loadedAt) + " loaded first";
        if (!where.path) {
            candidate.reason = after + "; " + skipText(where.reason);
        } else if (fileExists(*where.path)) {
            candidate.reason = after + "; the file here is shadowed";
        } else {
            candidate.reason = after + "; no file here";
        }
        report.candidates.push_back(std::move(candidate));
    }
    for (Candidate& c : report.candidates) {
        if (c.index == 2 && c.path && c.path->front() != '/') {
            c.note = "LOCALAPPDATA is relative: resolved against the working directory";
        }
    }
    return report;
}

}  // namespace kestrum::tool
