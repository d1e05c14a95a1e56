// Replaces a file through a temporary file beside it: created with O_EXCL
// under a random name, flushed, then renamed over the original, which is
// atomic within one file system.
#include "fix/safe_write.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "kestrum/path.hpp"

namespace kestrum::tool {
namespace {

// Holds back the signals that would end the program while it holds a
// temporary file, and lets them through when it goes. A write past the file
// size limit fails with EFBIG instead of raising SIGXFSZ, which would end the
// program too.
class SignalHold {
public:
    SignalHold()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, s);
        ::sigprocmask(SIG_BLOCK, &held, &savedMask_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &savedFileSize_);
    }
    ~SignalHold()
    {
        ::sigaction(SIGXFSZ, &savedFileSize_, nullptr);
        ::sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
    }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t savedMask_;
    struct sigaction savedFileSize_ {};
};

// Writes all of `bytes` to `fd`; returns 0 or an errno value.
int writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return 0;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Fills in the temporary file at `fd`: owner, mode, bytes, flushed.
WriteResult fill(int fd, const struct stat& original, std::string_view bytes)
{
    // Owner first: changing it clears set-user-ID and set-group-ID bits.
    if (::geteuid() == 0 && ::fchown(fd, original.st_uid, original.st_gid) != 0) {
        return {errno, "giving the temporary file the owner of the original"};
    }
    if (::fchmod(fd, original.st_mode & 07777) != 0) {
        return {errno, "giving the temporary file the permissions of the original"};
    }
    if (const int error = writeAll(fd, bytes); error != 0) return {error, "writing the temporary file"};
    if (::fsync(fd) != 0) return {errno, "flushing the temporary file"};
    return {};
}

}  // namespace

WriteResult replaceFile(const std::string& path, const struct stat& original, std::string_view bytes)
{
    // The writer's own view: a read-only file or file system says so here.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return {errno, "opening the file for writing"};
    const std::string directory = directoryOf(path);
    std::string temporary = joinPath({directory, ".kestrum-config-fix.XXXXXX"});

    const SignalHold hold;
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return {errno, "creating a temporary file in the file's directory"};
    WriteResult result = fill(fd, original, bytes);
    if (::close(fd) != 0 && result.ok()) result = {errno, "closing the temporary file"};
    struct stat now {};
    if (result.ok() && ::stat(path.c_str(), &now) != 0) result = {errno, "looking at the file again"};
    if (result.ok() && !sameFile(now, original)) result = {kFileChanged, "the file changed while it was being fixed"};
    if (result.ok() && ::rename(temporary.c_str(), path.c_str()) != 0) {
        result = {errno, "renaming the temporary file over the file"};
    }
    if (!result.ok()) {
        ::unlink(temporary.c_str());
        return result;
    }
    result.replaced = true;
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return {errno, "opening the directory to flush it", true};
    if (::fsync(dir) != 0) result = {errno, "flushing the directory", true};
    ::close(dir);
    return result;
}

}  // namespace kestrum::tool
