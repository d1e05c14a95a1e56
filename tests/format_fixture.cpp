// Writes, in the format named by its argument, the report of a run over made-up
// files whose paths, messages, hints and keys hold every byte that a document
// format must not take raw: line breaks, quotes, markup, '%', ':', ',', "]]>",
// control bytes and bytes that are not UTF-8. The CI format tests read it
// with their referees, as no real file can make a message hold such bytes.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "formats/format.hpp"

namespace {

using namespace kestrum;
using namespace kestrum::tool;
using namespace std::string_literals;

// Every troublesome byte, with a NUL inside.
const std::string kBad = "a\nb\r\nc %0A%25 d:e,f \"g\" 'h' <i/> &j; ]]> k\tl \x01\x1b\x7f m\xff\x80\xc3( "
                         "\xef\xbf\xbe n\0o caf\xc3\xa9 \xe2\x9c\x93"s;

Report reportOf(const std::string& path, Outcome outcome, std::vector<Problem> problems,
                std::vector<Warning> warnings)
{
    Report report;
    report.loaded = outcome == Outcome::loaded;
    report.candidates.push_back({1, path, outcome, std::move(problems), {}, {}, std::move(warnings)});
    return report;
}

Problem problem(ProblemKind kind, std::size_t line, std::size_t column, const std::string& message)
{
    Problem p{};
    p.kind = kind;
    p.line = line;
    p.column = column;
    p.message = message;
    return p;
}

tool::Fix fix(tool::FixSafety safety, std::size_t offset, std::string before, std::string after)
{
    tool::Fix f{};
    f.kind = "single-quotes";
    f.safety = safety;
    f.offset = offset;
    f.length = before.size();
    f.before = std::move(before);
    f.after = std::move(after);
    f.message = "write the text in double quotes";
    return f;
}

std::vector<Report> fixture()
{
    const Excerpt excerpt{"{\"caf\xc3\xa9\": " + kBad, 11, false, true};
    std::vector<Report> reports;

    Problem syntax = problem(ProblemKind::syntax, 3, 12, "syntax " + kBad);
    syntax.excerpt = excerpt;
    syntax.hint = "hint " + kBad;
    syntax.fix = fix(tool::FixSafety::safe, 40, "'x'", "\"" + kBad + "\"");
    Problem type = problem(ProblemKind::type, 4, 2, "type " + kBad);
    type.setting = Setting::LogLevel;
    type.excerpt = excerpt;
    // Bytes that are not UTF-8 cannot stand as text in an edit.
    type.fix = fix(tool::FixSafety::unsafe, 52, "", "\xff\xfe\x01");
    reports.push_back(reportOf("bad " + kBad + ".json", Outcome::undecodable, {syntax, type}, {}));

    reports.push_back(reportOf(kBad, Outcome::unreadable, {problem(ProblemKind::io, 0, 0, "io " + kBad)}, {}));

    Warning warning{};
    warning.line = 1;
    warning.column = 2;
    warning.key = "key " + kBad;
    warning.suggestion = Setting::LogLevel;
    warning.message = "warning " + kBad;
    warning.excerpt = excerpt;
    warning.fix = fix(tool::FixSafety::unsafe, 1, "key " + kBad, "logLevel");
    reports.push_back(reportOf("warned " + kBad, Outcome::loaded, {}, {warning}));
    return reports;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Format> format = argc == 2 ? formatNamed(argv[1]) : std::nullopt;
    if (!format || !isDocumentFormat(*format)) {
        std::fputs("usage: format_fixture github|gitlab|sarif|junit\n", stderr);
        return 2;
    }
    const std::string document = renderDocument(*format, fixture());
    std::fwrite(document.data(), 1, document.size(), stdout);
    return 0;
}
