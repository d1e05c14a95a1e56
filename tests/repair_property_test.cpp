// Generated configurations, each written once as strict JSON and once with a
// mix of hand-editing mistakes and JSON5 habits (Windows paths written with
// single backslashes among them, and nested objects whose closer may be left
// out), with LF, CRLF, CR or mixed line breaks: the safe fixes must give the
// settings the strict document gives (or, where a closer is left out before
// members at an outer indentation, leave the file unmended), repair to
// themselves, leave every line they do not touch byte for byte, and their
// diff must apply with patch(1); one unsafe run must settle the file; the
// strict document must need no fix. A few hundred cases a run;
// KESTRUM_PROPERTY_CASES and KESTRUM_PROPERTY_SEED ask for a longer run or
// another seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/repair.hpp"
#include "fix/unified_diff.hpp"
#include "kestrum/json_reader.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

// An unset or empty variable gives the fallback. The text is read as decimal, and one that does
// not start with a number counts as 0.
std::uint64_t environmentNumber(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// The settings whose texts name files or programs.
bool isPathSetting(Setting setting)
{
    return setting == Setting::LogFilePath || setting == Setting::LatexEngine ||
           setting == Setting::LatexSourcePath || setting == Setting::LatexOutputPath ||
           setting == Setting::CertificatePath || setting == Setting::CertificateKeyPath;
}

// One configuration, written twice: `strict` as JSON, `mutated` with mistakes.
struct Written {
    std::string strict;
    std::string mutated;
    bool unclosed = false;  // a closer is left out before members at an outer indentation: no safe fix
                            // can know where it goes
};

class Generator {
public:
    explicit Generator(std::uint64_t seed) : random_(seed) {}

    Written next()
    {
        Written w;
        // The values 0 to 2 pick LF, CRLF or CR for the whole document. With 3 the breaks are
        // mixed, and eol() then ignores the "\r" stored here.
        const int ending = pick(4);
        eol_ = ending == 0 ? "\n" : ending == 1 ? "\r\n" : "\r";
        mixed_ = ending == 3;
        if (chance(0.15)) w.mutated += "\xEF\xBB\xBF";
        if (chance(0.15)) w.mutated += pick({"// service settings", "# settings", "/* settings */"}) + eol();
        w.strict += "{" + std::string("\n");
        w.mutated += "{" + eol();
        std::vector<int> settings;
        // Each setting is considered once, so no key occurs twice and the expected value does not
        // depend on which duplicate wins.
        for (int s = 0; s < int(kSettingCount); ++s) {
            if (chance(0.5)) settings.push_back(s);
        }
        std::vector<std::string> extras;
        // None of these names a setting. They include bytes beyond ASCII, a dollar sign and an
        // underscore, which key() may write without quotes.
        for (const char* key : {"extra", "cl\xC3\xA9", "\xE5\x90\x8D\xE5\x89\x8D", "$x", "_note"}) {
            if (chance(0.25)) extras.emplace_back(key);
        }
        // Members in a shuffled order: settings and extras.
        std::vector<std::pair<int, std::string>> members;
        for (const int s : settings) members.emplace_back(s, std::string(kSettingKeys[std::size_t(s)]));
        // The index -1 marks a member that selects no setting, and member() then writes a value
        // from extra().
        for (const std::string& e : extras) members.emplace_back(-1, e);
        std::shuffle(members.begin(), members.end(), random_);
        for (std::size_t m = 0; m < members.size(); ++m) {
            const bool last = m + 1 == members.size();
            member(w, members[m].first, members[m].second, last);
        }
        w.strict += "}\n";
        // The closer may be left out, with comments after the last member.
        if (!members.empty() && chance(0.1)) {
            if (chance(0.5)) w.mutated += "  // the end" + eol();
        } else {
            w.mutated += "}" + eol();
        }
        return w;
    }

private:
    // Gives 0 to n - 1, so n must be at least 1.
    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random_)); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    std::string pick(std::initializer_list<const char*> list) { return *(list.begin() + pick(int(list.size()))); }

    // Returns a line break: the document's own, or any, when it mixes them.
    std::string eol()
    {
        // Draws again at each call, so one mixed document can hold all three kinds.
        if (!mixed_) return eol_;
        return pick({"\n", "\r\n", "\r"});
    }

    // Returns what may stand between two tokens on a line.
    std::string gap()
    {
        // Five of the twelve outcomes are unusual: a comment, a vertical tab or a space character
        // beyond ASCII. The rest give a plain space.
        switch (pick(12)) {
        case 0: return " /* note */ ";
        case 1: return "\xC2\xA0";
        case 2: return "\v";
        case 3: return "\xE2\x80\xA8";
        case 4: return "\xE3\x80\x80";
        default: return " ";
        }
    }

    // Returns a key written as JSON5 and hand-editing allow.
    std::string key(const std::string& k)
    {
        // Half of the keys stay correct. The others can be wrapped or left bare without escaping,
        // since no key used here holds a quote or a backslash.
        switch (pick(6)) {
        case 0: return "'" + k + "'";
        case 1: return k;
        case 2: return "\xE2\x80\x9C" + k + "\xE2\x80\x9D";
        default: return "\"" + k + "\"";
        }
    }

    std::string colon()
    {
        switch (pick(8)) {
        case 0: return " = ";
        case 1: return "\xEF\xBC\x9A ";
        case 2: return gap() + ":" + gap();
        default: return ": ";
        }
    }

    // Writes a Windows path both ways: in JSON, and with single backslashes,
    // at least one of which starts no JSON escape.
    void windowsPath(Written& w)
    {
        static const char* const kPaths[] = {
            "C:\\new\\table\\log.txt", "D:\\tex\\x64\\bin",        "\\\\fileserver\\certs\\server.pem",
            "%LOCALAPPDATA%\\x86\\a",     "\\\\server\\share\\work\\Kestrum\\v2",
            "C:\\Program Files\\0\\bin", "e:\\temp\\raw\\f\\a.log", "C:\\Users\\u\\b\\n"};
        const std::string value = kPaths[pick(int(std::size(kPaths)))];
        std::string json;
        for (const char c : value) json += c == '\\' ? std::string("\\\\") : std::string(1, c);
        w.strict += "\"" + json + "\"";
        switch (pick(3)) {
        case 0: w.mutated += "\"" + value + "\""; break;
        case 1: w.mutated += "'" + value + "'"; break;
        default: w.mutated += "\"" + json + "\""; break;
        }
    }

    // Writes a text value both ways; `path`: for a setting that names a path.
    void text(Written& w, bool path)
    {
        if (chance(0.3)) {
            windowsPath(w);
            return;
        }
        static const char* const kTexts[] = {"info", "debug", "C:/logs/app.log", "/var/log/k.log", "pdflatex",
                                             "say hi", "\xC3\xA9 \xC3\xBC", "tab\there", "it's", "a\"b", "x\\y",
                                             "A1", ""};
        const std::string value = kTexts[pick(int(std::size(kTexts)))];
        std::string json = "\"";
        for (const char c : value) {
            if (c == '"') json += "\\\"";
            else if (c == '\\') json += "\\\\";
            else if (c == '\t') json += "\\t";
            else json += c;
        }
        json += "\"";
        w.strict += json;
        const bool quotes = value.find('"') != std::string::npos;
        switch (pick(6)) {
        case 0: {
            // Single quotes: a quote inside stays, an apostrophe is escaped.
            std::string single = "'";
            for (const char c : value) {
                if (c == '\'') single += "\\'";
                else if (c == '\\') single += "\\\\";
                else single += c;
            }
            w.mutated += single + "'";
            return;
        }
        case 1:
            if (!quotes && value.find('\\') == std::string::npos) {
                w.mutated += "\xE2\x80\x9C" + value + "\xE2\x80\x9D";
                return;
            }
            break;
        case 2: {
            // JavaScript's escapes and a raw tab, as the writer meant them;
            // in a path setting's text the backslashes would be the path's.
            if (path && value.find_first_of("'A") != std::string::npos) break;
            std::string js = "\"";
            for (const char c : value) {
                if (c == '\'') js += "\\'";
                else if (c == 'A') js += "\\x41";
                else if (c == '\t') js += "\t";
                else if (c == '"') js += "\\\"";
                else if (c == '\\') js += "\\\\";
                else js += c;
            }
            w.mutated += js + "\"";
            return;
        }
        case 3:
            // A line continuation in the middle.
            if (value.size() > 2 && value.find('\\') == std::string::npos && !quotes) {
                w.mutated += "\"" + value.substr(0, 2) + "\\" + eol() + value.substr(2) + "\"";
                return;
            }
            break;
        default: break;
        }
        w.mutated += json;
    }

    // Writes a value of a member that selects no setting.
    void extra(Written& w)
    {
        static const char* const kValues[][2] = {
            {"31", "0x1F"}, {"14", "0xe"}, {"5", "+5"}, {"0.5", ".5"}, {"5.0", "5."}, {"null", "None"},
            {"[1, 2]", "[1, 2,]"}, {"[1, 2]", "[1 2]"}, {"{\"a\": 1}", "{a: 1,}"}, {"true", "True"},
            {"[\"x\", {\"b\": [true]}]", "['x', {'b': [TRUE,],}]"}, {"-7", "-7"}, {"\"\"", "''"},
        };
        if (chance(0.2)) {
            nested(w);
            return;
        }
        const auto& value = kValues[pick(int(std::size(kValues)))];
        w.strict += value[0];
        w.mutated += chance(0.8) ? value[1] : value[0];
    }

    // Writes an object over several lines, one member a line, indented by
    // two spaces a level; its closer may be left out, or come after a
    // trailing comma.
    void nested(Written& w)
    {
        w.strict += "{\n    \"inner\": 1,\n    \"deep\": {\n      \"x\": true\n    }\n  }";
        w.mutated += "{" + eol() + "    \"inner\": 1," + eol() + "    \"deep\": {" + eol() + "      \"x\": true" +
                     (chance(0.3) ? "," : "") + eol() + "    }" + (chance(0.3) ? "," : "");
        if (chance(0.3)) {
            w.unclosed = true;
        } else {
            w.mutated += eol() + "  }";
        }
    }

    // Writes one member on its line, and the separator after it.
    void member(Written& w, int setting, const std::string& k, bool last)
    {
        if (chance(0.1)) w.mutated += "  // about " + k + eol();
        if (chance(0.05)) w.mutated += "  /* the old" + eol() + "     value */ // keep" + eol();
        w.strict += "  \"" + k + "\": ";
        w.mutated += "  " + key(k) + colon();
        if (setting < 0) {
            extra(w);
        } else if (isBoolean(Setting(setting))) {
            const bool on = chance(0.5);
            w.strict += on ? "true" : "false";
            w.mutated += on ? pick({"true", "True", "TRUE"}) : pick({"false", "False", "FALSE"});
        } else {
            text(w, isPathSetting(Setting(setting)));
        }
        if (!last) w.strict += ",";
        w.strict += "\n";
        std::string separator = ",";
        if (last) {
            separator = chance(0.3) ? "," : "";
        } else {
            switch (pick(10)) {
            case 0: separator = ""; break;
            case 1: separator = ";"; break;
            case 2: separator = "\xEF\xBC\x8C"; break;
            case 3: separator = ",,"; break;
            default: break;
            }
        }
        w.mutated += separator;
        switch (pick(8)) {
        case 0: w.mutated += " // note"; break;
        case 1: w.mutated += " # note"; break;
        case 2: w.mutated += " /* note */"; break;
        default: break;
        }
        w.mutated += eol();
    }

    std::mt19937_64 random_;
    // Set anew by next() for each document, as is the flag below.
    std::string eol_ = "\n";
    bool mixed_ = false;
};

// Gives one KEY=VALUE line per setting, so that two documents can be compared and a difference
// read in the failure message. The text is built even when the document does not load, and the
// caller must look at the flag first.
std::string settingsOf(std::string_view document, bool& loaded)
{
    Config config;
    const ReadResult result = decodeConfig(document, config);
    loaded = result.ok();
    std::string out;
    for (std::size_t s = 0; s < kSettingCount; ++s) {
        const Setting setting = Setting(s);
        out += std::string(kSettingKeys[s]) + "=";
        out += isBoolean(setting) ? (config.WebserverSecure ? "true" : "false") : textSetting(config, setting);
        out += "\n";
    }
    return out;
}

// Returns the lines of `d`, each with its line break (LF, CRLF or a CR alone).
std::vector<std::pair<std::size_t, std::size_t>> linesOf(std::string_view d)
{
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        // The lines come as begin and end offsets, the end being one past the break. A CR directly
        // before an LF does not end a line, the LF does. For "a\r\nb\rc" this gives 0 to 3, 3 to 5
        // and 5 to 6, the last without a break.
        if (d[i] == '\n' || (d[i] == '\r' && (i + 1 == d.size() || d[i + 1] != '\n'))) {
            lines.emplace_back(start, i + 1);
            start = i + 1;
        }
    }
    if (start < d.size()) lines.emplace_back(start, d.size());
    return lines;
}

// Tells whether each line of `original` that no fix touches stands in
// `repaired` as it was.
bool untouchedLinesKept(std::string_view original, std::string_view repaired, const std::vector<tool::Fix>& fixes)
{
    // Lines and fixes are walked together in one pass, which requires the fixes to be in order of
    // offset and not to overlap.
    std::size_t f = 0;
    std::ptrdiff_t shift = 0;  // repaired minus original offsets before fix f
    for (const auto& [begin, end] : linesOf(original)) {
        // Fixes that end at or before the start of the line lie behind it and only move it: one
        // that turns 1 byte into 3 puts a line from offset 20 at 22. An insertion exactly at the
        // start is held back, since it changes this line and must count as touching it.
        while (f < fixes.size() && fixes[f].offset + fixes[f].length <= begin &&
               !(fixes[f].length == 0 && fixes[f].offset == begin)) {
            shift += std::ptrdiff_t(fixes[f].after.size()) - std::ptrdiff_t(fixes[f].length);
            ++f;
        }
        // An insertion at the end offset belongs to the next line. A fix that spans several lines
        // stays current until its end is passed, so it marks all of them as touched.
        const bool touched = f < fixes.size() && fixes[f].offset < end;
        if (touched) continue;
        const auto at = std::size_t(std::ptrdiff_t(begin) + shift);
        if (repaired.substr(at, end - begin) != original.substr(begin, end - begin)) return false;
    }
    return true;
}

TEST(RepairProperty, SafeFixesKeepEverySettingOnGeneratedDocuments)
{
    const std::uint64_t cases = environmentNumber("KESTRUM_PROPERTY_CASES", 300);
    const std::uint64_t seed = environmentNumber("KESTRUM_PROPERTY_SEED", 20261225);
    ASSERT_EQ(std::system("patch --version >/dev/null 2>&1"), 0) << "patch(1) is needed to apply the diffs";
    testing::TempDir dir;
    Generator generator(seed);
    std::uint64_t mended = 0, unmended = 0, changed = 0, failed = 0;
    for (std::uint64_t n = 0; n < cases && failed < 10; ++n) {
        const Written w = generator.next();
        SCOPED_TRACE("case " + std::to_string(n) + " of seed " + std::to_string(seed) + ": " +
                     testing::printable(w.mutated));
        int failures = 0;
        const auto check = [&](bool good, const std::string& what) {
            if (good) return;
            ++failures;
            ADD_FAILURE() << what;
        };
        bool strictLoads = false;
        const std::string expected = settingsOf(w.strict, strictLoads);
        ASSERT_TRUE(strictLoads) << testing::printable(w.strict);
        check(tool::repairDocument(w.strict, false).applied.empty(), "the strict document got a fix");

        const tool::Repair repair = tool::repairDocument(w.mutated, false);
        bool loads = false;
        const std::string got = settingsOf(repair.document, loads);
        check(loads || w.unclosed, "not mended: " + testing::printable(repair.document));
        check(!loads || got == expected, "a setting changed: " + testing::printable(repair.document) + "\n" + got +
                                             "where the strict document gives\n" + expected);
        for (const tool::Fix& fix : repair.applied) check(fix.safety == tool::FixSafety::safe, "an unsafe fix made");
        const tool::Repair again = tool::repairDocument(repair.document, false);
        check(again.document == repair.document, "not idempotent: " + testing::printable(again.document));
        check(untouchedLinesKept(w.mutated, repair.document, repair.applied), "an untouched line changed");
        const tool::Repair unsafe = tool::repairDocument(w.mutated, true);
        check(tool::repairDocument(unsafe.document, true).document == unsafe.document,
              "not settled by one unsafe run: " + testing::printable(unsafe.document));

        std::vector<tool::Edit> edits;
        for (const tool::Fix& fix : repair.applied) edits.push_back({fix.offset, fix.length, fix.after});
        const std::string diff = tool::unifiedDiff(w.mutated, edits, "config.json");
        if (!diff.empty()) {
            ++changed;
            dir.write("config.json", w.mutated);
            dir.write("fix.diff", diff);
            const std::string command = "cd '" + dir.path().string() + "' && patch -s -p1 --binary < fix.diff";
            check(std::system(command.c_str()) == 0, "patch refuses the diff:\n" + diff);
            std::ifstream in(dir.path() / "config.json", std::ios::binary);
            const std::string patched{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            check(patched == repair.document, "the diff does not make the repair:\n" + diff);
        }
        if (failures != 0) {
            ++failed;
        } else if (loads) {
            ++mended;
        } else {
            ++unmended;
        }
    }
    std::cout << cases << " generated documents (seed " << seed << "): " << mended << " mended with every setting "
              << "kept, " << unmended << " left to the unsafe fixes, " << changed << " with a diff applied by patch, "
              << failed << " failed\n";
    EXPECT_EQ(failed, 0u);
}

}  // namespace
}  // namespace kestrum
