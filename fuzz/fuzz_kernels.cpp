// Fuzzes the reader's kernels against each other: every kernel this CPU can
// run decodes the same bytes (exactly as long as the input, nothing after
// them) as the scalar kernel does, into records holding the same values, and
// must give the same result code, offset, message, record and member reports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "kestrum/json_reader.hpp"

namespace {

using namespace kestrum;
using fuzz::fill;
using fuzz::require;
using fuzz::sameSettings;

// Keeps every member report, to compare them field by field.
class Recorder final : public Observer {
public:
    std::vector<MemberEvent> members;
    void member(const MemberEvent& event) override { members.push_back(event); }
};

bool sameMembers(const std::vector<MemberEvent>& a, const std::vector<MemberEvent>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].setting != b[i].setting || a[i].key.data() != b[i].key.data() || a[i].key.size() != b[i].key.size() ||
            a[i].keyOffset != b[i].keyOffset || a[i].valueOffset != b[i].valueOffset || a[i].kind != b[i].kind ||
            a[i].stored != b[i].stored) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // libFuzzer's buffer ends exactly at `size`, so AddressSanitizer catches
    // any kernel that reads past the end.
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    Config expected;
    fill(expected, "before ");
    Recorder expectedMembers;
    const ReadResult reference = decodeConfigWith(ScanKernel::scalar, document, expected, &expectedMembers);

    for (std::size_t i = 1; i < kScanKernelCount; ++i) {
        const auto kernel = ScanKernel(i);
        if (!kernelSupported(kernel)) continue;
        Config config;
        fill(config, "before ");
        Recorder members;
        const ReadResult result = decodeConfigWith(kernel, document, config, &members);
        require(result.code == reference.code);
        require(result.offset == reference.offset);
        require(result.message == reference.message);
        require(result.systemError == reference.systemError);
        require(sameSettings(config, expected));
        require(sameMembers(members.members, expectedMembers.members));

        // Without an observer the kernel must decode the same way.
        Config unobserved;
        fill(unobserved, "before ");
        const ReadResult plain = decodeConfigWith(kernel, document, unobserved);
        require(plain.code == reference.code && plain.offset == reference.offset && plain.message == reference.message);
        require(sameSettings(unobserved, expected));
    }
    return 0;
}
