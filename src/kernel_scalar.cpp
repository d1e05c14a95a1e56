// The portable kernel: the grammar reads every byte on its own (digits eight
// at a time). It builds anywhere and is what the other kernels must match.
#include "json_grammar.hpp"

namespace kestrum::detail {
namespace {

struct ScalarScan {
    static constexpr std::size_t kWidth = 0;
    static constexpr std::size_t kNumberWidth = 0;
    static constexpr bool kIndexed = false;
    static std::uint64_t stringSpecials(const char*) noexcept { return 0; }
    static std::uint64_t nonSpace(const char*) noexcept { return 0; }
};

}  // namespace

bool checkScalar(CheckState& state) { return check<ScalarScan>(state); }

}  // namespace kestrum::detail
