// A triangle's rows sixteen at a time with AVX-512: lane j is row first + j, worked out with
// the one-row form's operations in its order, so every value is the one that form gives.
// Compiled for AVX-512 here alone and run only on CPUs that report it (span_level.cpp).
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 headers start some intrinsics from a deliberately undefined vector.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "triangles/spans.hpp"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2")
#endif

namespace vexo::raster::tri {
namespace {

using F = __m512;
using I = __m512i;

F all(float x) { return _mm512_set1_ps(x); }
I all(std::int32_t x) { return _mm512_set1_epi32(x); }

// to_fixed16() per lane, as to_fixed16x4() works it out: v * 65536 is exact, its truncation
// too inside the unsaturated range, and the exact fraction decides the rounding of halves.
I to_fixed16x16(F v) {
    const F x = _mm512_mul_ps(v, all(65536.0f));
    const I whole = _mm512_cvttps_epi32(x);
    const F frac = _mm512_sub_ps(x, _mm512_cvtepi32_ps(whole));
    const __mmask16 up = _mm512_cmp_ps_mask(frac, all(0.5f), _CMP_GE_OS);
    const __mmask16 down = _mm512_cmp_ps_mask(frac, all(-0.5f), _CMP_LE_OS);
    const __mmask16 high = _mm512_cmp_ps_mask(v, all(32767.0f), _CMP_GT_OS);
    const __mmask16 low = _mm512_cmp_ps_mask(v, all(-32768.0f), _CMP_NGE_US);  // NaN too
    I r = _mm512_mask_add_epi32(whole, up, whole, all(1));
    r = _mm512_mask_sub_epi32(r, down, r, all(1));
    r = _mm512_mask_mov_epi32(r, high, all(INT32_MAX));
    return _mm512_mask_mov_epi32(r, low, all(INT32_MIN));
}

template <int N>
void rows(const RowSetup& e, std::int32_t first, std::int32_t count, RowBatch& out) {
    const I row = _mm512_add_epi32(all(first), _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __mmask16 upper = _mm512_cmplt_epi32_mask(row, all(e.middle));
    // Distances from the long edge's upper vertex and from the short edge's: each an exact
    // 32-bit difference rounded once.
    const F d_long = _mm512_cvtepi32_ps(_mm512_sub_epi32(row, all(e.top)));
    const F d_short = _mm512_cvtepi32_ps(_mm512_sub_epi32(row, _mm512_mask_blend_epi32(upper, all(e.middle), all(e.top))));
    auto short_edge = [&](float upper_value, float lower_value) {
        return _mm512_mask_blend_ps(upper, all(lower_value), all(upper_value));
    };
    const RowEdge& lng = e.long_edge;
    const F x_long = _mm512_add_ps(all(lng.x0), _mm512_mul_ps(d_long, all(lng.slope)));
    const F x_short =
        _mm512_add_ps(short_edge(e.upper.x0, e.lower.x0), _mm512_mul_ps(d_short, short_edge(e.upper.slope, e.lower.slope)));
    // The long edge is the left one: in the upper part as the slopes say, in the lower part
    // where it lies left of the short one.
    const __mmask16 long_left_below = _mm512_cmp_ps_mask(x_long, x_short, _CMP_LT_OS) & static_cast<__mmask16>(~upper);
    const __mmask16 long_left = e.upper_short_left ? long_left_below : static_cast<__mmask16>(long_left_below | upper);
    F x_left = _mm512_mask_blend_ps(long_left, x_short, x_long);
    F x_right = _mm512_mask_blend_ps(long_left, x_long, x_short);

    const __mmask16 misses = _mm512_cmp_ps_mask(x_left, all(e.last_column), _CMP_GT_OS) |
                             _mm512_cmp_ps_mask(x_right, all(0.0f), _CMP_LE_OS);
    const __mmask16 clipped = _mm512_cmp_ps_mask(x_left, all(0.0f), _CMP_LT_OS);
    I start[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
    for (int k = 0; k < N; ++k) {
        const F a_long = _mm512_add_ps(all(lng.a0[k]), _mm512_mul_ps(d_long, all(lng.step[k])));
        const F a_short = _mm512_add_ps(short_edge(e.upper.a0[k], e.lower.a0[k]),
                                        _mm512_mul_ps(d_short, short_edge(e.upper.step[k], e.lower.step[k])));
        F a = _mm512_mask_blend_ps(long_left, a_short, a_long);
        a = _mm512_mask_sub_ps(a, clipped, a, _mm512_mul_ps(all(e.dadx[k]), x_left));
        start[k] = to_fixed16x16(a);
    }
    x_left = _mm512_mask_mov_ps(x_left, clipped, all(0.0f));
    x_right = _mm512_min_ps(x_right, all(e.width));
    const I xs = _mm512_cvttps_epi32(x_left);
    _mm512_storeu_si512(out.xs, xs);
    _mm512_storeu_si512(out.n, _mm512_sub_epi32(_mm512_cvttps_epi32(x_right), xs));
    out.visible = static_cast<std::uint32_t>(static_cast<__mmask16>(~misses)) & ((1u << count) - 1);

    // Lane j of the four attribute vectors to start[j][0..3]: pairs, then quadruples within
    // each 128-bit block (rows j, j + 4, j + 8, j + 12 of `quad[j]`), then the blocks in order.
    const I zs_lo = _mm512_unpacklo_epi32(start[0], start[1]), zs_hi = _mm512_unpackhi_epi32(start[0], start[1]);
    const I uv_lo = _mm512_unpacklo_epi32(start[2], start[3]), uv_hi = _mm512_unpackhi_epi32(start[2], start[3]);
    const I quad[4] = {_mm512_unpacklo_epi64(zs_lo, uv_lo), _mm512_unpackhi_epi64(zs_lo, uv_lo),
                       _mm512_unpacklo_epi64(zs_hi, uv_hi), _mm512_unpackhi_epi64(zs_hi, uv_hi)};
    const I even01 = _mm512_shuffle_i32x4(quad[0], quad[1], _MM_SHUFFLE(2, 0, 2, 0));
    const I even23 = _mm512_shuffle_i32x4(quad[2], quad[3], _MM_SHUFFLE(2, 0, 2, 0));
    const I odd01 = _mm512_shuffle_i32x4(quad[0], quad[1], _MM_SHUFFLE(3, 1, 3, 1));
    const I odd23 = _mm512_shuffle_i32x4(quad[2], quad[3], _MM_SHUFFLE(3, 1, 3, 1));
    auto* rows_out = reinterpret_cast<I*>(out.start);
    _mm512_store_si512(rows_out + 0, _mm512_shuffle_i32x4(even01, even23, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm512_store_si512(rows_out + 1, _mm512_shuffle_i32x4(odd01, odd23, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm512_store_si512(rows_out + 2, _mm512_shuffle_i32x4(even01, even23, _MM_SHUFFLE(3, 1, 3, 1)));
    _mm512_store_si512(rows_out + 3, _mm512_shuffle_i32x4(odd01, odd23, _MM_SHUFFLE(3, 1, 3, 1)));
}

}  // namespace

const RowFn kAvx512Rows[2] = {rows<2>, rows<4>};

}  // namespace vexo::raster::tri

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
