// Writes, in the format named by its argument, the report of a run over made-up
// files whose paths, messages, hints and keys hold every byte that a document
// format must not take raw: line breaks, quotes, markup, '%', ':', ',', "]]>",
// control bytes and bytes that are not UTF-8. The CI format tests read it
// with their referees, as no real file can make a message hold such bytes.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "format.hpp"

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

std::vector<Report> fixture()
{
    const Excerpt excerpt{"{\"caf\xc3\xa9\": " + kBad, 11, false, true};
    std::vector<Report> reports;
    reports.push_back(reportOf("bad " + kBad + ".json", Outcome::undecodable,
                               {{ProblemKind::syntax, 3, 12, std::nullopt, "syntax " + kBad, excerpt, "hint " + kBad},
                                {ProblemKind::type, 4, 2, Setting::LogLevel, "type " + kBad, excerpt, std::nullopt}},
                               {}));
    reports.push_back(reportOf(kBad, Outcome::unreadable,
                               {{ProblemKind::io, 0, 0, std::nullopt, "io " + kBad, std::nullopt, std::nullopt}}, {}));
    reports.push_back(reportOf("warned " + kBad, Outcome::loaded, {},
                               {{1, 2, "key " + kBad, Setting::LogLevel, "warning " + kBad, excerpt}}));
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
