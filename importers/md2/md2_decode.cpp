// Model::decode_frame: a frame's file bytes to positions in the chosen axes.
//
// Every path gives the bits of the plain formula, (byte x scale + translate) x 8 in double
// stored as float, negated where the axis order says: per vertex; through per-axis tables
// of the 256 byte values (above 64 vertices, where building them pays); and, where the CPU
// has them, blocks of 4 or 8 vertices in double lanes (md2_lanes.hpp), chosen at run time.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "md2_lanes.hpp"
#include "md2_model.hpp"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VEXO_MD2_SSE2 1
#endif

namespace vexo::md2 {
namespace {

// Up to this many vertices per frame each coordinate is decoded on its own; above it, a
// table of the 256 byte values per axis is cheaper.
constexpr std::size_t kDirectDecodeLimit = 64;

// One axis of a frame: x = (byte x scale + translate) x 8, in double, stored as float.
// Where the product is a NaN it is the sum, whatever translate holds: x86 keeps the first
// operand's NaN, and a compiler may swap the operands of an addition, so every path picks
// the product's NaN explicitly instead of leaving the payload to the instruction order.
struct Axis {
    double scale;
    double translate;
    float operator()(std::uint8_t b) const {
        const double product = static_cast<double>(b) * scale;
        const double sum = product != product ? product : product + translate;
        return static_cast<float>(sum * 8.0);
    }
};

// A 4-byte word read from the file as stored (little-endian) into its value.
std::uint32_t LittleEndian(std::uint32_t word) {
    if constexpr (std::endian::native == std::endian::big) {
        return (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
    }
    return word;
}

// A float with its sign bit flipped when `negate` is set, as -x does (NaNs included).
float Signed(float x, bool negate) { return negate ? -x : x; }

// table[b] = the decoded, possibly negated value of byte b, for all 256 bytes: the same
// operations in the same order as Axis, two doubles at a time where SSE2 is there.
void FillAxisTable(float* table, const Axis& axis, bool negate) {
#ifdef VEXO_MD2_SSE2
    // The byte values as doubles, loaded rather than counted up so that the four lanes
    // of one step do not wait on the step before.
    alignas(16) static const auto kBytes = [] {
        std::array<double, 256> bytes{};
        for (int b = 0; b < 256; ++b) bytes[static_cast<std::size_t>(b)] = b;
        return bytes;
    }();
    const __m128d scale = _mm_set1_pd(axis.scale);
    const __m128d translate = _mm_set1_pd(axis.translate);
    const __m128d eight = _mm_set1_pd(8.0);
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(negate ? static_cast<int>(0x80000000u) : 0));
    const auto decode = [&](std::size_t b) {
        const __m128d product = _mm_mul_pd(_mm_load_pd(&kBytes[b]), scale);
        const __m128d nan = _mm_cmpunord_pd(product, product);
        const __m128d sum = _mm_or_pd(_mm_and_pd(nan, product), _mm_andnot_pd(nan, _mm_add_pd(product, translate)));
        return _mm_cvtpd_ps(_mm_mul_pd(sum, eight));
    };
    for (std::size_t b = 0; b < 256; b += 4)
        _mm_store_ps(table + b, _mm_xor_ps(_mm_movelh_ps(decode(b), decode(b + 2)), sign));
#else
    for (int b = 0; b < 256; ++b) table[b] = Signed(axis(static_cast<std::uint8_t>(b)), negate);
#endif
}

// out[j] = table[j][byte Aj of the vertex] for the vertices from v to end: one 4-byte load
// per vertex, its bytes taken apart in registers.
template <unsigned A0, unsigned A1, unsigned A2>
void LookUp(const float (&table)[3][256], const std::uint8_t* v, const std::uint8_t* end, float* out) {
    for (; v != end; v += kFrameVertexSize, out += 3) {
        std::uint32_t word;
        std::memcpy(&word, v, sizeof word);
        word = LittleEndian(word);
        out[0] = table[0][(word >> (8 * A0)) & 0xFF];
        out[1] = table[1][(word >> (8 * A1)) & 0xFF];
        out[2] = table[2][(word >> (8 * A2)) & 0xFF];
    }
}

#ifdef VEXO_MD2_LANES
// Value k of a block (vertex k / 3, output axis k % 3) for the 3 x 8 values of the widest
// block, as a table: the plan is made for every frame.
struct LaneValue {
    std::uint8_t vertex, axis;
};
constexpr auto kLaneValues = [] {
    std::array<LaneValue, 24> v{};
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = {static_cast<std::uint8_t>(k / 3), static_cast<std::uint8_t>(k % 3)};
    return v;
}();

// The constants of a decode N lanes wide (see LanePlan), for output axis j taking its byte
// at at[j] of each vertex.
template <int N>
void MakeLanePlan(const Axis (&axis)[3], const std::size_t (&at)[3], const AxisOrder& order, LanePlan<N>& plan) {
    const double scale8[3] = {axis[0].scale * 8.0, axis[1].scale * 8.0, axis[2].scale * 8.0};
    const double translate8[3] = {axis[0].translate * 8.0, axis[1].translate * 8.0, axis[2].translate * 8.0};
    for (int g = 0; g < 3; ++g) {
        const std::size_t offset = LaneGroupOffset(N, g);
        for (int i = 0; i < 16; ++i) plan.pick[g][i] = -1;  // lanes past N: zero bytes
        for (int i = 0; i < N; ++i) {
            const LaneValue value = kLaneValues[static_cast<std::size_t>(N * g + i)];
            plan.pick[g][i] = static_cast<std::int8_t>(kFrameVertexSize * value.vertex + at[value.axis] - offset);
            plan.scale8[g][i] = scale8[value.axis];
            plan.translate8[g][i] = translate8[value.axis];
            plan.sign[g][i] = order.negate[value.axis] ? 0x80000000u : 0u;
        }
    }
}

bool HasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f") != 0;
    return has;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}
#endif

}  // namespace

void Model::decode_frame(std::size_t f, float* out, const AxisOrder& order, DecodeLimit limit) const {
    const Frame& fr = frames[f];
    // Output axis j: the file axis it takes, its decoding, and where its byte sits.
    Axis axis[3];
    std::size_t at[3];
    for (std::size_t j = 0; j < 3; ++j) {
        const auto k = static_cast<std::size_t>(order.source[j]);
        axis[j] = {fr.scale[k], fr.translate[k]};
        at[j] = k;
    }
    const std::uint8_t* v = fr.vertices.data();
    const std::uint8_t* const end = v + fr.vertices.size();
    bool grouped = false;
#ifdef VEXO_MD2_LANES
    if (limit != DecodeLimit::portable && HasAvx2()) {
        // Blocks of eight or of four vertices here, the last few one by one below: after
        // blocks of eight, the few left are not worth another set of constants.
        const std::size_t vertices = fr.vertices.size() / kFrameVertexSize;
        std::size_t done = 0;
        if (limit == DecodeLimit::any && HasAvx512()) {
            LanePlan<8> plan;
            MakeLanePlan(axis, at, order, plan);
            done = DecodeLanesAvx512(plan, v, vertices, out);
        } else {
            LanePlan<4> plan;
            MakeLanePlan(axis, at, order, plan);
            done = DecodeLanesAvx2(plan, v, vertices, out);
        }
        v += done * kFrameVertexSize;
        out += done * 3;
        grouped = true;
    }
#else
    (void)limit;
#endif
    if (!grouped && vertex_count > kDirectDecodeLimit) {
        // Cheaper to decode every byte value once per axis and look the vertices up.
        alignas(16) float table[3][256];
        for (std::size_t j = 0; j < 3; ++j) FillAxisTable(table[j], axis[j], order.negate[j]);
        // The two orders in use get their byte positions as constants.
        if (at[0] == 0 && at[1] == 2 && at[2] == 1) {
            LookUp<0, 2, 1>(table, v, end, out);
        } else if (at[0] == 0 && at[1] == 1 && at[2] == 2) {
            LookUp<0, 1, 2>(table, v, end, out);
        } else {
            for (; v != end; v += kFrameVertexSize, out += 3) {
                out[0] = table[0][v[at[0]]];
                out[1] = table[1][v[at[1]]];
                out[2] = table[2][v[at[2]]];
            }
        }
        return;
    }
    for (; v != end; v += kFrameVertexSize, out += 3) {
        out[0] = Signed(axis[0](v[at[0]]), order.negate[0]);
        out[1] = Signed(axis[1](v[at[1]]), order.negate[1]);
        out[2] = Signed(axis[2](v[at[2]]), order.negate[2]);
    }
}

std::vector<float> Model::decode_frame(std::size_t f, DecodeLimit limit) const {
    std::vector<float> out(vertex_count * 3);
    decode_frame(f, out.data(), kFileAxes, limit);
    return out;
}

}  // namespace vexo::md2
