// Four floats to 16.16 at once, bit for bit what to_fixed16() gives each of them.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace vexo::raster::tri {

// v * 65536 is exact in float; inside the unsaturated range it lies in [-2^31, 2^31 - 2^16],
// so truncation is exact and x - trunc(x) is the exact fraction, which decides the rounding
// of halves away from zero without the double detour. Saturated lanes (NaN too) are blended.
inline __m128i to_fixed16x4(__m128 v) {
    const __m128 x = _mm_mul_ps(v, _mm_set1_ps(65536.0f));
    const __m128i whole = _mm_cvttps_epi32(x);
    const __m128 frac = _mm_sub_ps(x, _mm_cvtepi32_ps(whole));
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(frac, _mm_set1_ps(0.5f)));     // -1: add one
    const __m128i down = _mm_castps_si128(_mm_cmple_ps(frac, _mm_set1_ps(-0.5f)));  // -1: take one
    const __m128i rounded = _mm_add_epi32(_mm_sub_epi32(whole, up), down);
    const __m128i high = _mm_castps_si128(_mm_cmpgt_ps(v, _mm_set1_ps(32767.0f)));
    const __m128i low = _mm_castps_si128(_mm_cmpnge_ps(v, _mm_set1_ps(-32768.0f)));
    const __m128i in_range = _mm_andnot_si128(_mm_or_si128(high, low), rounded);
    return _mm_or_si128(in_range, _mm_or_si128(_mm_and_si128(high, _mm_set1_epi32(INT32_MAX)),
                                               _mm_and_si128(low, _mm_set1_epi32(INT32_MIN))));
}

}  // namespace vexo::raster::tri
