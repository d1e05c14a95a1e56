// Copying a settings record, the search that names the file it loaded, the
// all-or-nothing reload and the snapshot taken under the record's lock, over
// temporary directories.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "kestrum/diagnostics.hpp"
#include "kestrum/reload.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::Changes;
using S = Setting;

// Returns the nine settings of `config` as texts, the boolean as "true" or "false".
std::vector<std::string> settingsOf(const Config& config)
{
    // The boolean is turned into a text here because it is a field of its own, not one of the
    // texts textSetting reaches. Two records can then be compared as plain vectors, in the order
    // of the Setting indexes.
    std::vector<std::string> values;
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = Setting(i);
        values.push_back(isBoolean(setting) ? (config.WebserverSecure ? "true" : "false")
                                            : textSetting(config, setting));
    }
    return values;
}

// Returns the settings of a new record with `changes` applied, as settingsOf gives them.
std::vector<std::string> freshWith(const Changes& changes)
{
    // A setting that is absent from the changes keeps what a new Config holds, so the result is
    // what a full replacement must leave, not an update of older values.
    Config config;
    for (const auto& [setting, value] : changes) {
        if (isBoolean(setting)) {
            // Any text other than "true" gives false.
            config.WebserverSecure = value == "true";
        } else {
            textSetting(config, setting) = value;
        }
    }
    return settingsOf(config);
}

// Waits until `started` is set, then a little longer, so that the thread that
// set it has got as far as the lock it is about to wait for.
void letItReachTheLock(const std::atomic<bool>& started)
{
    while (!started.load()) std::this_thread::yield();
    // The flag is set before the call that blocks, so it alone does not show that the thread is
    // waiting. The pause gives it time to reach the mutex. A thread slower than this does not fail
    // the callers' checks, it only makes them prove less.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Runs each way of copying against the same filled source. The result must match the source, and
// later changes to the result must not reach back into it.
TEST(ConfigCopy, CarriesTheNineSettings)
{
    Config source;
    testing::fillSentinels(source, true);
    // The length is given because a std::string made from the literal alone would end at the NUL
    // and hold three bytes instead of ten. A copy that went through a C string would lose
    // "\0inside" and fail the comparison.
    source.LogFilePath = std::string("nul\0inside", 10);
    const Changes changed = {{S::LogFilePath, std::string("nul\0inside", 10)}};

    const struct {
        const char* name;
        // The result comes back by pointer, so handing it over copies no record and the operation
        // inside the function is the one under test.
        std::function<std::unique_ptr<Config>(const Config&)> copyOf;
    } cases[] = {
        {"copy", [](const Config& from) { return std::make_unique<Config>(from); }},
        {"assign onto a new record", [](const Config& from) {
             auto into = std::make_unique<Config>();
             *into = from;
             return into;
         }},
        {"assign onto a full record", [](const Config& from) {
             auto into = std::make_unique<Config>();
             // The target starts with a very long text and another path, so anything the
             // assignment fails to overwrite shows in the comparison.
             into->LogLevel = std::string(1000, 'x');
             into->CertificatePath = "other";
             *into = from;
             return into;
         }},
        {"assign to itself", [](const Config& from) {
             auto into = std::make_unique<Config>(from);
             // Both sides name the same object. An assignment that cleared its target before
             // reading the source would lose the values here.
             const Config& alias = *into;
             *into = alias;
             return into;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Config> copy = c.copyOf(source);
        testing::expectRecord(*copy, changed, true);
        // The copy is a record of its own.
        copy->LogLevel = "changed";
        copy->WebserverSecure = false;
        // The source must still match the first expectation. Storage shared between the two
        // records would show "changed" or false here.
        testing::expectRecord(source, changed, true);
    }

    Config emptied;
    testing::fillSentinels(emptied, true);
    // Assigning a new record must also overwrite with empty values. An assignment that skipped
    // empty texts would leave sentinels behind.
    emptied = Config();
    EXPECT_EQ(settingsOf(emptied), freshWith({}));
}

// This thread holds both mutexes while it copies and assigns. If either operation locked one of
// them, the thread would lock a std::mutex it already owns, which is undefined and in practice
// tends to hang. Reaching the checks is therefore part of the test.
TEST(ConfigCopy, NeitherTakesNorCarriesTheLock)
{
    Config source;
    testing::fillSentinels(source, true);
    Config target;
    const std::lock_guard<std::mutex> holdSource(source.executionLock);
    const std::lock_guard<std::mutex> holdTarget(target.executionLock);

    Config copy(source);
    target = source;
    testing::expectRecord(copy, {}, true);
    testing::expectRecord(target, {}, true);

    // Asked from another thread: a mutex's owner may not try it.
    bool copyFree = false;
    bool targetHeld = false;
    // Each successful try_lock is undone in the same thread, because a mutex must be unlocked by
    // the thread that locked it and must not be destroyed while held. The join orders the writes
    // to the two flags before the reads below, so plain bools are enough.
    std::thread([&] {
        copyFree = copy.executionLock.try_lock();
        if (copyFree) copy.executionLock.unlock();
        targetHeld = !target.executionLock.try_lock();
        if (!targetHeld) target.executionLock.unlock();
    }).join();
    EXPECT_TRUE(copyFree) << "the copy came with a held lock";
    EXPECT_TRUE(targetHeld) << "assigning released the target's lock";
}

TEST(ReloadConfig, BrokenFileLeavesEverySetting)
{
    testing::TempDir dir;
    fs::create_directory(dir.path() / "directory.json");
    const struct {
        const char* name;
        std::optional<std::string> document;  // nullopt: no file at all
        ReadCode code;
        std::string_view at;                  // the first problem starts at its first occurrence
        int systemError;
    } cases[] = {
        {"wrong type amid good members", R"({"logLevel":"new","webserverSecure":"yes","latexEngine":"new"})",
         ReadCode::wrongType, R"("yes")", 0},
        {"string where the boolean goes, alone", R"({"webserverSecure":"true"})", ReadCode::wrongType, R"("true")",
         0},
        {"object for a text", R"({"certificatePath":{"file":"x"}})", ReadCode::wrongType, "{\"file", 0},
        {"trailing comma", R"({"logLevel":"new",})", ReadCode::syntax, "}", 0},
        {"text after the object", R"({"logLevel":"new"} x)", ReadCode::syntax, "x", 0},
        {"empty file", "", ReadCode::syntax, "", 0},
        {"byte-order mark", "\xEF\xBB\xBF{\"logLevel\":\"new\"}", ReadCode::syntax, "", 0},
        {"top level is an array", R"([{"logLevel":"new"}])", ReadCode::topLevel, "", 0},
        {"top level is a string", R"("logLevel")", ReadCode::topLevel, "", 0},
        {"missing file", std::nullopt, ReadCode::io, "", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path() / (std::string(c.name) + ".json");
        if (c.document) dir.write(path.filename(), *c.document);
        Config live;
        testing::fillSentinels(live, true);
        const ReadResult result = reloadConfig(path.string(), live);
        EXPECT_EQ(result.code, c.code);
        EXPECT_FALSE(result.message.empty());
        if (c.document) {
            EXPECT_EQ(result.offset, c.at.empty() ? 0 : c.document->find(c.at));
        }
        EXPECT_EQ(result.systemError, c.systemError);
        testing::expectRecord(live, {}, true);

        // The overload that also diagnoses: the same refusal, and the findings
        // of the bytes it read, as diagnoseFile gives them for that content.
        FileDiagnosis refused;
        const ReadResult again = reloadConfig(path.string(), live, refused);
        EXPECT_EQ(again.code, c.code);
        EXPECT_EQ(again.offset, result.offset);
        testing::expectRecord(live, {}, true);
        EXPECT_EQ(refused.document, c.document.value_or(""));
        EXPECT_EQ(refused.verdict.code, c.code);
        const FileDiagnosis expected = diagnoseFile(path.string());
        ASSERT_EQ(refused.diagnostics.size(), expected.diagnostics.size());
        ASSERT_FALSE(refused.diagnostics.empty());
        for (std::size_t i = 0; i < expected.diagnostics.size(); ++i) {
            EXPECT_EQ(refused.diagnostics[i].rule, expected.diagnostics[i].rule);
            EXPECT_EQ(refused.diagnostics[i].begin.offset, expected.diagnostics[i].begin.offset);
            EXPECT_EQ(refused.diagnostics[i].message, expected.diagnostics[i].message);
        }
    }

    Config live;
    testing::fillSentinels(live, true);
    const ReadResult result = reloadConfig((dir.path() / "directory.json").string(), live);
    EXPECT_EQ(result.code, ReadCode::io);
    EXPECT_EQ(result.systemError, EISDIR);
    testing::expectRecord(live, {}, true);
}

TEST(ReloadConfig, GoodFileReplacesAllNine)
{
    const std::string everySetting = R"({"logLevel":"1","logFilePath":"2","latexEngine":"3","latexSourcePath":"4",)"
                                     R"("latexOutputPath":"5","webserverDomain":"6","webserverSecure":true,)"
                                     R"("certificatePath":"8","certificateKeyPath":"9"})";
    const struct {
        const char* name;
        std::string document;
        Changes settings;  // the record afterwards, from a new one
    } cases[] = {
        {"every setting named", everySetting,
         {{S::LogLevel, "1"}, {S::LogFilePath, "2"}, {S::LatexEngine, "3"}, {S::LatexSourcePath, "4"},
          {S::LatexOutputPath, "5"}, {S::WebserverDomain, "6"}, {S::WebserverSecure, "true"},
          {S::CertificatePath, "8"}, {S::CertificateKeyPath, "9"}}},
        {"settings it does not name become empty", R"({"webserverDomain":"example.org"})",
         {{S::WebserverDomain, "example.org"}}},
        {"a null member empties its setting", R"({"logLevel":null,"latexEngine":"lualatex"})",
         {{S::LatexEngine, "lualatex"}}},
        {"an empty object empties all", "{}", {}},
        {"a null document empties all", "null", {}},
        {"keys in any case, the later one stands", R"({"LOGLEVEL":"first","loglevel":"second"})",
         {{S::LogLevel, "second"}}},
        {"unknown keys are skipped", R"({"executionLock":[1,{"a":2}],"logLevel":"kept"})", {{S::LogLevel, "kept"}}},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.write("config.json", c.document);
        Config live;
        testing::fillSentinels(live, true);
        const ReadResult result = reloadConfig(path.string(), live);
        EXPECT_TRUE(result.ok()) << result.message;
        EXPECT_EQ(settingsOf(live), freshWith(c.settings));

        Config diagnosed;
        testing::fillSentinels(diagnosed, true);
        FileDiagnosis refused;
        refused.document = "left from before";
        EXPECT_TRUE(reloadConfig(path.string(), diagnosed, refused).ok());
        EXPECT_EQ(settingsOf(diagnosed), freshWith(c.settings));
        EXPECT_TRUE(refused.document.empty() && refused.diagnostics.empty() && refused.verdict.ok());
    }
}

TEST(ReloadConfig, ReplacesTheSettingsOnlyUnderTheLock)
{
    testing::TempDir dir;
    const fs::path path = dir.write("config.json", R"({"logLevel":"new"})");
    Config live;
    testing::fillSentinels(live, true);
    // A unique_lock is used because it has to be released before the join. Held to the end of the
    // scope, it would leave the reloader waiting for the mutex and this thread waiting for the
    // reloader.
    std::unique_lock<std::mutex> hold(live.executionLock);
    std::atomic<bool> started = false;
    ReadResult result;
    std::thread reloader([&] {
        // Set before the call, since the call does not return while the lock is held.
        started = true;
        result = reloadConfig(path.string(), live);
    });
    letItReachTheLock(started);
    // The reloader waits for the lock that this thread holds.
    testing::expectRecord(live, {}, true);
    hold.unlock();
    reloader.join();
    // The result is a plain object written by the other thread, so it may be read only after the
    // join.
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(settingsOf(live), freshWith({{S::LogLevel, "new"}}));
}

TEST(Snapshot, CopiesTheSettingsUnderTheLock)
{
    Config live;
    testing::fillSentinels(live, true);
    const Config first = snapshot(live);
    testing::expectRecord(first, {}, true);
    // The snapshot was taken before this change and must keep the old text, which shows that it
    // shares nothing with the live record.
    live.LogLevel = "later";
    testing::expectRecord(first, {}, true);

    std::unique_lock<std::mutex> hold(live.executionLock);
    std::atomic<bool> started = false;
    // Empty until the reader has its snapshot. The record is made inside that thread and read here
    // after the join.
    std::optional<Config> taken;
    std::thread reader([&] {
        started = true;
        taken.emplace(snapshot(live));
    });
    letItReachTheLock(started);
    // Changed while the reader waits for the lock: it must see these values.
    live.LogLevel = "while locked";
    live.WebserverSecure = false;
    hold.unlock();
    reader.join();
    ASSERT_TRUE(taken);
    testing::expectRecord(*taken, {{S::LogLevel, "while locked"}}, false);
}

TEST(Snapshot, ReadersNeverSeeAHalfReplacedRecord)
{
    testing::TempDir dir;
    // Every setting of one file holds the same letter, so that a mix shows.
    const auto uniform = [](const char* letter, bool secure) {
        std::string document = "{";
        for (const std::string_view key : kSettingKeys) {
            if (key == settingKey(S::WebserverSecure)) continue;
            document += "\"" + std::string(key) + "\":\"" + letter + "\",";
        }
        return document + "\"webserverSecure\":" + (secure ? "true" : "false") + "}";
    };
    const std::string files[] = {
        dir.write("a.json", uniform("a", true)).string(),
        dir.write("broken.json", R"({"logLevel":"broken","latexEngine":"broken","webserverSecure":"no"})").string(),
        dir.write("b.json", uniform("b", false)).string(),
        (dir.path() / "missing.json").string(),
    };
    Config live;
    ASSERT_TRUE(reloadConfig(files[0], live).ok());

    // Odd while a reload runs: a snapshot begun and ended at the same odd
    // count was taken during one reload.
    std::atomic<int> reloads = 0;
    std::atomic<bool> stop = false;
    std::atomic<int> mixed = 0;
    std::atomic<int> taken = 0;
    std::atomic<int> during = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        // Three readers of four sleep between snapshots: on one CPU, one that
        // wakes takes the processor from the reloader wherever it stands,
        // between two holds of the lock too.
        const bool sleeps = i > 0;
        readers.emplace_back([&, sleeps] {
            do {
                const int before = reloads;
                const Config seen = snapshot(live);
                if (before % 2 == 1 && reloads == before) ++during;
                const std::string& letter = seen.LogLevel;
                const bool whole = (letter == "a" || letter == "b") && seen.WebserverSecure == (letter == "a");
                bool same = whole;
                for (std::size_t s = 0; s < kSettingCount && same; ++s) {
                    if (!isBoolean(Setting(s))) same = textSetting(seen, Setting(s)) == letter;
                }
                if (!same) ++mixed;
                ++taken;
                if (sleeps) std::this_thread::sleep_for(std::chrono::microseconds(1));
            } while (!stop);
        });
    }
    // Rounds of the four files go on until readers were seen at work during
    // reloads, within a bound, and stop early once a reader saw a mix.
    int refused = 0;
    int done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (mixed == 0 && (done < 20000 || (during < 100 && std::chrono::steady_clock::now() < deadline))) {
        for (const std::string& file : files) {
            ++reloads;
            if (!reloadConfig(file, live).ok()) ++refused;
            ++reloads;
        }
        done += 4;
    }
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(refused, done / 2);
    EXPECT_EQ(mixed.load(), 0) << "of " << taken.load() << " snapshots, " << during.load() << " during reloads";
    EXPECT_GE(during.load(), 100) << "readers were not seen running during reloads";
    // The last reload, of the missing file, was refused: b's settings stand.
    EXPECT_EQ(live.LogLevel, "b");
    EXPECT_FALSE(live.WebserverSecure);
}

// Process facts under the test's control.
class FakeFacts final : public ProcessFacts {
public:
    // Unset means that the process cannot name its executable. The home directory below follows
    // the same rule.
    std::optional<std::string> exe;
    std::map<std::string, std::string> environment;
    std::optional<std::string> home;

    std::optional<std::string> executablePath() override { return exe; }
    std::string environmentVariable(const char* name) override
    {
        // A variable that is not in the map gives an empty text, so unset and set to nothing look
        // the same to the caller.
        const auto found = environment.find(name);
        return found == environment.end() ? std::string() : found->second;
    }
    std::optional<std::string> homeDirectory() override { return home; }
};

TEST(LoadConfig, LoadsExactlyOneFileAndNamesThoseItPassedOver)
{
    static const char* const where[] = {"bin/config.json", "appdata/kestrum/config.json",
                                        "home/.config/kestrum/config.json"};
    const std::string kDirectory = "<directory>";  // stands for a directory where the file would be
    using Passed = std::vector<std::pair<int, ReadCode>>;
    const struct {
        const char* name;
        std::optional<std::string> files[3];  // what each candidate holds, if it exists
        bool localAppData;
        int candidate;
        Passed passed;  // the candidates passed over and why
    } cases[] = {
        {"beside the executable", {R"({"logLevel":"one"})", R"({"logLevel":"two"})", R"({"logLevel":"three"})"},
         true, 1, {}},
        {"under LOCALAPPDATA", {R"({"logLevel":"one",})", R"({"logLevel":"two"})", R"({"logLevel":"three"})"}, true,
         2, {{1, ReadCode::syntax}}},
        {"under the home directory", {std::nullopt, kDirectory, R"({"logLevel":"three"})"}, true, 3,
         {{1, ReadCode::io}, {2, ReadCode::io}}},
        {"past a wrong type, whose values do not stay", {R"({"logLevel":"one","latexEngine":1})", std::nullopt,
                                                         R"({"latexEngine":"three"})"}, true, 3,
         {{1, ReadCode::wrongType}, {2, ReadCode::io}}},
        {"LOCALAPPDATA unset", {std::nullopt, R"({"logLevel":"two"})", R"({"logLevel":"three"})"}, false, 3,
         {{1, ReadCode::io}}},
        {"none loads", {"", "[]", R"({"webserverSecure":"yes","logLevel":"kept"})"}, true, 0,
         {{1, ReadCode::syntax}, {2, ReadCode::topLevel}, {3, ReadCode::wrongType}}},
        {"none exists", {}, true, 0, {{1, ReadCode::io}, {2, ReadCode::io}, {3, ReadCode::io}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir tree;
        FakeFacts facts;
        facts.exe = (tree.path() / "bin" / "kestrum").string();
        if (c.localAppData) facts.environment["LOCALAPPDATA"] = (tree.path() / "appdata").string();
        facts.home = (tree.path() / "home").string();
        for (int i = 0; i < 3; ++i) {
            if (c.files[i] == kDirectory) {
                fs::create_directories(tree.path() / where[i]);
            } else if (c.files[i]) {
                tree.write(where[i], *c.files[i]);
            }
        }
        Config loaded;
        testing::fillSentinels(loaded, false);
        const Loaded result = loadConfig("config.json", loaded, facts);
        EXPECT_EQ(result.candidate, c.candidate);
        EXPECT_EQ(result.path, c.candidate == 0 ? "" : (tree.path() / where[c.candidate - 1]).string());
        EXPECT_EQ(result.status.error, c.candidate == 0 ? kErrorNotFound : "");

        // configReader's status; the record is what a reload of that one file
        // leaves, or untouched when none loads.
        Config searched;
        testing::fillSentinels(searched, false);
        EXPECT_EQ(configReader("config.json", searched, facts).error, result.status.error);
        Config reloaded;
        testing::fillSentinels(reloaded, false);
        if (c.candidate != 0) {
            EXPECT_TRUE(reloadConfig(result.path, reloaded).ok());
        }
        EXPECT_EQ(settingsOf(loaded), settingsOf(reloaded));

        Passed passed;
        for (const PassedOver& over : result.passedOver) {
            passed.emplace_back(over.candidate, over.result.code);
            EXPECT_EQ(over.path, (tree.path() / where[over.candidate - 1]).string());
            // Findings for a file that was read, none for one that could not be.
            EXPECT_EQ(over.diagnostics.empty(), over.result.code == ReadCode::io);
        }
        EXPECT_EQ(passed, c.passed);
    }
}

// Here loadConfig gets no facts from the test and looks at the real executable path and
// environment.
TEST(LoadConfig, SearchesThisProcess)
{
    // A name of this process's own, so that nothing else lies where it looks.
    const std::string name = "reload-test-" + std::to_string(::getpid()) + ".json";
    testing::TempDir dir;
    const fs::path besideExecutable = fs::read_symlink("/proc/self/exe").parent_path() / name;
    // The files under the two directories exist in every case. Which one is found depends on the
    // environment the case sets up and on whether a file lies beside the executable.
    const fs::path underAppData = dir.write("appdata/kestrum/" + name, R"({"logLevel":"two"})");
    const fs::path underHome = dir.write("home/.config/kestrum/" + name, R"({"logLevel":"three"})");
    const std::string appData = (dir.path() / "appdata").string();
    const std::string home = (dir.path() / "home").string();
    const struct {
        const char* name;
        bool beside;
        // Without a value the variable is unset for the case.
        std::optional<std::string> localAppData;
        int candidate;
        fs::path path;
        const char* logLevel;
    } cases[] = {
        {"beside the executable", true, appData, 1, besideExecutable, "one"},
        {"under LOCALAPPDATA", false, appData, 2, underAppData, "two"},
        {"under HOME", false, std::nullopt, 3, underHome, "three"},
        {"nowhere", false, std::nullopt, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.beside) {
            // This file lies next to the test program, outside the temporary directory, so it is
            // written and removed by hand.
            std::FILE* out = std::fopen(besideExecutable.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fputs(R"({"logLevel":"one"})", out);
            std::fclose(out);
        }
        {
            // The jail has a block of its own, so it is gone before the next case makes another.
            // For the last case the home is a directory that was never created, which leaves the
            // third candidate missing too.
            testing::EnvironmentJail jail(c.candidate == 0 ? (dir.path() / "nowhere").string() : home,
                                          c.localAppData, dir.path());
            Config config;
            const Loaded loaded = loadConfig(name, config);
            EXPECT_EQ(loaded.candidate, c.candidate);
            EXPECT_EQ(loaded.path, c.path.string());
            EXPECT_EQ(loaded.status.ok(), c.candidate != 0);
            EXPECT_EQ(config.LogLevel, c.logLevel);
        }
        // Removed before the next case, where the first candidate would otherwise win over the one
        // expected.
        if (c.beside) fs::remove(besideExecutable);
    }
}

}  // namespace
}  // namespace kestrum
