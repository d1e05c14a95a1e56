// The home directory from the password database when HOME is unset, read in
// a jail: a child process whose root is a temporary directory holding its own
// etc/passwd, with one entry for the user it runs as. The entry may be larger
// than the first buffer the lookup tries, or than any it tries, and the home
// may be the root itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "child_process.hpp"
#include "kestrum/path.hpp"
#include "kestrum/search.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

// What a child that cannot make its jail reports, to be shown as a skip.
constexpr std::string_view kCannotJail = "cannot jail: ";

// Writes `text` to the file `path`; false when it cannot.
bool writeFile(const std::string& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    return bool(out);
}

// Makes the calling process root of a user namespace of its own unless it is
// root already, so that it may change its root directory; returns why it
// could not, or nothing.
std::string becomeRoot()
{
    if (::geteuid() == 0) return {};
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER) != 0) return std::string(kCannotJail) + "no user namespace: " + std::strerror(errno);
    if (!writeFile("/proc/self/setgroups", "deny") || !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return std::string(kCannotJail) + "cannot map the user into the namespace";
    }
    return {};
}

TEST(UserDatabase, GivesTheHomeWhenHomeIsUnset)
{
    const std::size_t kMebibyte = std::size_t(1) << 20;
    const struct {
        const char* name;
        std::string home;           // the entry's home field
        std::size_t comment;        // bytes of its comment field
        std::optional<std::string> expected;  // what homeDirectory() gives
    } cases[] = {
        {"a home of its own", "/home/tester", 10, "/home/tester"},
        {"the root as home", "/", 10, "/"},
        {"an entry larger than the first buffer", "/home/tester", 100000, "/home/tester"},
        {"an entry near the largest buffer", "/home/tester", kMebibyte - 4096, "/home/tester"},
        {"an entry larger than any buffer", "/home/tester", kMebibyte + 4096, std::nullopt},
        {"an empty home field", "", 10, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir root;
        // A file for candidate 3 wherever the home is.
        root.write(fs::path(".config/kestrum/config.json"), R"({"logLevel":"at the root"})");
        root.write(fs::path("home/tester/.config/kestrum/config.json"), R"({"logLevel":"at home"})");
        fs::create_directories(root.path() / "etc");
        const std::string failure = testing::runInChild(
            [&]() -> std::string {
                if (std::string why = becomeRoot(); !why.empty()) return why;
                const std::string entry = "tester:x:" + std::to_string(::getuid()) + ":" + std::to_string(::getgid()) +
                                          ":" + std::string(c.comment, 'c') + ":" + c.home + ":/bin/sh\n";
                if (!writeFile((root.path() / "etc/passwd").string(), entry) ||
                    !writeFile((root.path() / "etc/nsswitch.conf").string(), "passwd: files\n")) {
                    return "cannot write the jail's etc/passwd";
                }
                if (::chroot(root.path().c_str()) != 0 || ::chdir("/") != 0) {
                    return std::string(kCannotJail) + "chroot failed: " + std::strerror(errno);
                }
                ::unsetenv("HOME");
                ::unsetenv("LOCALAPPDATA");
                SystemFacts facts;
                const std::optional<std::string> home = facts.homeDirectory();
                if (home != c.expected) return "homeDirectory() gave " + home.value_or("nothing");
                const CandidatePath candidate = candidatePath(3, "config.json", facts);
                const std::optional<std::string> path =
                    c.expected ? std::optional<std::string>(joinPath({*c.expected, ".config/kestrum/config.json"}))
                               : std::nullopt;
                if (candidate.path != path) return "candidate 3 is " + candidate.path.value_or("none");
                if (!c.expected && candidate.reason != SkipReason::noHomeDirectory) return "candidate 3's reason";
                // Without /proc in the jail there is no executable path: only the home can load.
                Config config;
                const Status status = configReader("config.json", config);
                const std::string loaded = c.expected == "/" ? "at the root" : c.expected ? "at home" : "";
                if (status.ok() != c.expected.has_value() || config.LogLevel != loaded) {
                    return "configReader gave \"" + std::string(status.error) + "\" and logLevel \"" + config.LogLevel +
                           "\"";
                }
                return {};
            },
            30);
        if (failure.starts_with(kCannotJail)) GTEST_SKIP() << "this machine " << failure;
        EXPECT_EQ(failure, "");
    }
}

}  // namespace
}  // namespace kestrum
