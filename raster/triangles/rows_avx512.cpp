// A triangle's rows sixteen at a time with AVX-512 (rows_wide.hpp), compiled for it here
// alone and run only on CPUs that report it (span_level.cpp).
#include "triangles/avx512_file.hpp"

VEXO_TARGET_BEGIN_AVX512

namespace vexo::raster::tri {
namespace {

struct RowLanes {
    using F = __m512;
    using I = __m512i;
    using M = __mmask16;
    static constexpr int kN = 16;

    static F all(float x) { return _mm512_set1_ps(x); }
    static I all(std::int32_t x) { return _mm512_set1_epi32(x); }
    static I lane_index() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static I add(I a, I b) { return _mm512_add_epi32(a, b); }
    static I sub(I a, I b) { return _mm512_sub_epi32(a, b); }
    static F add(F a, F b) { return _mm512_add_ps(a, b); }
    static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
    static F min(F a, F b) { return _mm512_min_ps(a, b); }
    static F to_float(I a) { return _mm512_cvtepi32_ps(a); }
    static I truncate(F a) { return _mm512_cvttps_epi32(a); }
    template <int Predicate>
    static M cmp(F a, F b) { return _mm512_cmp_ps_mask(a, b, Predicate); }
    static M less(I a, I b) { return _mm512_cmplt_epi32_mask(a, b); }
    static M either(M a, M b) { return static_cast<M>(a | b); }
    static M and_not(M a, M b) { return static_cast<M>(~a & b); }
    static M all_lanes() { return 0xFFFF; }
    static unsigned bits(M m) { return m; }
    // b where m is set, a elsewhere.
    static F blend(M m, F a, F b) { return _mm512_mask_blend_ps(m, a, b); }
    static I blend(M m, I a, I b) { return _mm512_mask_blend_epi32(m, a, b); }
    static I add_one(I a, M m) { return _mm512_mask_add_epi32(a, m, a, all(1)); }
    static I take_one(I a, M m) { return _mm512_mask_sub_epi32(a, m, a, all(1)); }
    static void store(std::int32_t* p, I v) { _mm512_storeu_si512(p, v); }

    // Lane j of the four attribute vectors to rows[j][0..3]: pairs, then quadruples within
    // each 128-bit block (rows j, j + 4, j + 8, j + 12 of quad[j]), then the blocks in order.
    static void store_rows(std::int32_t (*rows)[4], const I (&a)[4]) {
        const I zs_lo = _mm512_unpacklo_epi32(a[0], a[1]), zs_hi = _mm512_unpackhi_epi32(a[0], a[1]);
        const I uv_lo = _mm512_unpacklo_epi32(a[2], a[3]), uv_hi = _mm512_unpackhi_epi32(a[2], a[3]);
        const I quad[4] = {_mm512_unpacklo_epi64(zs_lo, uv_lo), _mm512_unpackhi_epi64(zs_lo, uv_lo),
                           _mm512_unpacklo_epi64(zs_hi, uv_hi), _mm512_unpackhi_epi64(zs_hi, uv_hi)};
        const I even01 = _mm512_shuffle_i32x4(quad[0], quad[1], _MM_SHUFFLE(2, 0, 2, 0));
        const I even23 = _mm512_shuffle_i32x4(quad[2], quad[3], _MM_SHUFFLE(2, 0, 2, 0));
        const I odd01 = _mm512_shuffle_i32x4(quad[0], quad[1], _MM_SHUFFLE(3, 1, 3, 1));
        const I odd23 = _mm512_shuffle_i32x4(quad[2], quad[3], _MM_SHUFFLE(3, 1, 3, 1));
        auto* out = reinterpret_cast<I*>(rows);
        _mm512_storeu_si512(out + 0, _mm512_shuffle_i32x4(even01, even23, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm512_storeu_si512(out + 1, _mm512_shuffle_i32x4(odd01, odd23, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm512_storeu_si512(out + 2, _mm512_shuffle_i32x4(even01, even23, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm512_storeu_si512(out + 3, _mm512_shuffle_i32x4(odd01, odd23, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    // The same for two attributes: lane j's pair to rows[j][0..1], and a copy of it to
    // rows[j][2..3], which no flat shader reads. Pairs 4m to 4m + 3 are 64-bit elements 2m and
    // 2m + 1 of the low and of the high unpacking.
    static void store_pairs(std::int32_t (*rows)[4], I a0, I a1) {
        const I lo = _mm512_unpacklo_epi32(a0, a1), hi = _mm512_unpackhi_epi32(a0, a1);
        auto* out = reinterpret_cast<I*>(rows);
        for (int m = 0; m < 4; ++m) {
            const int k = 2 * m;
            const I pick = _mm512_setr_epi64(k, k, k + 1, k + 1, 8 + k, 8 + k, 9 + k, 9 + k);
            _mm512_storeu_si512(out + m, _mm512_permutex2var_epi64(lo, pick, hi));
        }
    }
};

}  // namespace
}  // namespace vexo::raster::tri

#include "triangles/rows_wide.hpp"

namespace vexo::raster::tri {

namespace {

// For CPUs that run a 512-bit operation as two 256-bit halves (span_level.cpp): there a batch
// of at most eight rows does better in the eight lanes of the AVX2 kernel.
template <int N, int Shift>
void rows_halved_512(const RowSetup& e, std::int32_t first, std::int32_t count, RowBatch& out) {
    if (count <= 8) return kAvx2Rows[row_kernel_index(N > 2, Shift)](e, first, count, out);
    rows<N, Shift>(e, first, count, out);
}

}  // namespace

const RowFn kAvx512Rows[4] = {rows<2, 0>, rows<4, 0>, rows<2, 1>, rows<4, 1>};
const RowFn kAvx512RowsHalved[4] = {rows_halved_512<2, 0>, rows_halved_512<4, 0>, rows_halved_512<2, 1>,
                                    rows_halved_512<4, 1>};

}  // namespace vexo::raster::tri

VEXO_TARGET_END
