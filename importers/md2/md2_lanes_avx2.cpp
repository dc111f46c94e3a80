// The lane decoder four lanes wide; this file alone is compiled with -mavx2.
#include "md2_lanes.hpp"

namespace vexo::md2 {

std::size_t DecodeLanesAvx2(const LanePlan<4>& plan, const std::uint8_t* v, std::size_t vertices, float* out) {
    return DecodeLanes<Avx2Lanes>(plan, v, vertices, out);
}

}  // namespace vexo::md2
