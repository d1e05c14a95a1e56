// kestrum-config's report built in-process: the search over given process
// facts (no executable path, as without /proc), which keys count as close to
// a setting, and hints that hold up on every cut of a document.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cwchar>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/hints.hpp"
#include "kestrum/json_reader.hpp"
#include "diagnostics/repair.hpp"
#include "check/display_width.hpp"
#include "check/report.hpp"
#include "formats/format.hpp"
#include "diagnostics/characters.hpp"
#include "diagnostics/suggest.hpp"
#include "syntax/tree.hpp"
#include "key_report.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

// Facts with a fixed executable path (or none), LOCALAPPDATA and home.
class FakeFacts final : public ProcessFacts {
public:
    FakeFacts(std::optional<std::string> exe, std::string localAppData, std::string home)
        : exe_(std::move(exe)), localAppData_(std::move(localAppData)), home_(std::move(home))
    {
    }
    std::optional<std::string> executablePath() override { return exe_; }
    std::string environmentVariable(const char* name) override
    {
        return std::string_view(name) == "LOCALAPPDATA" ? localAppData_ : std::string();
    }
    std::optional<std::string> homeDirectory() override { return home_; }

private:
    std::optional<std::string> exe_;
    std::string localAppData_;
    std::string home_;
};

TEST(ShowSearch, SkipsTheProgramsDirectoryWhenNoExecutablePathCanBeHad)
{
    testing::TempDir dir;
    const fs::path program = dir.path() / "app" / "kestrum";
    dir.write("app/kestrum", "");
    dir.write("app/config.json", R"({"logLevel":"beside the program"})");
    dir.write("appdata/kestrum/config.json", R"({"logLevel":"appdata"})");
    const std::string appData = (dir.path() / "appdata").string();
    const std::string home = (dir.path() / "home").string();

    const struct {
        const char* name;
        std::optional<std::string> exe;  // what the platform reports
        tool::Outcome first;             // candidate 1's outcome
        std::size_t loaded;              // the candidate that loads
        const char* logLevel;
    } cases[] = {
        {"the platform reports the path", program.string(), tool::Outcome::loaded, 1, "beside the program"},
        {"no path, as without /proc", std::nullopt, tool::Outcome::skipped, 2, "appdata"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFacts facts(c.exe, appData, home);
        const tool::Report report = tool::showSearch(program.string(), facts);
        EXPECT_TRUE(report.loaded);
        ASSERT_EQ(report.candidates.size(), 3u);
        const tool::Candidate& first = report.candidates[0];
        EXPECT_EQ(int(first.outcome), int(c.first));
        if (c.exe) {
            EXPECT_EQ(first.path, (dir.path() / "app" / "config.json").string());
        } else {
            EXPECT_EQ(first.path, std::nullopt);
            EXPECT_EQ(first.reason, "the executable's path could not be had: /proc/self/exe cannot be read");
        }
        EXPECT_EQ(int(report.candidates[c.loaded - 1].outcome), int(tool::Outcome::loaded));
        EXPECT_EQ(report.settings->LogLevel, c.logLevel);

        // kestrum itself, over the same facts, loads the same.
        Config expected;
        FakeFacts same(c.exe, appData, home);
        ASSERT_TRUE(configReader("config.json", expected, same).ok());
        EXPECT_EQ(expected.LogLevel, c.logLevel);
    }
}

TEST(LikelySetting, NearKeysSuggestASettingAndFarOnesNone)
{
    const struct {
        const char* key;  // as written between the quotes
        std::optional<Setting> expected;
    } cases[] = {
        // Equal once case is folded and separators dropped.
        {"log_level", Setting::LogLevel},
        {"LOG-LEVEL", Setting::LogLevel},
        {"log.level", Setting::LogLevel},
        {"log level", Setting::LogLevel},
        {"Webserver_Secure", Setting::WebserverSecure},
        {"certificate-key-path", Setting::CertificateKeyPath},
        {"__log__level__", Setting::LogLevel},
        // Within two edits once case is folded.
        {"logLevl", Setting::LogLevel},
        {"logLevle", Setting::LogLevel},
        {"loglevels", Setting::LogLevel},
        {"webserverSecured", Setting::WebserverSecure},
        {"WEBSERVERSECURED", Setting::WebserverSecure},
        {"latexEngin", Setting::LatexEngine},
        {"latexSoucrePath", Setting::LatexSourcePath},
        {"certificatePth", Setting::CertificatePath},
        {"certifcateKeyPat", Setting::CertificateKeyPath},
        {"webserverDomian", Setting::WebserverDomain},
        {"logFile", std::nullopt},        // four edits away
        {"logLevel_x2", std::nullopt},    // three edits away
        {"latexPath", std::nullopt},
        {"level", std::nullopt},
        {"webserver", std::nullopt},
        {"executionLock", std::nullopt},
        {"_comment", std::nullopt},
        // Short keys and '$' keys never.
        {"log", std::nullopt},
        {"l_l", std::nullopt},
        {"$schema", std::nullopt},
        {"$logLevel", std::nullopt},
        {"$log_level", std::nullopt},
        // Escapes are decoded before comparing.
        {"log\\u004cevl", Setting::LogLevel},
        {"\\u0024logLevl", std::nullopt},
        // Non-ASCII letters count as one character each, and do not fold.
        {"log\xC4\xBA" "evel", Setting::LogLevel},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", std::nullopt},
        {"logLevel\xFF", Setting::LogLevel},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tool::likelySetting(c.key), c.expected) << testing::printable(c.key);
    }
    EXPECT_EQ(tool::likelySetting(std::string(300, 'a')), std::nullopt);
}

// Returns the raw text of each top-level key of `document` that selects no
// setting, as the reader reports them with `kernel`, each checked to start
// at an opening quote.
std::vector<std::string> otherKeys(ScanKernel kernel, std::string_view document)
{
    Config config;
    std::vector<std::size_t> offsets;
    (void)detail::decodeReportingKeys(kernel, document, config, nullptr, offsets);
    std::vector<std::string> keys;
    for (const std::size_t at : offsets) {
        EXPECT_EQ(document[at], '"');
        keys.emplace_back(document.substr(at + 1, tool::stringEnd(document, at) - at - 2));
    }
    return keys;
}

std::vector<ScanKernel> runnableKernels()
{
    std::vector<ScanKernel> kernels;
    for (std::size_t i = 0; i < kScanKernelCount; ++i) {
        if (kernelSupported(ScanKernel(i))) kernels.push_back(ScanKernel(i));
    }
    return kernels;
}

TEST(OtherKeys, TheReaderNamesOnlyTheTopLevelObjectsKeysThatSelectNothing)
{
    const std::string document = " {\"a\": {\"inner\": [1, {\"deep\": \"}\"}]}, \"b\\\"q\" : \"x\\\\\", \"LOGLEVEL\":\"i\","
                                 "\"c\":[],\n\"d\": -1.5e3 , \"e\":null, \"log\\u004cevel\": \"j\"}";
    for (const ScanKernel kernel : runnableKernels()) {
        SCOPED_TRACE(std::string(kernelName(kernel)));
        EXPECT_EQ(otherKeys(kernel, document), (std::vector<std::string>{"a", "b\\\"q", "c", "d", "e"}));
        EXPECT_TRUE(otherKeys(kernel, "null").empty());
        EXPECT_TRUE(otherKeys(kernel, "{}").empty());
        EXPECT_TRUE(otherKeys(kernel, "[{\"a\":1}]").empty());
        // A document that is not well formed names none.
        EXPECT_TRUE(otherKeys(kernel, "{\"a\": 1, \"b\": }").empty());
        // One of the wrong type still loads nothing but is well formed: its keys are named.
        EXPECT_EQ(otherKeys(kernel, "{\"logLevel\": 1, \"b\": 2}"), std::vector<std::string>{"b"});
    }
}

TEST(OtherKeys, EveryStopByteIsSeenInEveryLaneOfABlock)
{
    // Each byte that matters (quote, backslash, brace, bracket, comma) is put
    // at every place of a 16-, 32- and 64-byte block, after runs of spaces and
    // of plain text of each length, for every kernel.
    for (const ScanKernel kernel : runnableKernels()) {
        for (std::size_t pad = 0; pad < 70; ++pad) {
            const std::string spaces(pad, ' ');
            const std::string text(pad, 'x');
            const std::string document = "{" + spaces + "\"a" + text + "\":" + spaces + "{\"k\":[" + spaces + "\"" + text +
                                         "\\\"}\"" + spaces + "]," + spaces + "\"n\":1" + spaces + "}" + spaces +
                                         ",\"b\":\"" + text + "\"" + spaces + ",\"c\":" + spaces + "[]}";
            SCOPED_TRACE(std::string(kernelName(kernel)) + " pad " + std::to_string(pad));
            EXPECT_EQ(otherKeys(kernel, document), (std::vector<std::string>{"a" + text, "b", "c"})) << document;
        }
    }
}

TEST(SyntaxHint, HoldsUpOnEveryCutOfADocument)
{
    // Each cut ends the document at a new place inside strings, escapes,
    // literals, numbers and containers; under the sanitizers this shows any
    // read out of bounds. Every syntax error at the end gets its hint.
    const std::string documents[] = {
        "{\n  \"logLevel\": \"a\\u00e9\\\\b\\n\",\n  \"x\": [1, -2.5e+3, true, false, null, {\"y\": []}],\n"
        "  \"logFilePath\": \"C:\\logs\"\n}\n",
        "\xEF\xBB\xBF{'a': // c\n  x: \xE2\x80\x9Cq\xE2\x80\x9D, \"b\" = 1 \"c\"\t\"d\n\xC2\xA0}}]#\\u12",
    };
    for (const std::string& document : documents) {
        for (std::size_t cut = 0; cut <= document.size(); ++cut) {
            const std::string_view prefix(document.data(), cut);
            Config config;
            const ReadResult result = decodeConfig(prefix, config);
            const auto hint = tool::syntaxHint(syntax::parse(prefix), prefix, result);
            if (result.code != ReadCode::syntax) {
                EXPECT_EQ(hint, std::nullopt);
            } else if (result.offset == cut && cut > 0) {
                EXPECT_NE(hint, std::nullopt) << testing::printable(prefix);
            }
        }
        // A reader that stopped anywhere else must not lead the hints astray
        // either: every offset of the whole document is safe to ask about.
        const syntax::Tree tree = syntax::parse(document);
        for (std::size_t offset = 0; offset <= document.size(); ++offset) {
            const auto hint = tool::syntaxHint(tree, document, {ReadCode::syntax, offset, "error", 0});
            if (hint) {
                EXPECT_FALSE(hint->empty());
            }
        }
    }
}

TEST(SyntaxHint, ReadsMaskedBytesAsWhatTheyNowHold)
{
    // The tree is of the document as written; the bytes asked about have an
    // element set aside, which leaves a comma or a placeholder value in its
    // place, or nothing at all, and the hint reads what is left there.
    const struct {
        const char* name;
        std::string written;
        std::string masked;
        std::size_t begin, end;  // the masked range
        std::string_view at;     // the reader stops at the first of these bytes after the range
        std::optional<std::string> hint;
    } cases[] = {
        {"a conflict marker that leaves a comma", "{\"a\": 1\n=======\n\"b\" = 2}", "{\"a\": 1\n,      \n\"b\" = 2}", 8,
         15, "=", "a key and its value are separated by ':', not '='"},
        {"a text left open that leaves a placeholder", "{\"a\": \"xyz\n\"b\": 1}", "{\"a\": null\n\"b\": 1}", 6, 10,
         "\"", "a comma is missing between two members: add ',' after the value that ends at line 1, column 10"},
        {"a member set aside whole", "{\"a\": 1, \"b\": ? \"c\" 3}", "{\"a\": 1,        \"c\" 3}", 9, 15, "3",
         "write ':' between the key and its value"},
        {"the element after an opener set aside", "[\n<<<<<<< a\n, 1]", "[\n         \n, 1]", 2, 11, ",",
         "remove this ',': nothing comes before it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.written.size(), c.masked.size());
        const syntax::Tree tree = syntax::parse(c.written);
        const std::size_t at = c.masked.find_first_of(c.at, c.end);
        const std::pair<std::size_t, std::size_t> masked[] = {{c.begin, c.end}};
        EXPECT_EQ(tool::syntaxHint(tree, c.masked, {ReadCode::syntax, at, "error", 0}, masked), c.hint);
    }
}

// Each problem and warning carries the edits that mend it, under the rule of
// the mistake and at the byte where the mistake starts.
TEST(CheckFile, EachProblemAndWarningCarriesTheFixThatMendsIt)
{
    testing::TempDir dir;
    const struct {
        const char* name;
        std::string document;
        const char* rule;       // of the first problem or warning
        std::size_t column;     // where it starts
        std::size_t fixColumn;  // where its first edit starts (1-based), 0 for none
    } cases[] = {
        {"a comment after a comma that goes with it", "{\"logLevel\": \"a\",// c\n}", "trailing-comma", 17, 17},
        {"a comma before the closer", "{\"logLevel\": \"a\",}", "trailing-comma", 17, 17},
        {"a comma missing between two members", "{\"logLevel\": \"a\" \"latexEngine\": \"b\"}", "missing-comma", 17,
         17},
        {"a byte-order mark before a comment", "\xEF\xBB\xBF// c\n{}", "byte-order-mark", 1, 1},
        {"closers missing at the end", "{\"a\": [1", "unclosed-container", 9, 9},
        {"a fault that no fix mends", "{\"a\": 1 @}", "syntax", 9, 0},
        {"a quoted boolean", "{\"webserverSecure\": \"TRUE\"}", "wrong-type", 21, 21},
        {"a near-miss key", "{\"logLevl\": \"a\"}", "unknown-key", 2, 2},
        {"Windows-1252 text", "{\"logLevel\": \"\xE9t\xE9\"}", "invalid-utf8", 15, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tool::Report report = tool::checkFile(dir.write("case.json", c.document).string());
        const tool::Candidate& candidate = report.candidates.at(0);
        ASSERT_FALSE(candidate.problems.empty() && candidate.warnings.empty());
        const bool problem = !candidate.problems.empty();
        const std::string_view rule = problem ? candidate.problems.front().rule : candidate.warnings.front().rule;
        const std::size_t column = problem ? candidate.problems.front().column : candidate.warnings.front().column;
        const std::vector<kestrum::Fix>& fixes =
            problem ? candidate.problems.front().fixes : candidate.warnings.front().fixes;
        EXPECT_EQ(rule, c.rule);
        EXPECT_EQ(column, c.column);
        if (c.fixColumn == 0) {
            EXPECT_TRUE(fixes.empty());
            continue;
        }
        ASSERT_FALSE(fixes.empty());
        EXPECT_EQ(fixes.front().offset + 1, c.fixColumn);
    }
}

// Making the safe edits of every problem check names, all at once, makes the
// same bytes as the repair of fix.
TEST(CheckFile, TheSafeFixesOfEveryProblemMakeWhatTheRepairMakes)
{
    testing::TempDir dir;
    const std::string documents[] = {
        "{\"logLevel\": \"info\", // default\n\"webserverSecure\": \"true\",}",
        "\xEF\xBB\xBF// settings\n{\n  logLevel: 'debug', # was info\n  \"logFilePath\" = \"C:\\logs\\app.log\",\n"
        "  \xE2\x80\x9ClatexEngine\xE2\x80\x9D: \"pdf\tlatex\"\n  \"latexSourcePath\"\xEF\xBC\x9A \"src\",,\n"
        "  \"webserverSecure\":\xC2\xA0True,\n  /* the rest\n     is old */\n  \"extra\": [1 2,],\n",
        "{\r\n  'a': [1, 2,,\r\n  ],\r\n  b: None\r\n}\r\n}\r\n",
    };
    for (const std::string& original : documents) {
        SCOPED_TRACE(testing::printable(original));
        const tool::Repair repair = tool::repairDocument(original, false);
        const tool::Report report = tool::checkFile(dir.write("case.json", original).string());
        std::vector<kestrum::Fix> safe;
        for (const tool::Problem& p : report.candidates.at(0).problems) {
            for (const kestrum::Fix& fix : p.fixes) {
                if (fix.safety == kestrum::FixSafety::safe) safe.push_back(fix);
            }
        }
        ASSERT_FALSE(safe.empty());
        std::stable_sort(safe.begin(), safe.end(),
                         [](const kestrum::Fix& a, const kestrum::Fix& b) { return a.offset < b.offset; });
        std::string document = original;
        // Made from the last, each edit leaves the offsets before it.
        for (auto fix = safe.rbegin(); fix != safe.rend(); ++fix) {
            document.replace(fix->offset, fix->length, fix->replacement);
        }
        EXPECT_EQ(testing::printable(document), testing::printable(repair.document));
    }
}

TEST(NormalisedPath, LeavesOutWhatSpellsThePathDifferently)
{
    const struct {
        const char* path;
        const char* normal;
    } cases[] = {
        {"a.json", "a.json"},         {"./a.json", "a.json"},       {".//a.json", "a.json"},
        {"a//b/./c.json", "a/b/c.json"}, {"dir/", "dir"},           {"/srv//app/./c.json", "/srv/app/c.json"},
        {"/", "/"},                   {"//", "/"},                  {".", "."},
        {"", "."},                    {"./", "."},
        // ".." stays: a symbolic link before it would make leaving both out wrong.
        {"a/../b.json", "a/../b.json"}, {"../x/./y", "../x/y"},
        {"..json/.x", "..json/.x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tool::normalisedPath(c.path), c.normal) << c.path;
    }
}

TEST(ColumnsOf, WideCharactersTakeTwoAndCombiningMarksNone)
{
    const struct {
        char32_t c;
        std::size_t columns;
    } cases[] = {
        {U'a', 1},      {U'\u00E9', 1}, {U'\u0301', 0}, {U'\u200B', 0}, {U'\u1100', 2}, {U'\u115F', 2},
        {U'\u1160', 0}, {U'\u11FF', 0}, {U'\u1200', 1}, {U'\u3000', 2}, {U'\u3042', 2}, {U'\u4E00', 2}, {U'\u9FFF', 2}, {U'\uAC00', 2},
        {U'\uD7A3', 2}, {U'\uD7A4', 1}, {U'\uFF01', 2}, {U'\uFF61', 1}, {U'\U0001F600', 2}, {U'\U00020000', 2},
        {U'\U0001F700', 1}, {U'\u2192', 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tool::columnsOf(c.c), c.columns) << std::hex << std::uint32_t(c.c);
    }
}

TEST(ColumnsOf, AgreesWithTheCLibraryWhereItKnowsTheCharacter)
{
    // glibc's wcwidth is the referee; the table differs from it in two ways
    // only, each recorded here with its reason:
    // - combining marks of scripts outside the blocks the table lists count
    //   one column where wcwidth counts none: a caret after such a mark
    //   stands one column to the right, which no short table avoids;
    // - pictographs of the emoji blocks that wcwidth counts narrow (their
    //   text presentation is the default) count two, as terminals that draw
    //   them as emoji show them.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale to ask wcwidth in";
    std::size_t marks = 0;
    std::size_t pictographs = 0;
    for (char32_t c = 0x20; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const int referee = ::wcwidth(wchar_t(c));
        // A character wcwidth does not know (unassigned, or a control) is the table's to judge.
        if (referee < 0) continue;
        const std::size_t columns = tool::columnsOf(c);
        if (columns == std::size_t(referee)) continue;
        if (columns == 1 && referee == 0) {
            ++marks;
        } else if (columns == 2 && referee == 1 && c >= 0x1F300 && c <= 0x1F9FF) {
            ++pictographs;
        } else {
            ADD_FAILURE() << "U+" << std::hex << std::uint32_t(c) << ": " << columns << " columns, wcwidth "
                          << referee;
        }
    }
    std::setlocale(LC_CTYPE, "C");
    RecordProperty("combining marks counted one column", int(marks));
    RecordProperty("pictographs counted two columns", int(pictographs));
}

}  // namespace
}  // namespace kestrum
