// MD2 frame decoding N vertices at a time in N double lanes: one body over the lane width,
// compiled once per instruction set in a file of its own (md2_lanes_avx2.cpp with -mavx2,
// N = 4; md2_lanes_avx512.cpp with -mavx512f, N = 8), so the portable code never holds an
// instruction the CPU may lack. md2_decode.cpp builds the plan and picks the width at run
// time.
//
// A block of N vertices (4N file bytes) gives 3N values, value k being vertex k / 3, output
// axis k % 3; group g of the block holds values N x g to N x g + N - 1, one per lane. Lane
// i of group g decodes b x (8 x scale) + 8 x translate in double and stores it as float
// with the sign bit flipped where the axis is negated: the bits of (b x scale + translate)
// x 8, since b x scale is exact in double and scaling by 8 is exact and commutes with the
// one rounding of the sum (no double from float inputs comes near overflow or underflow);
// NaNs and infinities come out of the same operations on the same operands, a NaN product
// taken as the sum as in the per-vertex path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexo::md2 {

// Group g of a block N vertices wide reads the 16 file bytes from this offset of the
// block: they start at the group's first vertex, or end with the block.
constexpr std::size_t LaneGroupOffset(int n, int g) {
    const std::size_t first = 4 * static_cast<std::size_t>(n * g / 3);
    const std::size_t last = 4 * static_cast<std::size_t>(n) - 16;
    return first < last ? first : last;
}

template <int N>
struct LanePlan {
    alignas(64) double scale8[3][N];
    alignas(64) double translate8[3][N];
    alignas(64) std::uint32_t sign[3][N];
    // The byte shuffle that takes group g's N values, in lane order, from its 16 bytes.
    alignas(16) std::int8_t pick[3][16];
};

// Decode the vertices from v in blocks of N while a whole block remains; return how many
// they did (the caller decodes the rest). Only call where the CPU has the instructions.
std::size_t DecodeLanesAvx2(const LanePlan<4>& plan, const std::uint8_t* v, std::size_t vertices, float* out);
std::size_t DecodeLanesAvx512(const LanePlan<8>& plan, const std::uint8_t* v, std::size_t vertices, float* out);

#if defined(__AVX2__)
}  // namespace vexo::md2

#include <immintrin.h>

namespace vexo::md2 {
namespace {

// The lane operations of one width: its double and float vectors, N bytes widened to N
// doubles, the decoding, and the store of N floats.
struct Avx2Lanes {
    static constexpr int N = 4;
    using Doubles = __m256d;
    using Floats = __m128;
    static Doubles Load(const double* p) { return _mm256_load_pd(p); }
    static Floats LoadSign(const std::uint32_t* p) {
        return _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static Doubles Widen(__m128i bytes) { return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(bytes)); }
    static Floats Decode(Doubles b, Doubles scale8, Doubles translate8, Floats sign) {
        const Doubles product = _mm256_mul_pd(b, scale8);
        const Doubles sum = _mm256_blendv_pd(_mm256_add_pd(product, translate8), product,
                                             _mm256_cmp_pd(product, product, _CMP_UNORD_Q));
        return _mm_xor_ps(_mm256_cvtpd_ps(sum), sign);
    }
    static void Store(float* out, Floats f) { _mm_storeu_ps(out, f); }
};

#if defined(__AVX512F__)
struct Avx512Lanes {
    static constexpr int N = 8;
    using Doubles = __m512d;
    using Floats = __m256;
    static Doubles Load(const double* p) { return _mm512_load_pd(p); }
    static Floats LoadSign(const std::uint32_t* p) {
        return _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(p)));
    }
    static Doubles Widen(__m128i bytes) { return _mm512_cvtepi32_pd(_mm256_cvtepu8_epi32(bytes)); }
    static Floats Decode(Doubles b, Doubles scale8, Doubles translate8, Floats sign) {
        const Doubles product = _mm512_mul_pd(b, scale8);
        const Doubles sum = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(product, product, _CMP_UNORD_Q),
                                                 _mm512_add_pd(product, translate8), product);
        return _mm256_xor_ps(_mm512_cvtpd_ps(sum), sign);
    }
    static void Store(float* out, Floats f) { _mm256_storeu_ps(out, f); }
};
#endif

template <class Lanes>
std::size_t DecodeLanes(const LanePlan<Lanes::N>& plan, const std::uint8_t* v, std::size_t vertices, float* out) {
    constexpr int N = Lanes::N;
    typename Lanes::Doubles scale[3], translate[3];
    typename Lanes::Floats sign[3];
    __m128i pick[3];
    for (int g = 0; g < 3; ++g) {
        scale[g] = Lanes::Load(plan.scale8[g]);
        translate[g] = Lanes::Load(plan.translate8[g]);
        sign[g] = Lanes::LoadSign(plan.sign[g]);
        pick[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(plan.pick[g]));
    }
    std::size_t done = 0;
    for (; done + N <= vertices; done += N, v += 4 * N, out += 3 * N) {
        // Unrolled, so the constants stay in registers and the offsets are constants.
#pragma GCC unroll 3
        for (int g = 0; g < 3; ++g) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + LaneGroupOffset(N, g)));
            Lanes::Store(out + N * g, Lanes::Decode(Lanes::Widen(_mm_shuffle_epi8(bytes, pick[g])), scale[g],
                                                    translate[g], sign[g]));
        }
    }
    return done;
}

}  // namespace
#endif

}  // namespace vexo::md2
