// The watcher in a jail (temporary directory, HOME and LOCALAPPDATA set):
// each way that editors, deploy tools and Kubernetes replace a file, made with
// the real commands, while a thread reads the settings; through inotify and
// through polling.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kestrum/json_reader.hpp"
#include "kestrum/watcher.hpp"
#include "test_support.hpp"
#include "watch_paths.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough for any loaded machine; a passing run never waits for it.
constexpr auto kPatience = 8s;

const std::string kA =
    R"({"logLevel":"alpha","logFilePath":"/a.log","latexEngine":"alpha-tex","latexSourcePath":"/a/src",)"
    R"("latexOutputPath":"/a/out","webserverDomain":"a.example","webserverSecure":true,)"
    R"("certificatePath":"/a/cert","certificateKeyPath":"/a/key"})";
const std::string kB = R"({"logLevel":"bravo","webserverDomain":"b.example"})";
// kA as `sed -i s/alpha/charlie/g` leaves it.
const std::string kC =
    R"({"logLevel":"charlie","logFilePath":"/a.log","latexEngine":"charlie-tex","latexSourcePath":"/a/src",)"
    R"("latexOutputPath":"/a/out","webserverDomain":"a.example","webserverSecure":true,)"
    R"("certificatePath":"/a/cert","certificateKeyPath":"/a/key"})";
const std::string kBroken = R"({"logLevel":"broken","webserverSecure":"yes"})";

// Returns the nine settings of `config` as texts.
std::vector<std::string> settingsOf(const Config& config)
{
    std::vector<std::string> values;
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = Setting(i);
        values.push_back(isBoolean(setting) ? (config.WebserverSecure ? "true" : "false")
                                            : textSetting(config, setting));
    }
    return values;
}

// Returns the settings that `document` alone gives a new record.
std::vector<std::string> settingsFrom(const std::string& document)
{
    Config config;
    EXPECT_TRUE(decodeConfig(document, config).ok()) << document;
    return settingsOf(config);
}

// Runs `script` in bash in `directory`, from a file beside it so that no
// quoting stands between the script and bash.
void run(const fs::path& directory, const std::string& script)
{
    const fs::path file = directory / ".." / ("script-" + std::to_string(::getpid()) + ".sh");
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fprintf(out, "set -e\ncd '%s'\n%s\n", directory.c_str(), script.c_str());
    std::fclose(out);
    const int status = std::system(("bash '" + file.string() + "'").c_str());
    fs::remove(file);
    ASSERT_EQ(status, 0) << script;
}

// Collects the watcher's events and lets the test wait for one.
class Events {
public:
    void operator()(const WatchEvent& event)
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }

    // Waits until an event from the `from`th on satisfies `wanted`; returns it, or fails.
    WatchEvent waitFor(std::size_t from, const std::function<bool(const WatchEvent&)>& wanted)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            for (std::size_t i = from; i < events_.size(); ++i) {
                if (wanted(events_[i])) return events_[i];
            }
            if (changed_.wait_until(hold, deadline) == std::cv_status::timeout) {
                ADD_FAILURE() << "no such event within " << kPatience.count() << " s (" << events_.size()
                              << " events)";
                return {};
            }
        }
    }

    std::size_t count()
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        return events_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<WatchEvent> events_;
};

// Reads snapshots until stopped and notes any that no complete file gives.
class Reader {
public:
    Reader(Config& live, std::vector<std::vector<std::string>> allowed)
        : live_(live), allowed_(std::move(allowed)), thread_([this] { read(); })
    {
    }
    ~Reader() { (void)torn(); }
    // Returns the number of snapshots that matched no complete file.
    int torn()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return torn_;
    }

private:
    void read()
    {
        while (!stop_) {
            const std::vector<std::string> seen = settingsOf(snapshot(live_));
            bool known = false;
            for (const auto& settings : allowed_) known = known || settings == seen;
            if (!known) ++torn_;
            std::this_thread::sleep_for(1ms);
        }
    }

    Config& live_;
    std::vector<std::vector<std::string>> allowed_;
    std::atomic<bool> stop_ = false;
    int torn_ = 0;
    std::thread thread_;
};

// The descriptors this process has open.
std::set<int> openDescriptors()
{
    std::set<int> fds;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) fds.insert(std::stoi(entry.path().filename()));
    return fds;
}

// A jail for the search: HOME and LOCALAPPDATA in a temporary directory, and
// a file name of this process's own so that nothing beside the executable answers.
struct Jail {
    testing::TempDir dir;
    std::string name = "watcher-test-" + std::to_string(::getpid()) + ".json";
    fs::path appData = dir.path() / "appdata";
    fs::path home = dir.path() / "home";
    fs::path second = appData / "kestrum";         // candidate 2's directory
    fs::path third = home / ".config" / "kestrum";  // candidate 3's directory
    testing::EnvironmentJail environment{home.string(), appData.string(), dir.path()};

    Jail()
    {
        fs::create_directories(appData);
        fs::create_directories(home);
    }
};

// One way of replacing a file. `setup` lays out the files before the watcher
// starts (in `in`, candidate 2's directory unless it says otherwise); `script`
// then runs there (NAME stands for the file's name); the watcher must end on
// `outcome` for the candidate `candidate` with the settings of `final`.
struct Pattern {
    const char* name;
    bool inHome;                // the first file lies under HOME rather than LOCALAPPDATA
    const char* setup;          // bash, run in that directory before the watcher starts
    const char* script;         // bash, run in the jail's directory
    WatchOutcome outcome;
    int candidate;
    const std::string* final;   // the settings live must end with
    std::vector<const std::string*> complete;  // every file whose settings may be seen meanwhile
};

// Replaces NAME in `text` by `name`.
std::string named(std::string text, const std::string& name)
{
    for (std::size_t at; (at = text.find("NAME")) != std::string::npos;) text.replace(at, 4, name);
    return text;
}

const std::vector<Pattern>& patterns()
{
    static const std::vector<Pattern> table = {
        {"a rename over the file", false, "printf %s \"$A\" >NAME",
         "printf %s \"$B\" >appdata/kestrum/NAME.new && mv appdata/kestrum/NAME.new appdata/kestrum/NAME",
         WatchOutcome::loaded, 2, &kB, {&kA, &kB}},
        {"sed -i", false, "printf %s \"$A\" >NAME", "sed -i s/alpha/charlie/g appdata/kestrum/NAME",
         WatchOutcome::loaded, 2, &kC, {&kA, &kC}},
        {"cp over the file", false, "printf %s \"$A\" >NAME; printf %s \"$B\" >../../b.json",
         "cp b.json appdata/kestrum/NAME", WatchOutcome::loaded, 2, &kB, {&kA, &kB}},
        {"a write in place", false, "printf %s \"$A\" >NAME", "printf %s \"$B\" >appdata/kestrum/NAME",
         WatchOutcome::loaded, 2, &kB, {&kA, &kB}},
        {"two chunks with a pause", false, "printf %s \"$A\" >NAME",
         "{ printf %s \"${B:0:20}\"; sleep 0.4; printf %s \"${B:20}\"; } >appdata/kestrum/NAME",
         WatchOutcome::loaded, 2, &kB, {&kA, &kB}},
        {"rm and a new file", false, "printf %s \"$A\" >NAME",
         "rm appdata/kestrum/NAME && sleep 0.3 && printf %s \"$B\" >appdata/kestrum/NAME", WatchOutcome::loaded, 2,
         &kB, {&kA, &kB}},
        {"a Kubernetes ..data swap", false,
         "mkdir ..2026_12_21_05_25_13.1 && printf %s \"$A\" >..2026_12_21_05_25_13.1/NAME && "
         "ln -s ..2026_12_21_05_25_13.1 ..data && ln -s ..data/NAME NAME",
         "cd appdata/kestrum && mkdir ..2026_12_21_05_26_40.2 && printf %s \"$B\" >..2026_12_21_05_26_40.2/NAME && "
         "ln -sfn ..2026_12_21_05_26_40.2 ..data_tmp && mv -T ..data_tmp ..data && "
         "rm -rf ..2026_12_21_05_25_13.1",
         WatchOutcome::loaded, 2, &kB, {&kA, &kB}},
        {"a broken file renamed over", false, "printf %s \"$A\" >NAME",
         "printf %s \"$BROKEN\" >appdata/kestrum/NAME.new && mv appdata/kestrum/NAME.new appdata/kestrum/NAME",
         WatchOutcome::refused, 2, &kA, {&kA}},
        {"the loaded file removed", false, "printf %s \"$A\" >NAME", "rm appdata/kestrum/NAME", WatchOutcome::gone,
         2, &kA, {&kA}},
        {"an earlier candidate appears", true, "printf %s \"$A\" >NAME",
         "mkdir -p appdata/kestrum && printf %s \"$B\" >appdata/kestrum/NAME", WatchOutcome::loaded, 2, &kB,
         {&kA, &kB}},
        {"a broken earlier candidate, then the file changes", true, "printf %s \"$A\" >NAME",
         "mkdir -p appdata/kestrum && printf %s \"$BROKEN\" >appdata/kestrum/NAME && sleep 0.3 && "
         "sed -i s/alpha/charlie/g home/.config/kestrum/NAME",
         WatchOutcome::loaded, 3, &kC, {&kA, &kC}},
    };
    return table;
}

// Runs every pattern through a watcher of `mode`.
void runPatterns(WatchMode mode)
{
    ::setenv("A", kA.c_str(), 1);
    ::setenv("B", kB.c_str(), 1);
    ::setenv("BROKEN", kBroken.c_str(), 1);
    for (const Pattern& p : patterns()) {
        SCOPED_TRACE(p.name);
        Jail jail;
        const fs::path start = p.inHome ? jail.third : jail.second;
        fs::create_directories(start);
        run(start, named(p.setup, jail.name));

        Config live;
        Events events;
        WatchOptions options;
        options.mode = mode;
        options.pollPeriod = 50ms;
        ConfigWatcher watcher(jail.name, live, std::ref(events), options);
        EXPECT_EQ(watcher.polling(), mode == WatchMode::polling);
        ASSERT_TRUE(watcher.loaded().status.ok());
        ASSERT_EQ(watcher.loaded().candidate, p.inHome ? 3 : 2);
        ASSERT_EQ(settingsOf(snapshot(live)), settingsFrom(kA));

        std::vector<std::vector<std::string>> allowed;
        for (const std::string* document : p.complete) allowed.push_back(settingsFrom(*document));
        Reader reader(live, allowed);
        run(jail.dir.path(), named(p.script, jail.name));
        const fs::path expectedPath = (p.candidate == 3 ? jail.third : jail.second) / jail.name;
        const WatchEvent event = events.waitFor(0, [&](const WatchEvent& e) {
            return e.outcome == p.outcome && e.candidate == p.candidate &&
                   (p.outcome != WatchOutcome::loaded || settingsOf(snapshot(live)) == settingsFrom(*p.final));
        });
        EXPECT_EQ(event.path, expectedPath.string());
        EXPECT_EQ(settingsOf(snapshot(live)), settingsFrom(*p.final));
        EXPECT_EQ(reader.torn(), 0) << "a snapshot matched no complete file";
        if (p.outcome == WatchOutcome::refused) {
            // The findings are those of the bytes that were refused.
            EXPECT_EQ(event.diagnosis.document, kBroken);
            EXPECT_EQ(event.diagnosis.verdict.code, ReadCode::wrongType);
            ASSERT_FALSE(event.diagnosis.diagnostics.empty());
            EXPECT_EQ(event.diagnosis.diagnostics.front().rule, "wrong-type");
        }
        if (p.outcome == WatchOutcome::gone) {
            EXPECT_EQ(event.diagnosis.verdict.systemError, ENOENT);
        }
        if (p.candidate == 3 && p.inHome) {
            // The broken file before it was passed over, with its findings.
            ASSERT_FALSE(event.passedOver.empty());
            const PassedOver& passed = event.passedOver.back();
            EXPECT_EQ(passed.candidate, 2);
            EXPECT_EQ(passed.result.code, ReadCode::wrongType);
            EXPECT_FALSE(passed.diagnostics.empty());
        }
    }
}

TEST(ConfigWatcher, FollowsEachWayOfReplacingTheFileThroughInotify)
{
    runPatterns(WatchMode::automatic);
}

TEST(ConfigWatcher, FollowsEachWayOfReplacingTheFileByPolling)
{
    runPatterns(WatchMode::polling);
}

// This process's facts, calling `onFirstUse` before the first is asked for.
struct FactsThatRelease final : ProcessFacts {
    SystemFacts system;
    std::function<void()> onFirstUse;

    void first()
    {
        if (onFirstUse) std::exchange(onFirstUse, nullptr)();
    }
    std::optional<std::string> executablePath() override { return first(), system.executablePath(); }
    std::string environmentVariable(const char* name) override { return first(), system.environmentVariable(name); }
    std::optional<std::string> homeDirectory() override { return first(), system.homeDirectory(); }
};

TEST(ConfigWatcher, PollsWhenInotifyCannotBeHad)
{
    ::setenv("B", kB.c_str(), 1);
    Jail jail;
    Config live;
    Events events;
    WatchOptions options;
    options.pollPeriod = 50ms;

    // The process is left one free descriptor, which the watcher's wake-up
    // descriptor takes: inotify then fails for want of descriptors, as when
    // its limit on instances is reached. The watcher asks for the first fact
    // only after that, when the descriptors are given back, so that its
    // reads and its thread have what they need.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> placeholders;
    FactsThatRelease facts;
    // Once before, so that a sanitizer's check of the virtual call, which
    // needs descriptors of its own the first time, is behind it.
    (void)facts.executablePath();
    facts.onFirstUse = [&] {
        for (const int fd : placeholders) ::close(fd);
        placeholders.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved);
    };
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(*openDescriptors().rbegin() + 8);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) placeholders.push_back(fd);
    if (!placeholders.empty()) {
        ::close(placeholders.back());
        placeholders.pop_back();
    }
    ConfigWatcher watcher(jail.name, live, std::ref(events), options, facts);
    facts.first();  // should the watcher have asked for nothing
    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    ASSERT_EQ(now.rlim_cur, saved.rlim_cur);

    EXPECT_TRUE(watcher.polling());
    EXPECT_FALSE(watcher.loaded().status.ok());
    // A file that appears is found by polling.
    run(jail.dir.path(), "mkdir -p appdata/kestrum && printf %s \"$B\" >appdata/kestrum/" + jail.name);
    const WatchEvent event = events.waitFor(0, [](const WatchEvent& e) { return e.outcome == WatchOutcome::loaded; });
    EXPECT_EQ(event.candidate, 2);
    EXPECT_EQ(settingsOf(snapshot(live)), settingsFrom(kB));
}

TEST(ConfigWatcher, ReloadReportsEvenWhenNothingChanged)
{
    Jail jail;
    fs::create_directories(jail.second);
    std::FILE* out = std::fopen((jail.second / jail.name).c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs(kB.c_str(), out);
    std::fclose(out);
    Config live;
    Events events;
    ConfigWatcher watcher(jail.name, live, std::ref(events));
    EXPECT_EQ(events.count(), 0u) << "the load on construction is not reported";
    watcher.reload();
    const WatchEvent event = events.waitFor(0, [](const WatchEvent&) { return true; });
    EXPECT_EQ(event.outcome, WatchOutcome::loaded);
    EXPECT_EQ(event.path, (jail.second / jail.name).string());
    EXPECT_EQ(settingsOf(snapshot(live)), settingsFrom(kB));
}

TEST(ConfigWatcher, OpensOnlyCloseOnExecDescriptorsAndClosesThemAll)
{
    for (const WatchMode mode : {WatchMode::automatic, WatchMode::polling}) {
        Jail jail;
        fs::create_directories(jail.second);
        const std::set<int> before = openDescriptors();
        {
            Config live;
            Events events;
            WatchOptions options;
            options.mode = mode;
            ConfigWatcher watcher(jail.name, live, std::ref(events), options);
            EXPECT_FALSE(watcher.loaded().status.ok());
            for (const int fd : openDescriptors()) {
                if (before.contains(fd)) continue;
                const int flags = ::fcntl(fd, F_GETFD);
                // The directory listing's own descriptor is closed by now.
                if (flags >= 0) {
                    EXPECT_TRUE(flags & FD_CLOEXEC) << "descriptor " << fd;
                }
            }
            watcher.stop();
            watcher.stop();
        }
        EXPECT_EQ(openDescriptors(), before);
    }
}

// Where the watcher looks for each layout: the links on the way and the end.
TEST(WatchPoints, FollowsLinksAndAwaitsMissingDirectories)
{
    testing::TempDir dir;
    const std::string d = fs::canonical(dir.path()).string();
    fs::create_directories(d + "/real/..2026");
    std::fclose(std::fopen((d + "/real/..2026/config.json").c_str(), "wb"));
    fs::create_directory_symlink("..2026", d + "/real/..data");
    fs::create_symlink("..data/config.json", d + "/real/config.json");
    fs::create_directory_symlink(d + "/real", d + "/alias");
    const struct {
        const char* name;
        std::string path;
        std::vector<WatchPoint> points;
    } cases[] = {
        {"a plain file", d + "/real/..2026/config.json", {{d + "/real/..2026", "config.json"}}},
        {"a Kubernetes chain",
         d + "/real/config.json",
         {{d + "/real", "config.json"}, {d + "/real", "..data"}, {d + "/real/..2026", "config.json"}}},
        {"through a linked directory",
         d + "/alias/config.json",
         {{d, "alias"}, {d + "/real", "config.json"}, {d + "/real", "..data"}, {d + "/real/..2026", "config.json"}}},
        {"a missing directory", d + "/missing/kestrum/config.json", {{d, "missing"}}},
        {"a file in the way", d + "/real/..2026/config.json/x", {{d + "/real/..2026", "config.json"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(watchPoints(c.path), c.points);
    }
}

}  // namespace
}  // namespace kestrum
