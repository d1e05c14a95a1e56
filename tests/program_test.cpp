// End-to-end runs of the built program: a copy of it in a temporary tree,
// started through a symbolic link from elsewhere, with HOME, LOCALAPPDATA and
// the working directory under control.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Starts `program` with `args`, exactly the environment `environment`, the
// working directory `cwd` and standard input from /dev/null.
ProgramRun runProgram(const fs::path& program, const std::vector<std::string>& args,
               const std::vector<std::string>& environment, const fs::path& cwd, const fs::path& scratch)
{
    const fs::path outPath = scratch / "stdout";
    const fs::path errPath = scratch / "stderr";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(cwd.c_str()) != 0) {
            ::_exit(127);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ProgramRun run;
    int wstatus = 0;
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    return run;
}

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

    ProgramRun run(const std::vector<std::string>& args = {}, bool withLocalAppData = true)
    {
        std::vector<std::string> environment{"HOME=" + (dir.path() / "home").string(), "PATH=/usr/bin:/bin"};
        if (withLocalAppData) environment.push_back("LOCALAPPDATA=" + (dir.path() / "appdata").string());
        return runProgram(link, args, environment, dir.path() / "work", dir.path() / "scratch");
    }

    testing::TempDir dir;
    fs::path program;
    fs::path link;
};

constexpr const char* kValid = R"({"logLevel":"info","webserverSecure":true})";

TEST_F(ProgramTest, LoadsTheFileBesideTheResolvedExecutable)
{
    dir.write("app/config.json", kValid);
    const ProgramRun r = run();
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
    const ProgramRun r = run();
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
            const ProgramRun r = run(args);
            EXPECT_EQ(r.status, expected) << args[0];
            EXPECT_EQ(r.out + r.err, "") << args[0];
        }
    }
}

}  // namespace
}  // namespace kestrum
