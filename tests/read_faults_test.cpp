// Candidates whose reads fail or wait: a file every read of which fails with
// EIO (a link to /proc/self/mem, whose first page is never mapped) is passed
// over, by the library and by the program; a read that a signal interrupts is
// taken up again; and a program that another thread starts while a
// candidate is open does not inherit its descriptor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "kestrum/search.hpp"
#include "reader_parse.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

constexpr const char* kValid = R"({"logLevel":"loaded"})";

// Process facts over a temporary tree: the executable in bin/, LOCALAPPDATA
// at appdata/ and the home at home/.
class TreeFacts final : public ProcessFacts {
public:
    explicit TreeFacts(const fs::path& root) : root_(root) {}
    std::optional<std::string> executablePath() override { return (root_ / "bin" / "kestrum").string(); }
    std::string environmentVariable(const char* name) override
    {
        return std::string_view(name) == "LOCALAPPDATA" ? (root_ / "appdata").string() : std::string();
    }
    std::optional<std::string> homeDirectory() override { return (root_ / "home").string(); }

private:
    fs::path root_;
};

// Where each candidate's file lies under the tree.
constexpr const char* kCandidateFiles[] = {"bin/config.json", "appdata/kestrum/config.json",
                                           "home/.config/kestrum/config.json"};

// Makes candidate `index` (1 to 3) a link to /proc/self/mem: the file opens,
// and every read of it at its start fails with EIO.
void makeUnreadable(const testing::TempDir& tree, int index)
{
    const fs::path file = tree.path() / kCandidateFiles[index - 1];
    fs::create_directories(file.parent_path());
    fs::create_symlink("/proc/self/mem", file);
}

TEST(ReadFaults, ACandidateWhoseReadsFailIsPassedOver)
{
    const struct {
        const char* name;
        const char* files[3];  // what each candidate holds: null for nothing, "EIO" for the link
        std::string_view error;
        const char* logLevel;
    } cases[] = {
        {"the first fails, the second loads", {"EIO", kValid, nullptr}, "", "loaded"},
        {"the first two fail, the third loads", {"EIO", "EIO", kValid}, "", "loaded"},
        {"every candidate fails", {"EIO", "EIO", "EIO"}, kErrorNotFound, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir tree;
        for (int i = 0; i < 3; ++i) {
            if (c.files[i] == nullptr) continue;
            if (std::string_view(c.files[i]) == "EIO") {
                makeUnreadable(tree, i + 1);
            } else {
                tree.write(kCandidateFiles[i], c.files[i]);
            }
        }
        // A read loop that retried EIO would never return: run it where a hang ends.
        const std::string failure = testing::runInChild(
            [&]() -> std::string {
                TreeFacts facts(tree.path());
                Config config;
                const Status status = configReader("config.json", config, facts);
                if (status.error != c.error) return "configReader gave \"" + std::string(status.error) + "\"";
                if (config.LogLevel != c.logLevel) return "logLevel is \"" + config.LogLevel + "\"";
                Config single;
                const Status one = _configReaderParse((tree.path() / kCandidateFiles[0]).string(), single);
                if (one.error != kErrorUnreadable) return "_configReaderParse gave \"" + std::string(one.error) + "\"";
                return {};
            },
            10);
        EXPECT_EQ(failure, "");
    }
}

TEST(ReadFaults, TheProgramPassesOverACandidateWhoseReadsFail)
{
    const struct {
        const char* name;
        bool secondLoads;
        int status;
    } cases[] = {
        {"the second candidate loads", true, 0},
        {"nothing else loads", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir tree;
        for (const char* d : {"bin", "home", "appdata", "work", "scratch"}) fs::create_directories(tree.path() / d);
        const fs::path program = tree.path() / "bin" / "kestrum";
        fs::copy_file(KESTRUM_PROGRAM, program);
        makeUnreadable(tree, 1);
        if (c.secondLoads) tree.write(kCandidateFiles[1], kValid);
        const std::vector<std::string> environment{"HOME=" + (tree.path() / "home").string(),
                                                   "LOCALAPPDATA=" + (tree.path() / "appdata").string()};
        // coreutils' timeout ends a program that hangs on the read (status 124).
        const testing::ProgramRun r = testing::runProgram("/usr/bin/timeout", {"10", program.string()}, environment,
                                                          tree.path() / "work", tree.path() / "scratch");
        EXPECT_EQ(r.status, c.status) << (r.status == 124 ? "the program hung on the unreadable candidate" : "");
        EXPECT_EQ(r.out + r.err, "");
    }
}

// A thread that reads a FIFO through _configReaderParse, the test holding
// the FIFO's other end: the thread blocks in read(2) until the test writes.
class ReaderOnFifo {
public:
    explicit ReaderOnFifo(const testing::TempDir& dir) : path_(dir.path() / "config.json")
    {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        // Opened for reading and writing, the FIFO neither waits for a reader
        // nor reaches its end until the test closes it.
        // Without blocking, so that bytes for a reader that gave up do not
        // wait for room in the FIFO for ever.
        writer_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (writer_ < 0) throw std::runtime_error("cannot open the FIFO");
    }
    ~ReaderOnFifo()
    {
        (void)finish("");
        if (thread_.joinable()) thread_.join();
    }

    const fs::path& path() const { return path_; }

    // Writes `bytes` for the reader to take, as far as it takes them.
    void write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::write(writer_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(std::size_t(n));
            } else if (errno != EAGAIN || done_) {
                return;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    void start()
    {
        thread_ = std::thread([this] {
            tid_ = pid_t(::syscall(SYS_gettid));
            status_ = _configReaderParse(path_.string(), config_);
            done_ = true;
        });
    }

    // Waits until the reader has taken every byte written and sleeps in
    // read(2), or has returned; false when neither happens within a minute,
    // or when this kernel does not show a thread's system call.
    bool waitUntilBlockedOrDone()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done_) return true;
            if (tid_ != 0 && unread() == 0 && sleepsInRead()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Sends `signal` to the reader thread.
    void interrupt(int signal) { ::syscall(SYS_tgkill, ::getpid(), tid_.load(), signal); }

    // Writes `rest`, closes the FIFO and waits for the reader; returns its status.
    Status finish(std::string_view rest)
    {
        if (writer_ >= 0) {
            write(rest);
            ::close(writer_);
            writer_ = -1;
        }
        if (thread_.joinable()) thread_.join();
        return status_;
    }

    bool done() const { return done_; }
    const Config& config() const { return config_; }

    // Tells whether this kernel shows a thread's current system call.
    static bool systemCallsShown() { return std::ifstream("/proc/self/syscall").good(); }

private:
    int unread() const
    {
        int bytes = -1;
        return ::ioctl(writer_, FIONREAD, &bytes) == 0 ? bytes : -1;
    }

    // Tells whether the thread is asleep in read(2).
    bool sleepsInRead() const
    {
        const std::string task = "/proc/self/task/" + std::to_string(tid_.load());
        std::ifstream stat(task + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The state follows the command's closing parenthesis.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'S') return false;
        std::ifstream syscallFile(task + "/syscall");
        long number = -1;
        syscallFile >> number;
        return syscallFile && number == SYS_read;
    }

    fs::path path_;
    int writer_ = -1;
    std::thread thread_;
    std::atomic<pid_t> tid_{0};
    std::atomic<bool> done_{false};
    Status status_;
    Config config_;
};

std::atomic<int> interruptions{0};

void countInterruption(int) { ++interruptions; }

// Counts SIGUSR1 in `interruptions` while it lives, without SA_RESTART, so
// that the signal makes a blocked read(2) fail with EINTR.
class InterruptionCounter {
public:
    InterruptionCounter()
    {
        struct sigaction action {};
        action.sa_handler = countInterruption;
        sigemptyset(&action.sa_mask);
        installed_ = ::sigaction(SIGUSR1, &action, &saved_) == 0;
    }
    ~InterruptionCounter()
    {
        if (installed_) ::sigaction(SIGUSR1, &saved_, nullptr);
    }
    InterruptionCounter(const InterruptionCounter&) = delete;
    InterruptionCounter& operator=(const InterruptionCounter&) = delete;
    bool installed() const { return installed_; }

private:
    struct sigaction saved_ {};
    bool installed_ = false;
};

TEST(ReadFaults, AnInterruptedReadIsTakenUpAgain)
{
    if (!ReaderOnFifo::systemCallsShown()) GTEST_SKIP() << "this kernel has no /proc/self/syscall";
    const InterruptionCounter counter;
    ASSERT_TRUE(counter.installed());

    const std::string head = R"({"logLevel":")";
    const std::string text(100000, 'x');
    const struct {
        const char* name;
        std::string before;  // what is written before the signals
        int signals;
    } cases[] = {
        // The first read, before any byte, is the probe of a file that reports no size.
        {"before the first byte", "", 1},
        {"after the first bytes", head + "xx", 1},
        {"three times after the first bytes", head + "xx", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        ReaderOnFifo reader(dir);
        reader.write(c.before);
        reader.start();
        for (int i = 0; i < c.signals; ++i) {
            ASSERT_TRUE(reader.waitUntilBlockedOrDone()) << "the reader never blocked";
            ASSERT_FALSE(reader.done()) << "the reader returned before the whole file was written";
            const int before = interruptions;
            reader.interrupt(SIGUSR1);
            while (interruptions == before && !reader.done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The reader goes on waiting, or has given up; either way the rest comes now.
        ASSERT_TRUE(reader.waitUntilBlockedOrDone()) << "the reader never blocked again";
        const std::string document = head + text + R"("})";
        const Status status = reader.finish(std::string_view(document).substr(c.before.size()));
        EXPECT_TRUE(status.ok()) << status.error;
        EXPECT_TRUE(reader.config().LogLevel == text) << "logLevel holds " << reader.config().LogLevel.size()
                                                       << " bytes, not the " << text.size() << " x's written";
    }
}

// Counts the descriptors open on `file` that `listing`, ls -l's output for
// a /proc/PID/fd directory, shows.
int countOpen(const std::string& listing, const fs::path& file)
{
    const std::string arrow = "-> " + file.string() + "\n";
    int count = 0;
    for (std::size_t at = listing.find(arrow); at != std::string::npos; at = listing.find(arrow, at + 1)) ++count;
    return count;
}

TEST(ReadFaults, AProgramStartedWhileACandidateIsOpenDoesNotInheritIt)
{
    if (!ReaderOnFifo::systemCallsShown()) GTEST_SKIP() << "this kernel has no /proc/self/syscall";
    testing::TempDir dir;
    fs::create_directories(dir.path() / "scratch");
    ReaderOnFifo reader(dir);
    reader.start();
    ASSERT_TRUE(reader.waitUntilBlockedOrDone()) << "the reader never blocked";
    ASSERT_FALSE(reader.done());
    // The candidate is open here, in the reading thread, beside the test's
    // own end of the FIFO...
    const testing::ProgramRun self =
        testing::runProgram("/bin/ls", {"-l", "/proc/" + std::to_string(::getpid()) + "/fd/"}, {}, dir.path(),
                            dir.path() / "scratch");
    ASSERT_EQ(countOpen(self.out, reader.path()), 2) << "the candidate is not open: " << self.out;
    // ...and a program that this thread starts meanwhile has neither.
    const testing::ProgramRun child =
        testing::runProgram("/bin/ls", {"-l", "/proc/self/fd/"}, {}, dir.path(), dir.path() / "scratch");
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(countOpen(child.out, reader.path()), 0) << "the program inherited the candidate: " << child.out;
    EXPECT_TRUE(reader.finish(kValid).ok());
}

}  // namespace
}  // namespace kestrum
