// Fills a Report by running the library's search and reader with an observer.
#include "check/report.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file.hpp"
#include "diagnostics/hints.hpp"
#include "kestrum/json_reader.hpp"
#include "kestrum/path.hpp"
#include "diagnostics/repair.hpp"
#include "diagnostics/suggest.hpp"
#include "utf8.hpp"

namespace kestrum::tool {
namespace {

// Turns byte offsets into lines and columns; offsets asked for in increasing
// order cost one pass over the document in all.
class LineCounter {
public:
    explicit LineCounter(std::string_view document) : document_(document) {}

    void locate(std::size_t offset, std::size_t& line, std::size_t& column)
    {
        if (offset < position_) {
            position_ = lineStart_ = 0;
            line_ = 1;
        }
        offset = std::min(offset, document_.size());
        // LF, CRLF and a CR alone each end one line.
        for (; position_ < offset; ++position_) {
            const char c = document_[position_];
            if (c == '\n' || (c == '\r' && (position_ + 1 == document_.size() || document_[position_ + 1] != '\n'))) {
                lineStart_ = position_ + 1;
                ++line_;
            }
        }
        line = line_;
        column = offset - lineStart_ + 1;
    }

    // Returns the part of the line that holds `offset` around it, without
    // the line break. Only the bytes within reach are looked at, so that many
    // problems on one long line cost little.
    Excerpt excerptAt(std::size_t offset) const
    {
        constexpr std::size_t kReach = 60;
        offset = std::min(offset, document_.size());
        const std::size_t from = offset > kReach ? offset - kReach : 0;
        const std::size_t newline = document_.substr(from, offset - from).find_last_of("\r\n");
        const std::size_t begin = newline == std::string_view::npos ? from : from + newline + 1;
        const bool cutBefore = newline == std::string_view::npos && from > 0 && document_[from - 1] != '\n' &&
                               document_[from - 1] != '\r';
        // One byte past the reach tells whether the line goes on.
        const std::string_view rest = document_.substr(offset, kReach + 1);
        const std::size_t found = rest.find_first_of("\r\n");
        std::size_t lineEnd = offset + (found == std::string_view::npos ? rest.size() : found);
        const bool lineEndSeen = found != std::string_view::npos || lineEnd == document_.size();
        if (lineEndSeen && lineEnd > begin && document_[lineEnd - 1] == '\r') --lineEnd;
        const std::size_t end = lineEnd > offset && lineEnd - offset > kReach ? offset + kReach : lineEnd;
        return {std::string(document_.substr(begin, end - begin)), offset - begin, cutBefore, end < lineEnd};
    }

private:
    std::string_view document_;
    std::size_t position_ = 0;
    std::size_t lineStart_ = 0;
    std::size_t line_ = 1;
};

std::string skipText(SkipReason reason)
{
    switch (reason) {
    case SkipReason::noExecutablePath: return "the executable's path could not be had: /proc/self/exe cannot be read";
    case SkipReason::noLocalAppData: return "LOCALAPPDATA is unset or empty";
    case SkipReason::noHomeDirectory: return "no home directory could be found";
    }
    return {};
}

// Collects what the search and the reader report into a Report.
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
        counter_.emplace(bytes);
        document_ = bytes;
    }

    void member(const MemberEvent& event) override
    {
        selectingKeys_.push_back(event.keyOffset);
        std::size_t line, column;
        if (event.stored) {
            counter_->locate(event.keyOffset, line, column);
            report_.setters[std::size_t(event.setting)].push_back({index_, line, column, std::string(event.key)});
            if (event.kind == ValueKind::string) storedTexts_.push_back({event.valueOffset, event.setting});
        } else if (event.kind != ValueKind::null) {
            counter_->locate(event.valueOffset, line, column);
            wrongTypes_.push_back({current().problems.size(), event.valueOffset});
            current().problems.push_back({ProblemKind::type, line, column, event.setting,
                                          std::string(wrongTypeMessage(event.setting, event.kind)),
                                          counter_->excerptAt(event.valueOffset),
                                          typeHint(document_, event.valueOffset, event.setting), std::nullopt});
        }
    }

    void documentDecoded(const ReadResult& result) override
    {
        if (result.code == ReadCode::ok || result.code == ReadCode::wrongType) {
            const std::size_t warningsBefore = current().warnings.size();
            warnAboutUnknownKeys();
            warnAboutInvalidUtf8();
            inDocumentOrder(warningsBefore);
            if (wrongTypes_.empty() && current().warnings.size() == warningsBefore) return;
            // A file that loads has no safe fix: only the unsafe ones are to be had.
            const Repair repair = repairDocument(document_, false);
            for (const auto& [problem, offset] : wrongTypes_) {
                current().problems[problem].fix = fixAt(repair.available, offset);
            }
            for (std::size_t i = warningsBefore; i < current().warnings.size(); ++i) {
                Warning& warning = current().warnings[i];
                warning.fix = fixAt(repair.available, warningOffsets_[i - warningsBefore]);
            }
            return;
        }
        if (result.code != ReadCode::syntax && result.code != ReadCode::topLevel) return;
        LineCounter counter(document_);
        std::size_t line, column;
        counter.locate(result.offset, line, column);
        current().problems.push_back({result.code == ReadCode::syntax ? ProblemKind::syntax : ProblemKind::topLevel,
                                      line, column, std::nullopt, std::string(result.message),
                                      counter.excerptAt(result.offset),
                                      result.code == ReadCode::syntax ? syntaxHint(document_, result)
                                                                      : topLevelHint(document_, result.offset),
                                      result.code == ReadCode::syntax ? syntaxFix(result.offset) : std::nullopt});
    }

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
        case ReadCode::io:
            candidate.outcome = Outcome::unreadable;
            candidate.problems.push_back({ProblemKind::io, 0, 0, std::nullopt,
                                          result.systemError != 0 ? std::strerror(result.systemError)
                                                                  : std::string(result.message),
                                          std::nullopt, std::nullopt, std::nullopt});
            break;
        default: candidate.outcome = Outcome::undecodable; break;
        }
        counter_.reset();
        document_ = {};
        selectingKeys_.clear();
        storedTexts_.clear();
        wrongTypes_.clear();
        warningOffsets_.clear();
    }

private:
    Candidate& current() { return report_.candidates.back(); }

    // Puts the warnings of this document, from index `first` on, in document order.
    void inDocumentOrder(std::size_t first)
    {
        std::vector<std::pair<std::size_t, Warning>> found;
        for (std::size_t i = first; i < current().warnings.size(); ++i) {
            found.emplace_back(warningOffsets_[i - first], std::move(current().warnings[i]));
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < found.size(); ++i) {
            warningOffsets_[i] = found[i].first;
            current().warnings[first + i] = std::move(found[i].second);
        }
    }

    // Returns the fix among `fixes` (in document order) that starts at `offset`, if any.
    static std::optional<Fix> fixAt(const std::vector<Fix>& fixes, std::size_t offset)
    {
        const auto it = std::lower_bound(fixes.begin(), fixes.end(), offset,
                                         [](const Fix& fix, std::size_t at) { return fix.offset < at; });
        if (it == fixes.end() || it->offset != offset) return std::nullopt;
        return *it;
    }

    // Returns the fix that mends the syntax error at `offset`, when the
    // mended document reads. The reader stops at the first fault, so every
    // fix before it mends that fault: the one over the offending byte (a
    // comment, a quote), or else the last one before it (a comma removed
    // before a closer or added after a value, closers added at the end).
    std::optional<Fix> syntaxFix(std::size_t offset) const
    {
        const Repair repair = repairDocument(document_, false);
        const Fix* found = nullptr;
        for (const Fix& fix : repair.applied) {
            if (fix.offset > offset) break;
            found = &fix;
            if (offset < fix.offset + fix.length) break;
        }
        if (found == nullptr) return std::nullopt;
        Config config;
        const ReadCode code = decodeConfig(repair.document, config).code;
        if (code != ReadCode::ok && code != ReadCode::wrongType) return std::nullopt;
        return *found;
    }

    // Warns about each run of bytes that are not UTF-8: the reader takes
    // each as U+FFFD without a word, which is seldom what the file meant.
    void warnAboutInvalidUtf8()
    {
        LineCounter counter(document_);
        const auto* begin = reinterpret_cast<const unsigned char*>(document_.data());
        const auto* end = begin + document_.size();
        std::size_t text = 0;  // the last stored text that opens before the bytes, once there is one
        for (const unsigned char* p = begin; p < end;) {
            if (*p < 0x80) {
                ++p;
                continue;
            }
            if (const std::size_t n = utf8SequenceLength(p, end); n != 0) {
                p += n;
                continue;
            }
            const auto offset = std::size_t(p - begin);
            Warning warning;
            warning.kind = WarningKind::invalidUtf8;
            for (; p < end && *p >= 0x80 && utf8SequenceLength(p, end) == 0; ++p) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%s%02X", warning.bytes.empty() ? "" : " ", unsigned(*p));
                warning.bytes += hex;
            }
            counter.locate(offset, warning.line, warning.column);
            warning.excerpt = counter.excerptAt(offset);
            // The stored texts come in document order, as the bytes do.
            while (text + 1 < storedTexts_.size() && storedTexts_[text + 1].offset < offset) ++text;
            if (text < storedTexts_.size() && storedTexts_[text].offset < offset &&
                offset < textEnd(storedTexts_[text].offset)) {
                warning.setting = storedTexts_[text].setting;
            }
            warning.message = std::string(warning.bytes.size() > 2 ? "bytes " : "byte ") + warning.bytes +
                              (warning.bytes.size() > 2 ? " are" : " is") + " not UTF-8 and read as U+FFFD";
            if (warning.setting) {
                warning.message += " in the value of \"" + std::string(settingKey(*warning.setting)) + "\"";
            }
            warning.message += ": the file may be saved in a legacy encoding, such as Windows-1252";
            current().warnings.push_back(std::move(warning));
            warningOffsets_.push_back(offset);
        }
    }

    // Returns the end of the well-formed string that opens at `open`.
    std::size_t textEnd(std::size_t open) const
    {
        std::size_t i = open + 1;
        while (i < document_.size() && document_[i] != '"') i += document_[i] == '\\' ? 2 : 1;
        return i;
    }

    // Warns about each top-level key that selects no setting but is close to one.
    void warnAboutUnknownKeys()
    {
        LineCounter counter(document_);
        // The member events name every key that selects a setting, in
        // document order, as the keys come.
        auto selecting = selectingKeys_.begin();
        forEachTopLevelKey(document_, [&](const TopLevelKey& key) {
            while (selecting != selectingKeys_.end() && *selecting < key.offset) ++selecting;
            if (selecting != selectingKeys_.end() && *selecting == key.offset) return;
            const std::optional<Setting> suggestion = likelySetting(key.raw);
            if (!suggestion) return;
            Warning warning;
            warning.key = std::string(key.raw);
            warning.suggestion = *suggestion;
            warning.excerpt = counter.excerptAt(key.offset);
            counter.locate(key.offset, warning.line, warning.column);
            warning.message = "unknown key \"" + warning.key + "\" is ignored; did you mean \"" +
                              std::string(settingKey(*suggestion)) + "\"?";
            current().warnings.push_back(std::move(warning));
            warningOffsets_.push_back(key.offset);
        });
    }

    Report& report_;
    int index_ = 1;
    std::optional<LineCounter> counter_;
    std::string_view document_;
    std::vector<std::size_t> selectingKeys_;  // opening quotes of the keys that select a setting
    struct StoredText {
        std::size_t offset;  // the value's opening quote
        Setting setting;
    };
    std::vector<StoredText> storedTexts_;  // the strings that set a text, in document order
    struct WrongType {
        std::size_t problem;  // index in the candidate's problems
        std::size_t offset;   // the value's first byte
    };
    std::vector<WrongType> wrongTypes_;
    std::vector<std::size_t> warningOffsets_;  // where each warning of this document points, in order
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

}  // namespace

Report checkFile(const std::string& path)
{
    Report report;
    Collector collector(report);
    collector.begin(1, path);
    const ReadResult result = readCandidate(path, *report.settings, &collector);
    collector.finish(result);
    report.loaded = result.ok();
    return report;
}

Report checkStandardInput()
{
    std::string bytes;
    if (const int error = readDescriptor(STDIN_FILENO, bytes); error != 0) {
        Report report;
        Collector collector(report);
        collector.begin(1, kStandardInputName);
        collector.finish({ReadCode::io, 0, "the file could not be opened or read", error});
        return report;
    }
    return checkDocument(kStandardInputName, bytes);
}

Report checkDocument(std::string_view name, std::string_view bytes)
{
    Report report;
    Collector collector(report);
    collector.begin(1, name);
    // The same steps as reading a candidate file, from bytes at hand.
    collector.documentRead(bytes);
    const ReadResult result = decodeConfig(bytes, *report.settings, &collector);
    collector.documentDecoded(result);
    collector.finish(result);
    report.loaded = result.ok();
    return report;
}

Excerpt excerptAt(std::string_view document, std::size_t offset)
{
    return LineCounter(document).excerptAt(offset);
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
