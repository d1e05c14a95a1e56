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
        fs::copy_file(KESTRUM_PROGRAM, program);
        link = dir.path() / "links" / "kestrum";
        fs::create_symlink(program, link);
    }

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

TEST_F(ProgramTest, IgnoresAFileBesideTheLink)
{
    dir.write("links/config.json", kValid);
    EXPECT_EQ(run().status, 1);
}

TEST_F(ProgramTest, FallsThroughToLocalAppDataAndHome)
{
    dir.write("app/config.json", R"({"logLevel":"info",})");
    dir.write("appdata/kestrum/config.json", kValid);
    EXPECT_EQ(run().status, 0);

    fs::remove(dir.path() / "appdata/kestrum/config.json");
    EXPECT_EQ(run().status, 1);

    dir.write("home/.config/kestrum/config.json", kValid);
    EXPECT_EQ(run({}, false).status, 0);
}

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

TEST_F(ProgramTest, ArgumentsChangeNothing)
{
    for (const bool present : {false, true}) {
        if (present) dir.write("app/config.json", kValid);
        const int expected = present ? 0 : 1;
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
