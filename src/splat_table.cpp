// The kernels' vector constants (splat_table.hpp).
#include "splat_table.hpp"

#include <cstddef>

namespace kestrum::detail {

// constinit has the compiler fill the table or reject the code, so even initializers that run
// before main can read it.
constinit const std::array<SplatBytes, 128> kSplatTable = [] {
    std::array<SplatBytes, 128> splats{};
    for (std::size_t c = 0; c < splats.size(); ++c) {
        for (unsigned char& b : splats[c].bytes) b = static_cast<unsigned char>(c);
    }
    return splats;
}();

}  // namespace kestrum::detail
