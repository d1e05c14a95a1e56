// Reads a file whole with open/read/close, trusting its reported size only as
// a first guess (files under /proc report 0 and still have bytes).
#include "file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace kestrum {
namespace {

ReadResult ioFailure(int error) noexcept
{
    return {ReadCode::io, 0, "the file could not be opened or read", error};
}

// Reads into `buffer`, retrying reads that a signal interrupted.
ssize_t readSome(int fd, char* buffer, std::size_t size) noexcept
{
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace

int readDescriptor(int fd, std::string& bytes, std::size_t limit)
{
    struct stat st {};
    std::size_t guess = 0;
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (S_ISREG(st.st_mode) && st.st_size > 0) guess = std::size_t(st.st_size);
    }
    bytes.resize(guess);
    std::size_t have = 0;
    while (have <= limit) {
        if (have == bytes.size()) {
            // Full (or no size was known): read a little more before growing,
            // so that a file of the size it reported is never over-allocated.
            char probe[4096];
            const ssize_t n = readSome(fd, probe, sizeof probe);
            if (n < 0) return errno;
            if (n == 0) break;
            bytes.resize(std::max(have * 2, have + 65536));
            std::memcpy(bytes.data() + have, probe, std::size_t(n));
            have += std::size_t(n);
            continue;
        }
        const ssize_t n = readSome(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0) return errno;
        if (n == 0) break;
        have += std::size_t(n);
    }
    bytes.resize(have);
    return 0;
}

ReadResult readWholeFile(std::string_view path, std::string& bytes)
{
    // A NUL would cut the name short and open some other file.
    if (path.find('\0') != std::string_view::npos) return ioFailure(EINVAL);
    int error;
    try {
        const std::string name(path);
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return ioFailure(errno);
        try {
            error = readDescriptor(fd, bytes);
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
        }
        ::close(fd);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    if (error != 0) return ioFailure(error);
    return {};
}

}  // namespace kestrum
