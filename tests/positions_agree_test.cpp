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

    // Runs kestrum-config with `args` in the temporary directory; returns its one JSON object.
    json run(const std::vector<std::string>& args)
    {
        const testing::ProgramRun r =
            testing::runProgram(KESTRUM_CONFIG_TOOL, args, {}, dir.path(), dir.path() / "scratch");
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

}  // namespace
}  // namespace kestrum
