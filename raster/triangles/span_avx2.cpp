// Span kernels eight pixels at a time with AVX2, compiled for it here alone and run only on
// CPUs that report it (span_level.cpp).
#include <immintrin.h>

#include "triangles/spans.hpp"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace vexo::raster::tri {
namespace {

struct Lanes {
    using V = __m256i;
    static constexpr int kN = 8;

    static V load(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
    static void store(void* p, V v) { _mm256_storeu_si256(static_cast<V*>(p), v); }
    static void store_aligned(void* p, V v) { _mm256_store_si256(static_cast<V*>(p), v); }
    static V set1(std::uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
    static V ramp(std::uint32_t a, std::uint32_t d) {
        return _mm256_add_epi32(set1(a), _mm256_mullo_epi32(set1(d), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    }
    static V add(V a, V b) { return _mm256_add_epi32(a, b); }
    static V greater(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
    static unsigned mask(V m) { return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(m))); }
    static V select(V m, V a, V b) { return _mm256_blendv_epi8(b, a, m); }
    static V level_in_row(V s) { return _mm256_srli_epi32(s, 16); }
    template <std::uint32_t Max>
    static V level_clamped(V s) {
        const V non_negative = _mm256_andnot_si256(_mm256_srai_epi32(s, 31), s);
        return _mm256_min_epu32(_mm256_srli_epi32(non_negative, 16), _mm256_set1_epi32(Max));
    }
    static V texel_index(V u, V v) {
        const V row = _mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x00FF0000)), 8);
        return _mm256_srli_epi32(_mm256_add_epi32(row, u), 16);
    }

    // A group of eight passing pixels gathered from the prepared table and stored as exactly
    // their bytes; false: pixel by pixel. (Gathering texels and shades as well measured
    // slower than pixel by pixel.)
    template <class Shader>
    static bool put_group(const Shader&, unsigned char*, bool, V) {
        return false;
    }
    static bool put_group(const Flat16& sh, unsigned char* px, bool all, V levels) {
        if (!all || !sh.wide_row) return false;
        store_words(px, look_up<32>(sh.wide_row, levels));
        return true;
    }
    static bool put_group(const Flat24& sh, unsigned char* px, bool all, V levels) {
        if (!all || !sh.packed) return false;
        store_triples(px, look_up<256>(sh.packed, levels));
        return true;
    }
private:
    // table[levels] for eight levels below Size. A group's shade changes little, so its
    // levels mostly lie within 8 entries of each other: then one load of those 8 entries
    // and a permute, which beats a gather; otherwise the gather.
    template <int Size>
    static V look_up(const std::uint32_t* table, V levels) {
        const auto first = static_cast<unsigned>(_mm256_cvtsi256_si32(levels));
        const auto last = static_cast<unsigned>(_mm256_extract_epi32(levels, 7));
        const unsigned base = std::min(std::min(first, last), static_cast<unsigned>(Size - 8));
        const V offset = _mm256_sub_epi32(levels, _mm256_set1_epi32(static_cast<int>(base)));
        // Every offset in 0..7 (unsigned: a level below base wraps high).
        if (_mm256_testz_si256(offset, _mm256_set1_epi32(~7)) != 0) {
            return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const V*>(table + base)), offset);
        }
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), levels, 4);
    }

    // Eight 16-bit values (in 32-bit lanes) stored as 16 bytes.
    static void store_words(unsigned char* px, V values) {
        const V words = _mm256_permute4x64_epi64(_mm256_packus_epi32(values, values), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px), _mm256_castsi256_si128(words));
    }
    // The 3 low bytes of eight values stored as exactly 24 bytes: per half, to its first 12
    // bytes, then both halves side by side.
    static void store_triples(unsigned char* px, V values) {
        const V three = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const V bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(values, three),
                                                    _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(px + 16), _mm256_extracti128_si256(bytes, 1));
    }

};

}  // namespace
}  // namespace vexo::raster::tri

#include "triangles/span_wide.hpp"

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace vexo::raster::tri {
const SpanKernels kAvx2Kernels = kWideKernels;
}  // namespace vexo::raster::tri
