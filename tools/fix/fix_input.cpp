// Reads a FILE for fixing through one descriptor, so that the bytes fixed
// are those of the file whose status is kept for the rewrite.
#include "fix/fix_input.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file.hpp"
#include "diagnostics/position.hpp"
#include "diagnostics/wide_text.hpp"
#include "check/report.hpp"

namespace kestrum::tool {
namespace {

constexpr const char* kTooLarge = "larger than 32 MiB, which no configuration file is";

// Reads the regular file behind `file` into `input`.
void readFile(const std::string& file, FixInput& input)
{
    char* resolved = ::realpath(file.c_str(), nullptr);
    if (resolved == nullptr) {
        input.error = std::strerror(errno);
        return;
    }
    input.target = resolved;
    std::free(resolved);
    // Non-blocking, so that a FIFO cannot hold the command up before it is refused.
    const int fd = ::open(input.target.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        input.error = std::strerror(errno);
        return;
    }
    if (::fstat(fd, &input.status) != 0) {
        input.error = std::strerror(errno);
    } else if (S_ISDIR(input.status.st_mode)) {
        input.error = std::strerror(EISDIR);
    } else if (!S_ISREG(input.status.st_mode)) {
        input.error = "not a regular file";
    } else if (std::size_t(input.status.st_size) > kMaxFixBytes) {
        input.error = kTooLarge;
    } else if (const int error = readDescriptor(fd, input.bytes, kMaxFixBytes); error != 0) {
        input.error = std::strerror(error);
    }
    ::close(fd);
}

}  // namespace

FixInput readFixInput(const std::string& file)
{
    FixInput input;
    if (file == "-") {
        input.name = kStandardInputName;
        if (const int error = readDescriptor(STDIN_FILENO, input.bytes, kMaxFixBytes); error != 0) input.error = std::strerror(error);
    } else {
        input.name = file;
        readFile(file, input);
    }
    if (input.error.empty() && input.bytes.size() > kMaxFixBytes) {
        input.error = kTooLarge;
    } else if (input.error.empty() && input.bytes.empty()) {
        input.error = "the file is empty (a configuration holds at least {})";
    } else if (const WideStart wide = wideStartOf(input.bytes); input.error.empty() && wide.markLength != 0) {
        // A byte-order mark tells the encoding: the repair re-encodes the file.
    } else if (input.error.empty() && wide.encoding != WideEncoding::none) {
        input.error = std::string(wideAdvice(wide.encoding));
    } else if (const std::size_t nul = input.bytes.find('\0'); input.error.empty() && nul != std::string::npos) {
        input.error = "a binary file, not a text document (a NUL byte at " + placeOf(input.bytes, nul) + ")";
    }
    if (!input.error.empty()) input.bytes.clear();
    return input;
}

}  // namespace kestrum::tool
