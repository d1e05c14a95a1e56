// Reading one candidate file, and the search over the three candidates driven
// through fake process facts over temporary directories.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <thread>

#include "kestrum/search.hpp"
#include "reader_parse.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::Changes;
using S = Setting;

// Checks how a configuration file is found and loaded, from the single file up to the whole
// search. The first tests hand real files to _configReaderParse and compare both the error text
// and the record it leaves behind. The SearchTest cases then give configReader and candidatePath a
// FakeFacts, so that the executable, LOCALAPPDATA and home directory lie inside a temporary tree
// instead of the real machine. Records mostly start out filled with sentinels, which lets a check
// tell a setting that was written from one left alone. The last test compares SystemFacts with
// what the operating system reports.
constexpr const char* kValid = R"({"logLevel":"loaded"})";

// Files that cannot be read give kErrorUnreadable, while files that were read but do not hold a
// usable document give kErrorUndecodable. A document of just null counts as a success that changes
// nothing.
TEST(ConfigReaderParse, ReportsTheTwoFixedErrors)
{
    testing::TempDir dir;
    dir.write("valid.json", kValid);
    dir.write("empty.json", "");
    // The trailing comma breaks the syntax, and the case expects no changes: "a" must not reach
    // the record although it stands before the fault.
    dir.write("malformed.json", R"({"logLevel":"a",})");
    // This one is well-formed JSON with a string where a boolean belongs. Decoding goes on past
    // the bad member, so the settings before and after it are both stored even though the file is
    // reported as undecodable.
    dir.write("wrong-type.json", R"({"logLevel":"a","webserverSecure":"true","latexEngine":"b"})");
    dir.write("top-level.json", "[]");
    dir.write("null.json", "null");
    fs::create_directory(dir.path() / "directory.json");

    const struct {
        const char* name;
        // A std::string can carry the zero byte of the NUL case. The part before that byte names
        // an existing valid file, so code that cut the path there would load it and fail the case.
        std::string path;
        std::string_view error;
        Changes changes;
    } cases[] = {
        {"valid file", (dir.path() / "valid.json").string(), "", {{S::LogLevel, "loaded"}}},
        {"null document", (dir.path() / "null.json").string(), "", {}},
        {"missing file", (dir.path() / "missing.json").string(), kErrorUnreadable, {}},
        {"directory", (dir.path() / "directory.json").string(), kErrorUnreadable, {}},
        {"file under a file", (dir.path() / "valid.json" / "x").string(), kErrorUnreadable, {}},
        {"NUL in the path", (dir.path() / "valid.json").string() + std::string("\0x", 2), kErrorUnreadable, {}},
        {"empty file", (dir.path() / "empty.json").string(), kErrorUndecodable, {}},
        {"malformed file", (dir.path() / "malformed.json").string(), kErrorUndecodable, {}},
        {"top-level array", (dir.path() / "top-level.json").string(), kErrorUndecodable, {}},
        {"wrong type keeps the rest", (dir.path() / "wrong-type.json").string(), kErrorUndecodable,
         {{S::LogLevel, "a"}, {S::LatexEngine, "b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Config config;
        // Without sentinels, a setting that was wrongly cleared could not be told from one that
        // was never touched.
        testing::fillSentinels(config, false);
        const Status status = _configReaderParse(c.path, config);
        EXPECT_EQ(status.error, c.error);
        EXPECT_EQ(status.ok(), c.error.empty());
        testing::expectRecord(config, c.changes, false);
    }
}

TEST(ConfigReaderParse, UnreadableFileDoesNotExist)
{
    testing::TempDir dir;
    // A user other than the owner needs the execute bit to pass through the directory, so that the
    // refusal comes from the file's own mode.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
    const fs::path file = dir.write("locked.json", kValid);
    fs::permissions(file, fs::perms::none);
    // Root reads any file: try as an unprivileged user in a child process.
    const bool asRoot = ::geteuid() == 0;
    // Without root there is no fork: pid is 0 and the test process itself takes the branch below.
    // As root, the same branch runs in the child.
    const pid_t pid = asRoot ? ::fork() : 0;
    if (pid == 0) {
        // The group has to go first, because after setuid the process no longer has the right to
        // change it.
        if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        Config config;
        const bool unreadable = _configReaderParse(file.string(), config).error == kErrorUnreadable;
        const bool untouched = config.LogLevel.empty();
        // The child answers through its exit code, since expectations recorded in its memory would
        // not reach the parent. _exit also skips the destructors, so the child does not remove the
        // temporary directory that the parent still owns.
        if (asRoot) ::_exit(unreadable && untouched ? 0 : 1);
        EXPECT_TRUE(unreadable);
        EXPECT_TRUE(untouched);
        return;
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit code is meaningful only after a normal exit, so a child ended by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not drop privileges, 1: the file was read";
}

TEST(ConfigReaderParse, ReadsFilesThatReportNoSize)
{
    // A FIFO reports size 0 and still delivers bytes, like files under /proc.
    testing::TempDir dir;
    const fs::path fifo = dir.path() / "config.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The document comes to 100015 bytes: 13 before the text, 100000 in it and 2 after. That is
    // more than a Linux pipe holds by default, so the reader has to keep reading while the writer
    // refills it.
    const std::string document = R"({"logLevel":")" + std::string(100000, 'x') + R"("})";
    // Opening a FIFO blocks until the other end is opened too, so writer and reader need separate
    // threads. Closing the stream is what gives the reader its end of file.
    std::thread writer([&] {
        FILE* out = std::fopen(fifo.c_str(), "wb");
        if (out == nullptr) return;
        std::fwrite(document.data(), 1, document.size(), out);
        std::fclose(out);
    });
    Config config;
    const Status status = _configReaderParse(fifo.string(), config);
    // The thread borrows fifo and document by reference and must be finished before they go.
    // Destroying a thread that was not joined would also end the whole process.
    writer.join();
    EXPECT_TRUE(status.ok()) << status.error;
    EXPECT_EQ(config.LogLevel, std::string(100000, 'x'));
}

TEST(ConfigReaderParse, RelativePathResolvesAgainstTheWorkingDirectory)
{
    testing::TempDir dir;
    dir.write("sub/config.json", kValid);
    // Declared after dir so that it is destroyed before it: the working directory is restored
    // first, then the tree is removed.
    testing::EnvironmentJail jail(std::nullopt, std::nullopt, dir.path());
    Config config;
    EXPECT_TRUE(_configReaderParse("sub/config.json", config).ok());
    EXPECT_EQ(config.LogLevel, "loaded");
}

// Process facts under the test's control, counting what the search asks for.
class FakeFacts final : public ProcessFacts {
public:
    // An empty optional stands for an executable path that cannot be determined; the same holds
    // for home below.
    std::optional<std::string> exe;
    std::map<std::string, std::string> environment;
    std::optional<std::string> home;
    // The counters show how far a search went, since a fact behind a later candidate should not be
    // asked for once an earlier one has loaded.
    int exeAsked = 0;
    int environmentAsked = 0;
    int homeAsked = 0;

    std::optional<std::string> executablePath() override
    {
        ++exeAsked;
        return exe;
    }
    std::string environmentVariable(const char* name) override
    {
        ++environmentAsked;
        const auto found = environment.find(name);
        // A variable that is absent reads as an empty string, so callers cannot tell unset from
        // empty.
        return found == environment.end() ? std::string() : found->second;
    }
    std::optional<std::string> homeDirectory() override
    {
        ++homeAsked;
        return home;
    }
};

// A temporary tree with a directory for each candidate: bin/ for the
// executable, appdata/ for LOCALAPPDATA and home/ for the home directory.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No executable is created at this path; the search needs just the directory part of it.
        facts.exe = (dir.path() / "bin" / "kestrum").string();
        facts.environment["LOCALAPPDATA"] = (dir.path() / "appdata").string();
        facts.home = (dir.path() / "home").string();
        testing::fillSentinels(config, false);
    }
    void writeCandidate(int index, std::string_view bytes)
    {
        static const char* const where[] = {"bin/config.json", "appdata/kestrum/config.json",
                                            "home/.config/kestrum/config.json"};
        // Indices run from 1 to 3 as in candidatePath, so index 2 writes
        // appdata/kestrum/config.json.
        dir.write(where[index - 1], bytes);
    }

    testing::TempDir dir;
    FakeFacts facts;
    Config config;
};

TEST_F(SearchTest, TriesTheCandidatesInOrder)
{
    // Stands for a directory where the candidate's file would be.
    const std::string kDirectory = "<directory>";
    const struct {
        const char* name;
        // An empty optional leaves the file out, whereas an empty string creates a file of zero
        // bytes, which exists but does not decode.
        std::optional<std::string> files[3];  // what each candidate holds, if it exists
        std::string_view error;
        std::string logLevel;
        // This and homeAsked tell whether the search got as far as the second and third
        // candidates. When the first file loads, both stay false.
        bool environmentAsked;
        bool homeAsked;
    } cases[] = {
        {"first wins", {R"({"logLevel":"one"})", R"({"logLevel":"two"})", R"({"logLevel":"three"})"}, "", "one",
         false, false},
        {"malformed first", {R"({"logLevel":"one",})", R"({"logLevel":"two"})", R"({"logLevel":"three"})"}, "",
         "two", true, false},
        {"wrong type first", {R"({"logLevel":1})", std::nullopt, R"({"logLevel":"three"})"}, "", "three", true,
         true},
        {"directory second", {std::nullopt, kDirectory, R"({"logLevel":"three"})"}, "", "three", true, true},
        {"none loads, partial values stay", {"", "[]", R"({"webserverSecure":"yes","logLevel":"kept"})"},
         kErrorNotFound, "kept", true, true},
        {"none exists", {}, kErrorNotFound, "~logLevel", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree and new facts for each case keep files and counters of an earlier case from
        // leaking into the next.
        testing::TempDir tree;
        FakeFacts local;
        local.exe = (tree.path() / "bin" / "kestrum").string();
        local.environment["LOCALAPPDATA"] = (tree.path() / "appdata").string();
        local.home = (tree.path() / "home").string();
        static const char* const where[] = {"bin/config.json", "appdata/kestrum/config.json",
                                            "home/.config/kestrum/config.json"};
        for (int i = 0; i < 3; ++i) {
            // An empty optional compares unequal to kDirectory, so a missing file falls through
            // both branches and nothing is created.
            if (c.files[i] == kDirectory) {
                fs::create_directories(tree.path() / where[i]);
            } else if (c.files[i]) {
                tree.write(where[i], *c.files[i]);
            }
        }
        Config record;
        testing::fillSentinels(record, false);
        EXPECT_EQ(configReader("config.json", record, local).error, c.error);
        EXPECT_EQ(record.LogLevel, c.logLevel);
        EXPECT_EQ(local.environmentAsked > 0, c.environmentAsked);
        EXPECT_EQ(local.homeAsked > 0, c.homeAsked);
    }
}

// The first file stores "one" and then fails on the number, the second stores nothing because its
// syntax is broken, and the third loads. The final record therefore mixes values from the first
// and third files, and certificatePath keeps its sentinel.
TEST_F(SearchTest, PartialValuesOfFailedCandidatesStay)
{
    writeCandidate(1, R"({"logLevel":"one","latexEngine":5})");
    writeCandidate(2, R"({"certificatePath":"two",})");
    writeCandidate(3, R"({"latexEngine":"three"})");
    EXPECT_TRUE(configReader("config.json", config, facts).ok());
    testing::expectRecord(config, {{S::LogLevel, "one"}, {S::LatexEngine, "three"}}, false);
}

TEST_F(SearchTest, EmptyLocalAppDataIsUnset)
{
    writeCandidate(3, R"({"logLevel":"three"})");
    for (const bool set : {false, true}) {
        SCOPED_TRACE(set ? "empty" : "unset");
        FakeFacts local = facts;
        if (set) {
            local.environment["LOCALAPPDATA"] = "";
        } else {
            local.environment.erase("LOCALAPPDATA");
        }
        // With no base, the "kestrum/config.json" under the working directory is not a candidate.
        dir.write("kestrum/config.json", R"({"logLevel":"relative"})");
        testing::EnvironmentJail jail(std::nullopt, std::nullopt, dir.path());
        EXPECT_FALSE(candidatePath(2, "config.json", local).path);
        EXPECT_TRUE(configReader("config.json", config, local).ok());
        EXPECT_EQ(config.LogLevel, "three");
    }
}

TEST_F(SearchTest, MissingExecutablePathSkipsTheFirstCandidate)
{
    facts.exe.reset();
    // The file is there, but without an executable path the search has no way to name it and moves
    // on to the second.
    writeCandidate(1, R"({"logLevel":"one"})");
    writeCandidate(2, R"({"logLevel":"two"})");
    EXPECT_TRUE(configReader("config.json", config, facts).ok());
    EXPECT_EQ(config.LogLevel, "two");
}

TEST_F(SearchTest, MissingHomeSkipsTheLastCandidate)
{
    facts.home.reset();
    // This takes away the second candidate as well, and no file was written for the first, so
    // nothing is left to find.
    facts.environment.clear();
    // Nothing relative to the working directory stands in for a missing home.
    dir.write(".config/kestrum/config.json", kValid);
    testing::EnvironmentJail jail(std::nullopt, std::nullopt, dir.path());
    EXPECT_EQ(configReader("config.json", config, facts).error, kErrorNotFound);
    EXPECT_EQ(config.LogLevel, "~logLevel");
}

// Compares paths without creating any files, so the cleaning works on the text alone. For example,
// in "/data/./y/.." the dot element is dropped and ".." cancels "y", which leaves "/data" in front
// of "kestrum/config.json". A relative base stays relative.
TEST_F(SearchTest, CandidatePathsAreJoinedAndCleaned)
{
    const struct {
        const char* name;
        int index;
        std::optional<std::string> exe;
        std::string localAppData;
        std::optional<std::string> home;
        std::optional<std::string> expected;
    } cases[] = {
        {"beside the executable", 1, "/opt/app/bin/kestrum", "", "/h", "/opt/app/bin/config.json"},
        {"executable at the root", 1, "/kestrum", "", "/h", "/config.json"},
        {"no executable path", 1, std::nullopt, "", "/h", std::nullopt},
        {"LOCALAPPDATA", 2, std::nullopt, "/data", "/h", "/data/kestrum/config.json"},
        {"LOCALAPPDATA with a trailing separator", 2, std::nullopt, "/data/", "/h", "/data/kestrum/config.json"},
        {"LOCALAPPDATA with runs of separators", 2, std::nullopt, "//data///x//", "/h",
         "/data/x/kestrum/config.json"},
        {"LOCALAPPDATA with dot elements", 2, std::nullopt, "/data/./y/..", "/h", "/data/kestrum/config.json"},
        {"relative LOCALAPPDATA", 2, std::nullopt, "./rel//dir/", "/h", "rel/dir/kestrum/config.json"},
        {"empty LOCALAPPDATA", 2, std::nullopt, "", "/h", std::nullopt},
        {"home", 3, std::nullopt, "", "/home/user", "/home/user/.config/kestrum/config.json"},
        {"home with a trailing separator", 3, std::nullopt, "", "/home/user/", "/home/user/.config/kestrum/config.json"},
        {"home is the root", 3, std::nullopt, "", "/", "/.config/kestrum/config.json"},
        {"no home", 3, std::nullopt, "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        FakeFacts local;
        local.exe = c.exe;
        local.environment["LOCALAPPDATA"] = c.localAppData;
        local.home = c.home;
        EXPECT_EQ(candidatePath(c.index, "config.json", local).path, c.expected) << c.name;
    }
}

TEST_F(SearchTest, RelativeLocalAppDataResolvesAgainstTheWorkingDirectory)
{
    facts.exe.reset();
    // The trailing separators are cleaned away, and the result is opened relative to the working
    // directory that the jail sets below.
    facts.environment["LOCALAPPDATA"] = "appdata//";
    writeCandidate(2, R"({"logLevel":"two"})");
    testing::EnvironmentJail jail(std::nullopt, std::nullopt, dir.path());
    EXPECT_TRUE(configReader("config.json", config, facts).ok());
    EXPECT_EQ(config.LogLevel, "two");
}

TEST_F(SearchTest, UsesTheFileNameItIsGiven)
{
    dir.write("bin/other.json", R"({"logLevel":"other"})");
    // A valid config.json lies beside other.json, so a search that ignored its argument would load
    // "one".
    writeCandidate(1, R"({"logLevel":"one"})");
    EXPECT_TRUE(configReader("other.json", config, facts).ok());
    EXPECT_EQ(config.LogLevel, "other");
}

TEST(SystemFacts, ReadsTheRealProcess)
{
    SystemFacts facts;
    EXPECT_EQ(facts.executablePath(), fs::read_symlink("/proc/self/exe").string());

    testing::TempDir dir;
    const passwd* entry = ::getpwuid(::getuid());
    // getpwuid may reuse its storage on the next call, so the directory is copied now. An empty
    // directory entry counts as no home.
    const std::optional<std::string> databaseHome =
        entry != nullptr && entry->pw_dir[0] != '\0' ? std::optional<std::string>(entry->pw_dir) : std::nullopt;
    {
        testing::EnvironmentJail jail("/some/home", "/some/data", dir.path());
        EXPECT_EQ(facts.homeDirectory(), "/some/home");
        EXPECT_EQ(facts.environmentVariable("LOCALAPPDATA"), "/some/data");
    }
    {
        // An empty HOME is treated like an unset one: both fall back to the user database.
        testing::EnvironmentJail jail("", std::nullopt, dir.path());
        EXPECT_EQ(facts.homeDirectory(), databaseHome);
        EXPECT_EQ(facts.environmentVariable("LOCALAPPDATA"), "");
    }
    {
        testing::EnvironmentJail jail(std::nullopt, std::nullopt, dir.path());
        EXPECT_EQ(facts.homeDirectory(), databaseHome);
    }
}

}  // namespace
}  // namespace kestrum
