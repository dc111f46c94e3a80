// Group pieces shared by the AVX-512 kernel files: sixteen 32-bit lanes, one pixel each.
// Included after the file has begun its AVX-512 target (target.hpp), so everything here is
// compiled for it; the anonymous namespace keeps each copy private to its file.
#pragma once

#include <immintrin.h>

#include "triangles/spans.hpp"

namespace vexo::raster::tri {
namespace {

constexpr int kLanes = 16;
using V = __m512i;

// Lane k: a + k * d, wrapping.
inline V ramp(std::uint32_t a, std::uint32_t d) {
    const V k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(a)), _mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int>(d)), k));
}

// Per lane the brightness level kept inside the table row. (Inside the row, the level is
// the shade's upper 16 bits as they stand.)
template <std::uint32_t Max>
inline V level_clamped(V s) {
    return _mm512_min_epu32(_mm512_srli_epi32(_mm512_max_epi32(s, _mm512_setzero_si512()), 16), _mm512_set1_epi32(Max));
}

// The mask of a group's first `count` lanes, for count 1 to 16. Where vector registers are
// plenty, from comparing the count with the lane numbers, held in one: the mask then waits
// on no shift of a count the compiler kept on the stack (natively, flat triangles up to 3%
// faster, 16-bit textured ones 1-4%). Shifted where registers are short: in the 32-bit
// build, with eight (medium 16-bit triangles 3% slower with the compare), and in 24-bit
// textured rows, whose pixel loop wants them (large ones up to 6% slower).
#if defined(__i386__)
constexpr bool kCompareLanes = false;
#else
constexpr bool kCompareLanes = true;
#endif
template <bool Compare = kCompareLanes>
class FirstLanes {
public:
    FirstLanes() : index_(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)) {}
    __mmask16 operator()(std::int32_t count) const { return _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(count), index_); }

private:
    V index_;
};
template <>
class FirstLanes<false> {
public:
    __mmask16 operator()(std::int32_t count) const { return static_cast<__mmask16>((1u << count) - 1); }
};

// Depth test and write of one group: the lanes that pass (within `live`).
inline __mmask16 depth_pass(unsigned char* cell, __mmask16 live, V depth) {
    const V old = _mm512_maskz_loadu_epi32(live, cell);
    const __mmask16 pass = _mm512_mask_cmpgt_epi32_mask(live, depth, old);
    _mm512_mask_storeu_epi32(cell, pass, depth);
    return pass;
}

}  // namespace
}  // namespace vexo::raster::tri
