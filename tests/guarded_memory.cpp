// Copies of documents between inaccessible pages, and the reader run on them.
#include "guarded_memory.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "kestrum/json_reader.hpp"
#include "test_support.hpp"

namespace kestrum::testing {
namespace {

// Asks the system once and keeps the answer. GuardedBuffer rounds by it, since mprotect changes
// the access of whole pages.
std::size_t pageSize()
{
    static const auto size = std::size_t(::sysconf(_SC_PAGESIZE));
    return size;
}

// What is being decoded, for the fault handler to name: set before each
// decode, cleared after it.
std::string crashNote;
// Points into crashNote, so that the handler has no string to handle; null while nothing is being
// decoded.
const char* crashText = nullptr;
std::size_t crashLength = 0;

// Calls write alone, which a signal handler may do; formatting or allocating here could deadlock
// or fault again.
void onFault(int)
{
    static constexpr char kHead[] = "\nread outside the document: ";
    (void)!::write(STDERR_FILENO, kHead, sizeof kHead - 1);
    if (crashText != nullptr) (void)!::write(STDERR_FILENO, crashText, crashLength);
    (void)!::write(STDERR_FILENO, "\n", 1);
    // SA_RESETHAND put back the default action: the read faults again and ends the process.
}

void noteFaults()
{
    // A static initialiser, so the handler is installed on the first call and left alone by later
    // ones.
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = onFault;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGSEGV, &action, nullptr) == 0;
    }();
    (void)installed;
}

}  // namespace

GuardedBuffer::~GuardedBuffer()
{
    if (mapping_ != nullptr) ::munmap(mapping_, mapped_);
}

std::string_view GuardedBuffer::place(std::string_view bytes, Guard guard)
{
    const std::size_t page = pageSize();
    // Rounds up to whole pages: with 4096-byte pages, 1 byte takes 4096, 4097 take 8192 and none
    // take 0.
    const std::size_t usable = (bytes.size() + page - 1) / page * page;
    // The null test comes first because mapped_ starts at 0 and the subtraction would wrap. A
    // mapping with enough room is used again.
    if (mapping_ == nullptr || mapped_ - 2 * page < usable) {
        if (mapping_ != nullptr) ::munmap(mapping_, mapped_);
        // Cleared before mmap can throw, or the destructor would unmap the old range a second
        // time.
        mapping_ = nullptr;
        const std::size_t size = usable + 2 * page;
        void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::runtime_error("mmap failed");
        // Stored before mprotect is tried, so that the destructor still unmaps the pages if that
        // throws.
        mapping_ = static_cast<char*>(mapped);
        mapped_ = size;
        if (::mprotect(mapping_, page, PROT_NONE) != 0 ||
            ::mprotect(mapping_ + size - page, page, PROT_NONE) != 0) {
            throw std::runtime_error("mprotect failed");
        }
    }
    char* const first = mapping_ + page;
    char* const last = mapping_ + mapped_ - page;
    // For afterEnd the copy is pushed up to the last page, however much larger than the document
    // the mapping is.
    char* const at = guard == Guard::beforeStart ? first : last - bytes.size();
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    return {at, bytes.size()};
}

void expectSameAgainstGuardPages(std::string_view document, const ReadResult& result, const Config& config,
                                 bool secure)
{
    noteFaults();
    // Kept between calls, so that most documents need no new mapping.
    static GuardedBuffer buffer;
    const std::string shown = printable(document.substr(0, 200));
    for (const Guard guard : {Guard::afterEnd, Guard::beforeStart}) {
        const std::string_view copy = buffer.place(document, guard);
        const char* const side = guard == Guard::afterEnd ? "after its end" : "before its start";
        for (std::size_t i = 0; i < kScanKernelCount; ++i) {
            const auto kernel = ScanKernel(i);
            if (!kernelSupported(kernel)) continue;
            // Composed before the decode, because the handler can only write out text that is
            // ready.
            crashNote = std::string(kernelName(kernel)) + " kernel, inaccessible page " + side + ": " + shown;
            crashText = crashNote.c_str();
            crashLength = crashNote.size();
            Config decoded;
            // Sentinels are laid afresh for each decode, or one kernel's writes could hide what
            // the next leaves out.
            fillSentinels(decoded, secure);
            const ReadResult got = decodeConfigWith(kernel, copy, decoded);
            // Cleared before the checks, so that a fault in them is not blamed on the reader.
            crashText = nullptr;
            SCOPED_TRACE(std::string(kernelName(kernel)) + " kernel, inaccessible page " + side);
            EXPECT_EQ(int(got.code), int(result.code));
            EXPECT_EQ(got.offset, result.offset);
            EXPECT_EQ(got.message, result.message);
            EXPECT_EQ(decoded.WebserverSecure, config.WebserverSecure);
            for (std::size_t s = 0; s < kSettingCount; ++s) {
                const auto setting = Setting(s);
                // The boolean has no text to compare and was checked above.
                if (isBoolean(setting)) continue;
                // Texts are compared as they are and printed only when they differ.
                if (textSetting(decoded, setting) != textSetting(config, setting)) {
                    ADD_FAILURE() << settingKey(setting) << " differs: " << printable(textSetting(decoded, setting))
                                  << " against " << printable(textSetting(config, setting));
                }
            }
        }
    }
}

}  // namespace kestrum::testing
