// End-to-end runs of the built program: a copy of it in a temporary tree,
// started through a symbolic link from elsewhere, with HOME, LOCALAPPDATA and
// the working directory under control.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

// A tree with the program copied to app/, a link to it in links/, and
// directories for the home, LOCALAPPDATA and the working directory.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* d : {"app", "links", "home", "appdata", "work", "scratch"}) {
            fs::create_directories(dir.path() / d);
        }
        program = dir.path() / "app" / "kestrum";
        // The program searches the directory of its own executable, so it runs from a copy: each
        // test can then put a config.json beside it without touching the build directory.
        fs::copy_file(KESTRUM_PROGRAM, program);
        link = dir.path() / "links" / "kestrum";
        fs::create_symlink(program, link);
    }

    // Starts the program through the link, so each test that uses this also depends on the link
    // being resolved. With `withLocalAppData` false the variable is left out of the list
    // altogether, not set to an empty value.
    testing::ProgramRun run(const std::vector<std::string>& args = {}, bool withLocalAppData = true)
    {
        std::vector<std::string> environment{"HOME=" + (dir.path() / "home").string(), "PATH=/usr/bin:/bin"};
        if (withLocalAppData) environment.push_back("LOCALAPPDATA=" + (dir.path() / "appdata").string());
        return testing::runProgram(link, args, environment, dir.path() / "work", dir.path() / "scratch");
    }

    testing::TempDir dir;
    fs::path program;
    fs::path link;
};

constexpr const char* kValid = R"({"logLevel":"info","webserverSecure":true})";

TEST_F(ProgramTest, LoadsTheFileBesideTheResolvedExecutable)
{
    dir.write("app/config.json", kValid);
    const testing::ProgramRun r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// The only file lies in links/, and app/ holds none, so status 1 shows that the directory of the
// path used to start the program is not searched.
TEST_F(ProgramTest, IgnoresAFileBesideTheLink)
{
    dir.write("links/config.json", kValid);
    EXPECT_EQ(run().status, 1);
}

TEST_F(ProgramTest, FallsThroughToLocalAppDataAndHome)
{
    // The trailing comma makes this file malformed, so the search has to pass over it and go on to
    // the next candidate. It stays in place for all three runs below.
    dir.write("app/config.json", R"({"logLevel":"info",})");
    dir.write("appdata/kestrum/config.json", kValid);
    EXPECT_EQ(run().status, 0);

    // With the second candidate gone only the malformed first one is left, which proves that the
    // status 0 above came from the LOCALAPPDATA file.
    fs::remove(dir.path() / "appdata/kestrum/config.json");
    EXPECT_EQ(run().status, 1);

    dir.write("home/.config/kestrum/config.json", kValid);
    // LOCALAPPDATA is unset here, so the search must get from the malformed first file to the one
    // under HOME without it.
    EXPECT_EQ(run({}, false).status, 0);
}

// Each candidate exists and fails in its own way: a string for a boolean, a number for a string,
// and an array at the top level. Accepting any one of them would turn the status to 0.
TEST_F(ProgramTest, WrongTypeEverywhereFails)
{
    dir.write("app/config.json", R"({"webserverSecure":"true"})");
    dir.write("appdata/kestrum/config.json", R"({"logLevel":1})");
    dir.write("home/.config/kestrum/config.json", "[]");
    EXPECT_EQ(run().status, 1);
}

TEST_F(ProgramTest, NoCandidateExitsOneSilently)
{
    const testing::ProgramRun r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// Started with standard input, output or error closed, the program's first
// open may return descriptor 0, 1 or 2: that is a file like any other, and
// the search must read it and stop there.
TEST_F(ProgramTest, RunsWithStandardDescriptorsClosed)
{
    const struct {
        const char* name;
        const char* app;  // what each candidate holds; null for no file
        const char* appData;
        const char* home;
        // Rows that set this leave `appData` null, since a file and a directory cannot share the
        // path.
        bool appDataDirectory;  // a directory where the second candidate's file would be
        bool localAppData;
        int status;
    } layouts[] = {
        {"the first candidate loads", kValid, nullptr, nullptr, false, true, 0},
        {"the first loads, the second is a directory", kValid, nullptr, nullptr, true, true, 0},
        {"the second loads", nullptr, kValid, nullptr, false, true, 0},
        {"the first is malformed, the second loads", R"({"logLevel":1,})", kValid, nullptr, false, true, 0},
        {"the second is a directory, the third loads", nullptr, nullptr, kValid, true, true, 0},
        {"the third loads", nullptr, nullptr, kValid, false, false, 0},
        {"none loads", "[]", R"({"logLevel":1})", "", false, true, 1},
    };
    // These are the seven non-empty subsets of the three standard descriptors. POSIX open returns
    // the lowest free number, so with {0, 2} closed the first file opened gets 0, and a second one
    // opened while it is held gets 2. Every layout runs with each subset, 49 runs in all.
    const std::vector<std::vector<int>> closedSets = {{0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}};
    for (const auto& layout : layouts) {
        for (const std::vector<int>& closed : closedSets) {
            std::string tag = layout.name;
            tag += ", closed:";
            for (const int fd : closed) tag += " " + std::to_string(fd);
            SCOPED_TRACE(tag);
            // A new tree for each run keeps the files of one layout from serving as candidates in
            // the next. The fixture's own tree is not used here, and the copy is started directly,
            // without a link.
            testing::TempDir tree;
            for (const char* d : {"app", "home", "appdata", "work", "scratch"}) fs::create_directories(tree.path() / d);
            const fs::path copy = tree.path() / "app" / "kestrum";
            fs::copy_file(KESTRUM_PROGRAM, copy);
            if (layout.app != nullptr) tree.write("app/config.json", layout.app);
            if (layout.appData != nullptr) tree.write("appdata/kestrum/config.json", layout.appData);
            if (layout.home != nullptr) tree.write("home/.config/kestrum/config.json", layout.home);
            if (layout.appDataDirectory) fs::create_directories(tree.path() / "appdata/kestrum/config.json");
            std::vector<std::string> environment{"HOME=" + (tree.path() / "home").string(), "PATH=/usr/bin:/bin"};
            if (layout.localAppData) environment.push_back("LOCALAPPDATA=" + (tree.path() / "appdata").string());
            const testing::ProgramRun r = testing::runProgramWithClosed(copy, {}, environment, tree.path() / "work",
                                                                        tree.path() / "scratch", closed);
            EXPECT_EQ(r.status, layout.status);
            EXPECT_EQ(r.out + r.err, "");
        }
    }
}

TEST_F(ProgramTest, ArgumentsChangeNothing)
{
    // The absent case must come first: the file written in the second pass is not removed, so in
    // the other order both passes would find it.
    for (const bool present : {false, true}) {
        if (present) dir.write("app/config.json", kValid);
        const int expected = present ? 0 : 1;
        // None of these may act as an option or as the name of a file to load, so the status
        // depends on app/config.json alone. Each list needs at least one argument, because the
        // failure messages print args[0].
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--help"}, {"-v", "config.json"}, {"/nonexistent/config.json"}}) {
            const testing::ProgramRun r = run(args);
            EXPECT_EQ(r.status, expected) << args[0];
            EXPECT_EQ(r.out + r.err, "") << args[0];
        }
    }
}

}  // namespace
}  // namespace kestrum
