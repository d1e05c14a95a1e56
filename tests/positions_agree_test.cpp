// check, fix and the library's diagnose name the same faults at the same
// places: each document of the many-fault table, in every line ending and
// with and without a byte-order mark, through `check --json`, `fix --json`
// and `fix --unsafe --json` beside diagnose itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kestrum/diagnostics.hpp"
#include "many_faults.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A finding as the three of them can be compared: rule, line, byte column, message.
using Place = std::tuple<std::string, std::size_t, std::size_t, std::string>;

class PositionsAgree : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir.path() / "scratch"); }

    // Runs kestrum-config with `args` in the temporary directory.
    testing::ProgramRun runRaw(const std::vector<std::string>& args)
    {
        return testing::runProgram(KESTRUM_CONFIG_TOOL, args, {}, dir.path(), dir.path() / "scratch");
    }

    // Runs kestrum-config with `args` in the temporary directory; returns its one JSON object.
    json run(const std::vector<std::string>& args)
    {
        const testing::ProgramRun r = runRaw(args);
        const json out = json::parse(r.out, nullptr, false);
        if (out.is_discarded()) ADD_FAILURE() << "kestrum-config printed " << testing::printable(r.out) << r.err;
        return out.is_discarded() ? json::object() : out;
    }

    testing::TempDir dir;
};

TEST_F(PositionsAgree, CheckFixAndDiagnosePlaceEveryFaultAlike)
{
    for (const testing::FaultVariant& v : testing::faultVariants()) {
        SCOPED_TRACE(v.label);
        dir.write("config.json", v.document);
        const std::vector<Diagnostic> diagnostics = diagnose(v.document);

        // diagnose: the table's rules and places, in order.
        std::vector<Place> errors, warnings;
        std::set<Place> fixable;
        ASSERT_EQ(diagnostics.size(), v.expected.size());
        for (std::size_t i = 0; i < v.expected.size(); ++i) {
            const Diagnostic& d = diagnostics[i];
            EXPECT_EQ(d.rule, v.expected[i].rule);
            EXPECT_EQ(d.begin.line, v.expected[i].line) << d.rule;
            EXPECT_EQ(d.begin.column, v.expected[i].column) << d.rule;
            const Place place{std::string(d.rule), d.begin.line, d.begin.column, d.message};
            (d.severity == Severity::error ? errors : warnings).push_back(place);
            if (!d.fixes.empty()) fixable.insert(place);
        }

        // check --json: the same problems and warnings, each list in document order.
        const json candidate = run({"check", "--json", "config.json"})["candidates"][0];
        std::vector<Place> checkErrors, checkWarnings;
        for (const json& p : candidate["problems"]) {
            checkErrors.emplace_back(p["rule"], p["line"], p["column"], p["message"]);
        }
        for (const json& w : candidate["warnings"]) {
            checkWarnings.emplace_back(w["rule"], w["line"], w["column"], w["message"]);
        }
        EXPECT_EQ(checkErrors, errors);
        EXPECT_EQ(checkWarnings, warnings);

        // fix: each edit, safe or unsafe, at the place and with the words of the fault it mends.
        std::set<Place> fixed;
        for (const json& report : {run({"fix", "--json", "config.json"}), run({"fix", "--unsafe", "--json", "config.json"})}) {
            for (const char* list : {"fixes", "available"}) {
                for (const json& f : report[list]) fixed.emplace(f["rule"], f["line"], f["column"], f["problem"]);
            }
        }
        EXPECT_EQ(fixed, fixable);
    }
}


// Returns the number at `at` in `text`, and moves `at` past it (0 when none is there).
std::size_t numberAt(const std::string& text, std::size_t& at)
{
    std::size_t n = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') n = n * 10 + std::size_t(text[at++] - '0');
    return n;
}

// Returns each "PATH:LINE:COL:" that starts a line of `text` (after blanks), as (line, column).
std::vector<std::pair<std::size_t, std::size_t>> placesIn(const std::string& text, const std::string& path)
{
    std::vector<std::pair<std::size_t, std::size_t>> places;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        std::size_t at = text.find_first_not_of(" \t", from);
        if (at < end && text.compare(at, path.size() + 1, path + ":") == 0) {
            at += path.size() + 1;
            const std::size_t line = numberAt(text, at);
            if (at < end && text[at] == ':') {
                ++at;
                const std::size_t column = numberAt(text, at);
                if (at < end && text[at] == ':') places.emplace_back(line, column);
            }
        }
        from = end + 1;
    }
    return places;
}

// Every format names each finding at one place on lines that hold a tab,
// letters with accents, Chinese characters and an emoji before it: in
// characters (code points) where a person or a quickfix list reads it and
// in GitHub's and SARIF's columns, in bytes in the JSON objects, and by its
// line in GitLab's report.
TEST_F(PositionsAgree, EveryFormatNamesThePlaceInItsOwnUnit)
{
    const std::string document = "{\n"
                                 "\t\"logLevel\": \"caf\xC3\xA9 \xE5\x90\x8D\xE5\x89\x8D \xF0\x9F\x98\x80\", // note\n"
                                 "\t\"latexEngine\": \"\xE5\x90\x8D\"\n"
                                 "  \"webserverDomain\": '\xC3\xBC',\n"
                                 "}\n";
    dir.write("config.json", document);
    using Places = std::vector<std::pair<std::size_t, std::size_t>>;
    Places characters, bytes;
    std::vector<std::size_t> lines;
    for (const Diagnostic& d : diagnose(document)) {
        characters.emplace_back(d.begin.line, columnIn(document, d.begin, ColumnUnit::codePoints));
        bytes.emplace_back(d.begin.line, d.begin.column);
        lines.push_back(d.begin.line);
    }
    ASSERT_EQ(characters.size(), 4u);
    // The faults after the wide characters: their columns differ by unit.
    EXPECT_NE(characters, bytes);

    EXPECT_EQ(placesIn(runRaw({"check", "config.json"}).out, "config.json"), characters);
    EXPECT_EQ(placesIn(runRaw({"check", "--format=concise", "config.json"}).out, "config.json"), characters);
    EXPECT_EQ(placesIn(runRaw({"check", "--quiet", "config.json"}).out, "config.json"), characters);
    EXPECT_EQ(placesIn(runRaw({"fix", "config.json"}).err, "config.json"), characters);

    Places checkJson, fixJson;
    const json checked = run({"check", "--json", "config.json"});
    for (const json& p : checked["candidates"][0]["problems"]) checkJson.emplace_back(p["line"], p["column"]);
    const json fixed = run({"fix", "--json", "config.json"});
    for (const json& f : fixed["fixes"]) fixJson.emplace_back(f["line"], f["column"]);
    EXPECT_EQ(checkJson, bytes);
    EXPECT_EQ(fixJson, bytes);

    Places github;
    const std::string annotations = runRaw({"check", "--format=github", "config.json"}).out;
    for (std::size_t at = annotations.find(",line="); at != std::string::npos; at = annotations.find(",line=", at)) {
        at += 6;
        const std::size_t line = numberAt(annotations, at);
        if (annotations.compare(at, 5, ",col=") != 0) continue;
        at += 5;
        github.emplace_back(line, numberAt(annotations, at));
    }
    EXPECT_EQ(github, characters);

    const json sarif = run({"check", "--format=sarif", "config.json"})["runs"][0];
    EXPECT_EQ(sarif["columnKind"], "unicodeCodePoints");
    Places regions;
    for (const json& r : sarif["results"]) {
        const json& region = r["locations"][0]["physicalLocation"]["region"];
        regions.emplace_back(region["startLine"], region["startColumn"]);
    }
    EXPECT_EQ(regions, characters);

    std::vector<std::size_t> gitlab;
    for (const json& issue : json::parse(runRaw({"check", "--format=gitlab", "config.json"}).out)) {
        gitlab.push_back(issue["location"]["lines"]["begin"]);
    }
    EXPECT_EQ(gitlab, lines);

    // The words of a hint name a place in characters too, in check and in
    // fix, which names it in the file as it was, before the comment went.
    const std::string after = "{\"logLevel\": \"\xE5\x90\x8D \xC3\xA9\"} x\n";
    dir.write("config.json", after);
    const std::string check = runRaw({"check", "config.json"}).out;
    EXPECT_NE(check.find("which ended at line 1, column 19"), std::string::npos) << check;
    dir.write("config.json", "// note\n" + after);
    const std::string fix = runRaw({"fix", "config.json"}).err;
    EXPECT_NE(fix.find("which ended at line 2, column 19"), std::string::npos) << fix;
}

// Returns `original` with the edits of `fixes` (a JSON array of fix's
// objects) made at the places they give, after checking that each place's
// line and column are those of its offset, and that `before` is what
// stands there.
std::string rebuilt(const std::string& original, const json& fixes)
{
    std::string out;
    std::size_t at = 0;
    for (const json& fix : fixes) {
        const json& start = fix["edit"]["start"];
        const json& end = fix["edit"]["end"];
        for (const json* place : {&start, &end}) {
            const Position p = positionOf(original, (*place)["offset"].get<std::size_t>());
            EXPECT_EQ((*place)["line"], p.line) << fix;
            EXPECT_EQ((*place)["column"], p.column) << fix;
        }
        const std::size_t from = start["offset"];
        const std::size_t to = end["offset"];
        EXPECT_EQ(fix["offset"], from);
        EXPECT_GE(from, at) << "edits overlap or go back: " << fix;
        if (from < at || to < from) return {};
        // Bytes that are not UTF-8 come as U+FFFD in JSON: the offsets name them.
        const std::string before = fix["before"];
        if (before.find("\xEF\xBF\xBD") == std::string::npos) {
            EXPECT_EQ(original.substr(from, to - from), before) << fix;
        }
        out.append(original, at, from - at);
        out += fix["after"].get<std::string>();
        at = to;
    }
    return out + original.substr(at);
}

// A consumer of fix --json rebuilds what fix prints from each fix's edit:
// its before and after at its own place, which may lie before the fault's.
TEST_F(PositionsAgree, FixJsonEditsRebuildWhatFixPrints)
{
    std::vector<std::string> documents;
    for (const testing::FaultVariant& v : testing::faultVariants()) documents.push_back(v.document);
    // Removals that take their line or the blanks before them, and a rename
    // that takes a safe fix in.
    documents.push_back("{\n  // about\n  \"logLevel\": \"a\",   // note\n  'logLevl': \"b\",\n}\n");
    documents.push_back("{\n  \"smtp\": {\n    \"port\": 25,\n  \"logLevel\": \"x\"\n}\n");
    for (const std::string& document : documents) {
        SCOPED_TRACE(testing::printable(document));
        dir.write("config.json", document);
        for (const bool unsafe : {false, true}) {
            std::vector<std::string> args{"fix"};
            if (unsafe) args.emplace_back("--unsafe");
            args.emplace_back("config.json");
            const std::string printed = runRaw(args).out;
            args.insert(args.end() - 1, "--json");
            const json report = run(args);
            if (report["loaded"] == true) {
                EXPECT_EQ(testing::printable(rebuilt(document, report["fixes"])), testing::printable(printed));
            }
            // Each unsafe fix left names its own bytes as well.
            for (const json& fix : report["available"]) rebuilt(document, json::array({fix}));
        }
    }
}

}  // namespace
}  // namespace kestrum
