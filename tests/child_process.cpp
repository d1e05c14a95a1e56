// A forked child that reports a text back through a pipe.
#include "child_process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <exception>

namespace kestrum::testing {

// The child runs `body` under an alarm, writes its report and leaves; the parent collects the text
// first and the exit status second. That order matters: with a report larger than the pipe holds,
// a parent that waited first would leave the child blocked in write until the alarm.
std::string runInChild(const std::function<std::string()>& body, unsigned seconds)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return std::string("pipe failed: ") + std::strerror(errno);
    const pid_t pid = ::fork();
    if (pid < 0) return std::string("fork failed: ") + std::strerror(errno);
    if (pid == 0) {
        ::close(pipeEnds[0]);
        ::alarm(seconds);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("threw: ") + e.what();
        }
        const char* p = report.data();
        std::size_t left = report.size();
        // write may take only part of the text, so the rest is offered again.
        while (left > 0) {
            const ssize_t n = ::write(pipeEnds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= std::size_t(n);
        }
        // Skips the parent's exit handlers and the test framework's report.
        ::_exit(report.empty() ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    ssize_t n;
    // read gives 0 once no process holds the writing end, which is why the parent closed its own.
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) report.append(buffer, std::size_t(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A signal outranks any text already received.
    if (WIFSIGNALED(status)) {
        if (WTERMSIG(status) == SIGALRM) return "did not end within " + std::to_string(seconds) + " seconds";
        return std::string("ended by signal ") + ::strsignal(WTERMSIG(status));
    }
    // Reached when `body` ends the process itself, as with _exit(3).
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && report.empty()) {
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    return report;
}

}  // namespace kestrum::testing
