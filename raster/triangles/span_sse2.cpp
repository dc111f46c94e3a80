// Span kernels four pixels at a time with SSE2, the baseline of every target.
#include <emmintrin.h>

#include "triangles/spans.hpp"

namespace vexo::raster::tri {
namespace {

struct Lanes {
    using V = __m128i;
    static constexpr int kN = 4;

    static V load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
    static void store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
    static void store_aligned(void* p, V v) { _mm_store_si128(static_cast<V*>(p), v); }
    static V set1(std::uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
    static V ramp(std::uint32_t a, std::uint32_t d) {
        return _mm_setr_epi32(static_cast<int>(a), static_cast<int>(a + d), static_cast<int>(a + 2 * d),
                              static_cast<int>(a + 3 * d));
    }
    static V add(V a, V b) { return _mm_add_epi32(a, b); }
    static V greater(V a, V b) { return _mm_cmpgt_epi32(a, b); }
    static V equal(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    static unsigned mask(V m) { return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(m))); }
    static V select(V m, V a, V b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
    static V level_in_row(V s) { return _mm_srli_epi32(s, 16); }
    // Negative shades give 0; the rest, at most 0x7FFF after the shift, fit a signed 16-bit
    // minimum (each lane's upper half is 0 on both sides).
    template <std::uint32_t Max>
    static V level_clamped(V s) {
        const V non_negative = _mm_andnot_si128(_mm_srai_epi32(s, 31), s);
        return _mm_min_epi16(_mm_srli_epi32(non_negative, 16), _mm_set1_epi32(Max));
    }
    static V texel_index(V u, V v) {
        const V row = _mm_slli_epi32(_mm_and_si128(v, _mm_set1_epi32(0x00FF0000)), 8);
        return _mm_srli_epi32(_mm_add_epi32(row, u), 16);
    }

    // A group of four passing pixels in as few stores as their bytes allow; false: pixel by
    // pixel. The bytes are assembled in 32-bit words, which a 32-bit target holds in one
    // register each (64-bit shifts cost it pairs of instructions and spills).
    template <class Shader>
    static bool put_group(const Shader&, unsigned char*, bool, V) {
        return false;
    }
    static bool put_group(const Flat16& sh, unsigned char* px, bool all, V levels) {
        if (!all) return false;
        const std::uint32_t low = sh.row[lane(levels, 0)] | std::uint32_t{sh.row[lane(levels, 1)]} << 16;
        const std::uint32_t high = sh.row[lane(levels, 2)] | std::uint32_t{sh.row[lane(levels, 3)]} << 16;
        store_words(px, low, high);
        return true;
    }
    static bool put_group(const Flat24& sh, unsigned char* px, bool all, V levels) {
        if (!all || !sh.packed) return false;
        const std::uint32_t p0 = sh.packed[lane(levels, 0)], p1 = sh.packed[lane(levels, 1)],
                            p2 = sh.packed[lane(levels, 2)], p3 = sh.packed[lane(levels, 3)];
        const std::uint32_t rest = p2 >> 16 | p3 << 8;
        store_words(px, p0 | p1 << 24, p1 >> 8 | p2 << 16);
        std::memcpy(px + 8, &rest, 4);
        return true;
    }

private:
    // Two words as 8 bytes, low first (x86 is little-endian).
    static void store_words(unsigned char* px, std::uint32_t low, std::uint32_t high) {
        const std::uint64_t both = low | std::uint64_t{high} << 32;
        std::memcpy(px, &both, 8);
    }
    // A level (at most 255) from its lane.
    static unsigned lane(V levels, int k) {
        switch (k) {
            case 0: return static_cast<unsigned>(_mm_extract_epi16(levels, 0));
            case 1: return static_cast<unsigned>(_mm_extract_epi16(levels, 2));
            case 2: return static_cast<unsigned>(_mm_extract_epi16(levels, 4));
            default: return static_cast<unsigned>(_mm_extract_epi16(levels, 6));
        }
    }
};

}  // namespace
}  // namespace vexo::raster::tri

#include "triangles/span_wide.hpp"

namespace vexo::raster::tri {
const SpanKernels kSse2Kernels = kWideKernels;
}  // namespace vexo::raster::tri
