// The lane decoder eight lanes wide; this file alone is compiled with -mavx512f.

// GCC's AVX-512 headers start some conversions from an undefined register, which its own
// uninitialised-use analysis flags.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "md2_lanes.hpp"

namespace vexo::md2 {

std::size_t DecodeLanesAvx512(const LanePlan<8>& plan, const std::uint8_t* v, std::size_t vertices, float* out) {
    return DecodeLanes<Avx512Lanes>(plan, v, vertices, out);
}

}  // namespace vexo::md2
