// Textured rows of a batch sixteen pixels at a time with AVX-512, compiled for it here alone
// and run only on CPUs that report it (span_level.cpp).
//
// One call draws the rows of a batch, holding the triangle's per-lane steps throughout: per
// group of a row the depth test is one masked compare, the texel indices and levels are
// worked out in vectors, and then each passing pixel reads its texel and its table entries
// and stores exactly its own bytes (gathering texels and table entries sixteen at a time
// drew large 24-bit triangles 1.2-1.7 times slower on Ice Lake, measured). Rows longer than a
// group go through it too, group by group (measured faster on medium triangles than
// leaving them to the span kernels).
#include <cstdint>

#include "triangles/avx512_file.hpp"

VEXO_TARGET_BEGIN_AVX512

#include "triangles/lanes_avx512.hpp"

namespace vexo::raster::tri {
namespace {

inline V texel_indices(V u, V v) {
    const V row = _mm512_slli_epi32(_mm512_and_si512(v, _mm512_set1_epi32(0x00FF0000)), 8);
    return _mm512_srli_epi32(_mm512_add_epi32(row, u), 16);
}

// A vector as two 32-byte halves: lanes read back one by one from a 64-byte store wait for
// it far longer (measured).
inline void store_halves(std::uint32_t* out, V v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), _mm512_castsi512_si256(v));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + 8), _mm512_extracti64x4_epi64(v, 1));
}

// The passing pixels of a group, one by one from their lanes' texel offsets and levels.
// Unrolled: a whole group's lanes are read with no test between them (measured faster for
// 16-bit pixels, not for 24-bit ones).
template <bool Unrolled, class Put>
[[gnu::always_inline]] inline void each_pixel(int n, __mmask16 pass, V offsets, V levels, Put&& put) {
    alignas(64) std::uint32_t at[kLanes];
    alignas(64) std::uint32_t level[kLanes];
    store_halves(at, offsets);
    store_halves(level, levels);
    if (Unrolled && pass == 0xFFFF) {
#pragma GCC unroll 16
        for (int j = 0; j < kLanes; ++j) put(j, at[j], level[j]);
        return;
    }
    for (int j = 0; j < n; ++j) {
        if ((pass >> j & 1u) != 0) put(j, at[j], level[j]);
    }
}

// `inner`: a group before the row's last, all sixteen lanes live (16-bit groups are read
// unrolled whenever all their lanes pass).
inline void put_group(const Textured16& sh, unsigned char* px, int n, __mmask16 pass, V index, V levels, bool) {
    each_pixel<true>(n, pass, index, levels,
                     [&](int j, std::uint32_t at, std::uint32_t level) { sh.put(px + 2 * j, at, level); });
}

// Each texel is read as the 4-byte word from the byte before it, unless some passing pixel's
// texel is the first of the block, which has no byte before it. An inner group whose lanes
// all pass is read unrolled: large triangles 5-15% faster, where a row's last group gains
// nothing by it (measured). Inlined by force: with both row ranges built, GCC kept it out of
// line, 3-7% slower.
[[gnu::always_inline]] inline void put_group(const Textured24& sh, unsigned char* px, int n, __mmask16 pass, V index,
                                              V levels, bool inner) {
    if (_mm512_mask_cmpeq_epi32_mask(pass, index, _mm512_setzero_si512()) == 0) {
        const V before = _mm512_add_epi32(_mm512_add_epi32(index, index), _mm512_sub_epi32(index, _mm512_set1_epi32(1)));
        const auto put = [&](int j, std::uint32_t at, std::uint32_t level) { sh.put_word(px + 3 * j, at, level); };
        if (inner) return each_pixel<true>(n, pass, before, levels, put);
        return each_pixel<false>(n, pass, before, levels, put);
    }
    each_pixel<false>(n, pass, index, levels,
                      [&](int j, std::uint32_t at, std::uint32_t level) { sh.put(px + 3 * j, at, level); });
}

// The rows taken, by length; the others go to the one-row path. 16-bit rows gain from the
// groups at any length, and so do 24-bit rows on a CPU that runs a 512-bit operation whole.
// Where it runs one as two halves (`Halved`), a 24-bit row of a few pixels goes through its
// pixel loop faster than through one masked group, and a long one (glass above all) through
// the span kernel (measured).
template <class Shader, bool Halved>
constexpr std::int32_t kMinRow = Shader::kBytes == 3 && Halved ? 8 : 1;
template <class Shader, bool Halved>
constexpr std::int32_t kMaxRow = Shader::kBytes == 3 && Halved ? 64 : INT32_MAX;

template <class Shader, bool Halved>
std::uint32_t textured_rows(const Shader& shader, const RowTarget& target, const RowBatch& batch, std::int32_t first,
                            std::uint32_t rows, const std::int32_t* step) {
    // Nothing to prepare for a batch with no row to take: a small triangle's. The lengths are
    // tested a vector at a time, the second only where the batch has rows there.
    static_assert(kRowBatch == 2 * kLanes);
    auto taken_of = [&](int base) -> std::uint32_t {
        const V n = _mm512_loadu_si512(batch.n + base);
        return _mm512_cmpge_epi32_mask(n, _mm512_set1_epi32(kMinRow<Shader, Halved>)) &
               _mm512_cmple_epi32_mask(n, _mm512_set1_epi32(kMaxRow<Shader, Halved>));
    };
    const std::uint32_t taken = taken_of(0) | (rows >> kLanes != 0 ? taken_of(kLanes) << kLanes : 0);
    std::uint32_t mine = rows & taken;
    if (mine == 0) return rows;
    const RowTarget t = target;  // local copies: the stores could alias the caller's records
    const Shader sh = shader;
    const RowFetch fetch(t);
    const FirstLanes<kCompareLanes && Shader::kBytes == 2> first_lanes;
    V ramps[4], group_step[4];
    for (int k = 0; k < 4; ++k) {
        ramps[k] = ramp(0, static_cast<std::uint32_t>(step[k]));
        group_step[k] = _mm512_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(step[k]) * kLanes));
    }
    for (; mine != 0; mine &= mine - 1) {
        const int j = __builtin_ctz(mine);
        const std::ptrdiff_t r = row_of(batch, first, j), x = batch.xs[j];
        unsigned char* px = t.colour + r * t.stride + x * Shader::kBytes;
        unsigned char* cell = t.depth + (r * std::ptrdiff_t{t.width} + x) * 4;
        fetch.ahead(r, px, cell);
        const std::int32_t* start = batch.start[j];
        auto lanes = [&](int k) { return _mm512_add_epi32(_mm512_set1_epi32(start[k]), ramps[k]); };
        V z = lanes(kDepth), s = lanes(kShade), u = lanes(kU), v = lanes(kV);
        // Each group before the last fetches the next one's lines two drawn rows down: large
        // triangles 3-9% faster, where the row's start alone left most of its cells to miss.
        const bool fetch_below = fetch.two_down(r);
        // Whole groups, then one masked group for the rest.
        for (std::int32_t rest = batch.n[j];;) {
            if (fetch_below && rest > kLanes) fetch.below(px + Shader::kBytes * kLanes, cell + 4 * kLanes);
            const int count = rest < kLanes ? rest : kLanes;
            const __mmask16 pass = depth_pass(cell, first_lanes(count), z);
            if (pass != 0) {
                put_group(sh, px, count, pass, texel_indices(u, v), level_clamped<Shader::kMaxLevel>(s), rest > kLanes);
            }
            rest -= kLanes;
            if (rest <= 0) break;
            px += kLanes * Shader::kBytes;
            cell += kLanes * 4;
            z = _mm512_add_epi32(z, group_step[kDepth]);
            s = _mm512_add_epi32(s, group_step[kShade]);
            u = _mm512_add_epi32(u, group_step[kU]);
            v = _mm512_add_epi32(v, group_step[kV]);
        }
    }
    return rows & ~std::uint32_t{taken};
}

}  // namespace

const ShortRowsFn<Textured16> kAvx512ShortTextured16 = textured_rows<Textured16, false>;
const ShortRowsFn<Textured24> kAvx512ShortTextured24 = textured_rows<Textured24, false>;
const ShortRowsFn<Textured24> kAvx512ShortTextured24Halved = textured_rows<Textured24, true>;

}  // namespace vexo::raster::tri

VEXO_TARGET_END
