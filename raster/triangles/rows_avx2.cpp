// A triangle's rows eight at a time with AVX2 (rows_wide.hpp), compiled for it here alone and
// run only on CPUs that report it (span_level.cpp).
#include <immintrin.h>

#include "triangles/spans.hpp"
#include "triangles/target.hpp"

VEXO_TARGET_BEGIN_AVX2

namespace vexo::raster::tri {
namespace {

// Masks are vectors of all-ones lanes.
struct RowLanes {
    using F = __m256;
    using I = __m256i;
    using M = __m256i;
    static constexpr int kN = 8;

    static F all(float x) { return _mm256_set1_ps(x); }
    static I all(std::int32_t x) { return _mm256_set1_epi32(x); }
    static I lane_index() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static I add(I a, I b) { return _mm256_add_epi32(a, b); }
    static I sub(I a, I b) { return _mm256_sub_epi32(a, b); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F min(F a, F b) { return _mm256_min_ps(a, b); }
    static F to_float(I a) { return _mm256_cvtepi32_ps(a); }
    static I truncate(F a) { return _mm256_cvttps_epi32(a); }
    template <int Predicate>
    static M cmp(F a, F b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, Predicate)); }
    static M less(I a, I b) { return _mm256_cmpgt_epi32(b, a); }
    static M either(M a, M b) { return _mm256_or_si256(a, b); }
    static M and_not(M a, M b) { return _mm256_andnot_si256(a, b); }
    static M all_lanes() { return _mm256_set1_epi32(-1); }
    static unsigned bits(M m) { return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(m))); }
    // b where m is set, a elsewhere.
    static F blend(M m, F a, F b) { return _mm256_blendv_ps(a, b, _mm256_castsi256_ps(m)); }
    static I blend(M m, I a, I b) { return _mm256_blendv_epi8(a, b, m); }
    static I add_one(I a, M m) { return _mm256_sub_epi32(a, m); }
    static I take_one(I a, M m) { return _mm256_add_epi32(a, m); }
    static void store(std::int32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<I*>(p), v); }

    // Lane j of the four attribute vectors to rows[j][0..3]: pairs, then quadruples within
    // each 128-bit half (rows j and j + 4 of quad[j]), then the halves in order.
    static void store_rows(std::int32_t (*rows)[4], const I (&a)[4]) {
        const I zs_lo = _mm256_unpacklo_epi32(a[0], a[1]), zs_hi = _mm256_unpackhi_epi32(a[0], a[1]);
        const I uv_lo = _mm256_unpacklo_epi32(a[2], a[3]), uv_hi = _mm256_unpackhi_epi32(a[2], a[3]);
        const I quad[4] = {_mm256_unpacklo_epi64(zs_lo, uv_lo), _mm256_unpackhi_epi64(zs_lo, uv_lo),
                           _mm256_unpacklo_epi64(zs_hi, uv_hi), _mm256_unpackhi_epi64(zs_hi, uv_hi)};
        auto* out = reinterpret_cast<I*>(rows);
        _mm256_storeu_si256(out + 0, _mm256_permute2x128_si256(quad[0], quad[1], 0x20));
        _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(quad[2], quad[3], 0x20));
        _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(quad[0], quad[1], 0x31));
        _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(quad[2], quad[3], 0x31));
    }
    // The same for two attributes: lane j's pair to rows[j][0..1], and a copy of it to
    // rows[j][2..3], which no flat shader reads.
    static void store_pairs(std::int32_t (*rows)[4], I a0, I a1) {
        const I lo = _mm256_unpacklo_epi32(a0, a1), hi = _mm256_unpackhi_epi32(a0, a1);  // pairs 0 1 4 5, 2 3 6 7
        auto* out = reinterpret_cast<I*>(rows);
        _mm256_storeu_si256(out + 0, _mm256_permute4x64_epi64(lo, _MM_SHUFFLE(1, 1, 0, 0)));
        _mm256_storeu_si256(out + 1, _mm256_permute4x64_epi64(hi, _MM_SHUFFLE(1, 1, 0, 0)));
        _mm256_storeu_si256(out + 2, _mm256_permute4x64_epi64(lo, _MM_SHUFFLE(3, 3, 2, 2)));
        _mm256_storeu_si256(out + 3, _mm256_permute4x64_epi64(hi, _MM_SHUFFLE(3, 3, 2, 2)));
    }
};

}  // namespace
}  // namespace vexo::raster::tri

#include "triangles/rows_wide.hpp"

namespace vexo::raster::tri {

const RowFn kAvx2Rows[4] = {rows<2, 0>, rows<4, 0>, rows<2, 1>, rows<4, 1>};

}  // namespace vexo::raster::tri

VEXO_TARGET_END
