// The one triangle rasteriser behind every triangle function and the hit test.
//
// walk() orders the vertices in the caller's arrays, rejects, sets up the gradients and
// walks the rows; each visible row's span goes to a Sink chosen at compile time:
//   kAttrs          interpolated values: 0 depth, 1 shade, 2 u, 3 v (the probe uses depth only)
//   first_row/end_row  rows the sink cares about (the probe: just its own)
//   take_row()      called once per row that reaches into the viewport (the glass rule)
//   row_kernel(n, shift)  optional: the level's kernel that works n rows out many at a time
//                   (every other one for shift 1), or null;
//                   a sink with one also has take_rows() (take_row() for a batch's rows at
//                   once) and short_spans() (draws the batch's rows it can in one call)
//   span()          the per-pixel work; returns true to end the walk
//   begin()         optional: told the three corners and their shades before anything else is
//                   done (to fetch what the first rows touch, and for per-triangle choices)
// Symbols: vertex k = (xk, yk) with attributes ak[], top to bottom after ordering; Ht = y2 - y0;
// mL = long-edge slope 0->2; dadx = per-pixel gradient (float); step = its 16.16 form.
// Every row is evaluated afresh from its edge's upper vertex, never accumulated, so the
// hit test (which walks one row) gets the drawing's values bit for bit.
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "colour/fixed16.hpp"
#include "triangles/fixed16x4.hpp"
#include "triangles/spans.hpp"
#include "vexo/api.h"

namespace vexo::raster::tri {

// A float from an integer difference, exact however far apart the two are: the difference
// is exact in double and rounded to float once, as a 64-bit integer difference would be.
// (Through double, because a 32-bit target converts 64-bit integers slowly.)
inline float diff(std::int32_t hi, std::int32_t lo) {
    return static_cast<float>(static_cast<double>(hi) - static_cast<double>(lo));
}

// Lane K of v.
template <int K>
inline float lane(__m128 v) {
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(K, K, K, K)));
}

// The corners' differences as diff() gives them: across = x2 - x0, x1 - x0, x2 - x1, y1 - y0
// and down = y2 - y0, y1 - y0, y2 - y1, y2 - y0. Where every coordinate lies within 2^30 of
// zero, the 32-bit differences are exact and one conversion rounds each once, as diff() does:
// a few vector operations in place of a dozen conversions through double (the 32-bit build's
// small triangles 2-6 % faster, its hit test 9 %). The vectors are built from the values,
// not loaded: a wide load of the ordered corners' narrow stores would wait for them to land.
struct CornerDifferences {
    __m128 across, down;
};
inline CornerDifferences corner_differences(const tagPOINT (&p)[3]) {
    const __m128i p01 = _mm_setr_epi32(p[0].x, p[0].y, p[1].x, p[1].y);
    const __m128i p2 = _mm_setr_epi32(p[2].x, p[2].y, 0, 0);
    const __m128i bias = _mm_set1_epi32(1 << 30);
    // c + 2^30 keeps its sign bit clear exactly when -2^30 <= c < 2^30 (p2's zero lanes too).
    const int outside = _mm_movemask_ps(
        _mm_castsi128_ps(_mm_or_si128(_mm_add_epi32(p01, bias), _mm_add_epi32(p2, bias))));
    if (outside != 0) [[unlikely]] {
        return {_mm_setr_ps(diff(p[2].x, p[0].x), diff(p[1].x, p[0].x), diff(p[2].x, p[1].x), diff(p[1].y, p[0].y)),
                _mm_setr_ps(diff(p[2].y, p[0].y), diff(p[1].y, p[0].y), diff(p[2].y, p[1].y), diff(p[2].y, p[0].y))};
    }
    const __m128i m = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(p2), _mm_castsi128_ps(p01), _MM_SHUFFLE(3, 2, 1, 0)));  // x2 y2 x1 y1
    const __m128i across_hi = _mm_shuffle_epi32(m, _MM_SHUFFLE(3, 0, 2, 0));    // x2 x1 x2 y1
    const __m128i across_lo = _mm_shuffle_epi32(p01, _MM_SHUFFLE(1, 2, 0, 0));  // x0 x0 x1 y0
    const __m128i down_hi = _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 1, 3, 1));      // y2 y1 y2 y2
    const __m128i down_lo = _mm_shuffle_epi32(p01, _MM_SHUFFLE(1, 3, 1, 1));    // y0 y0 y1 y0
    return {_mm_cvtepi32_ps(_mm_sub_epi32(across_hi, across_lo)), _mm_cvtepi32_ps(_mm_sub_epi32(down_hi, down_lo))};
}

// One edge, evaluated at row distance d from its upper vertex; the attributes ride in the
// four lanes of one vector, each lane computed exactly as its scalar form would be.
struct Edge {
    float x0, slope;
    __m128 a0, step;

    float x_at(float d) const { return x0 + d * slope; }
    __m128 attrs_at(float d) const { return _mm_add_ps(a0, _mm_mul_ps(_mm_set1_ps(d), step)); }
};

// The ordered corners and their attributes (depth, shade, u, v in lanes; unused lanes zero).
struct Ordered {
    tagPOINT p[3];
    __m128 a[3];
};

// What order() reads of one triangle before choosing its order.
struct Corners {
    tagPOINT p[3];
    float z[3], s[3], u[3], v[3];
    bool shared;  // one array passed as both depths and shades
};

// Writes the caller's arrays in the order A, B, C and returns that order. Each order is its
// own copy, so every value goes from register to register: indices chosen at run time sent
// them through the stack, which lengthened the path to the first division (measured).
template <int A, int B, int C>
[[gnu::always_inline]] inline Ordered ordered_as(const Corners& c, tagPOINT* pts, float* depths, float* shades) {
    constexpr int from[3] = {A, B, C};
    Ordered out;
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        const int f = from[k];
        out.p[k] = c.p[f];
        pts[k] = c.p[f];
        // A shared array is swapped twice by every swap, so it stays as it was and vertex k
        // reads its entry k for both.
        if (c.shared) {
            out.a[k] = _mm_setr_ps(c.z[k], c.z[k], c.u[f], c.v[f]);
            continue;
        }
        out.a[k] = _mm_setr_ps(c.z[f], c.s[f], c.u[f], c.v[f]);
        depths[k] = c.z[f];
        if (shades) shades[k] = c.s[f];
    }
    return out;
}

// The caller's arrays are ordered in place: lowest vertex last, then top before middle,
// a flat top left before right. shades may be null (hit test), tex too (it is only read:
// the ordered copy goes to the result). Each array is written once, and the result is taken
// from what was read rather than read back (a wide load of narrow stores just made waits
// for them to land).
[[gnu::always_inline]] inline Ordered order(tagPOINT* pts, float* depths, float* shades, const tagPOINT* tex) {
    Corners c{{pts[0], pts[1], pts[2]}, {depths[0], depths[1], depths[2]}, {}, {}, {}, shades == depths};
    if (shades) c.s[0] = shades[0], c.s[1] = shades[1], c.s[2] = shades[2];
    if (tex) {
        for (int k = 0; k < 3; ++k) {
            c.u[k] = static_cast<float>(tex[k].x);
            c.v[k] = static_cast<float>(tex[k].y);
        }
    }
    const tagPOINT* p = c.p;
    // Top before middle: the upper of two (the left one of a flat pair) first.
    auto before = [](const tagPOINT& a, const tagPOINT& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); };
    if (p[0].y <= p[1].y && p[1].y >= p[2].y) {  // 1 lowest: 0, 2, 1
        return before(p[2], p[0]) ? ordered_as<2, 0, 1>(c, pts, depths, shades)
                                  : ordered_as<0, 2, 1>(c, pts, depths, shades);
    }
    if (p[0].y > p[1].y && p[0].y >= p[2].y) {  // 0 lowest: 2, 1, 0
        return before(p[1], p[2]) ? ordered_as<1, 2, 0>(c, pts, depths, shades)
                                  : ordered_as<2, 1, 0>(c, pts, depths, shades);
    }
    return before(p[1], p[0]) ? ordered_as<1, 0, 2>(c, pts, depths, shades)
                              : ordered_as<0, 1, 2>(c, pts, depths, shades);
}

template <class Sink>
concept HasRowKernel = requires(const Sink& sink, std::int32_t rows) { sink.row_kernel(rows, 0); };

// Rows begin..end-1 a batch at a time through the level's row kernel, which gives each row
// the values the one-row form below does; then the sink draws the batch's taken rows, first
// those its short-row kernel takes, then the rest span by span (rows are disjoint, so the
// order changes no byte). A row kernel of every other row (`shift` 1) is for a sink that
// takes every other row where all of them reach into the viewport: it takes every one.
// Inlined by force: GCC kept glass sinks' copies out of line once they had the choice of
// kernels, making 24-bit glass in the 32-bit build up to 5% slower (measured).
template <class Sink>
[[gnu::always_inline]] inline void many_rows(RowFn rows, float last_column, float width, const tagPOINT (&p)[3],
                                             const __m128 (&attrs)[3], float h_upper, float h_lower, const Edge& lng,
                                             const float (&q)[4], __m128 dadx, std::int32_t begin, std::int32_t end,
                                             int shift, const std::int32_t (&step)[4], Sink& sink) {
    // Every field is written below, not zeroed first: a string store costs an Intel CPU
    // some 30 cycles to start (measured on Ice Lake).
    RowSetup setup;
    auto edge_of = [](RowEdge& out, float x0, float slope, __m128 a0, __m128 a_step) {
        out.x0 = x0;
        out.slope = slope;
        _mm_storeu_ps(out.a0, a0);
        _mm_storeu_ps(out.step, a_step);
    };
    const __m128 zero = _mm_setzero_ps();
    edge_of(setup.long_edge, lng.x0, lng.slope, lng.a0, lng.step);
    // A part without rows gets a zero edge: its division would be by zero.
    if (p[1].y > p[0].y) {
        edge_of(setup.upper, static_cast<float>(p[0].x), q[1], attrs[0],
                _mm_div_ps(_mm_sub_ps(attrs[1], attrs[0]), _mm_set1_ps(h_upper)));
    } else {
        edge_of(setup.upper, 0.0f, 0.0f, zero, zero);
    }
    if (p[2].y > p[1].y) {
        edge_of(setup.lower, static_cast<float>(p[1].x), q[2], attrs[1],
                _mm_div_ps(_mm_sub_ps(attrs[2], attrs[1]), _mm_set1_ps(h_lower)));
    } else {
        edge_of(setup.lower, 0.0f, 0.0f, zero, zero);
    }
    _mm_storeu_ps(setup.dadx, dadx);
    setup.last_column = last_column;
    setup.width = width;
    setup.top = p[0].y;
    setup.middle = p[1].y;
    setup.upper_short_left = q[1] <= q[0];
    RowBatch batch;
    for (std::int32_t i = begin; i < end;) {
        const std::int32_t count = std::min<std::int32_t>(kRowBatch, ((end - i - 1) >> shift) + 1);
        rows(setup, i, count, batch);
        assert(shift == 0 || batch.visible == ~std::uint32_t{0} >> (32 - count));
        const std::uint32_t mine = shift != 0 ? batch.visible : sink.take_rows(batch.visible);
        const std::uint32_t taken = sink.short_spans(batch, i, mine, step);
        for (std::uint32_t bits = taken; bits != 0; bits &= bits - 1) {
            const int j = __builtin_ctz(bits);
            const auto row = static_cast<std::int32_t>(row_of(batch, i, j));
            if (sink.span(row, batch.xs[j], batch.n[j], batch.start[j], step)) return;
        }
        i += count << shift;
    }
}

// Sets up the gradients and walks the rows of the ordered triangle (corners p, attributes as
// order() gives them). Everything the rows need is a local, so the sink's byte stores (which
// may alias anything) force no reloads.
// Divisions go four lanes at a time: a lane of a vector division is the scalar quotient.
template <class Sink>
void run_walk(const tagRECT& viewport, const tagPOINT (&p)[3], const __m128 (&attrs)[3], Sink& sink) {
    const tagPOINT& v0 = p[0];
    const tagPOINT& v1 = p[1];
    const tagPOINT& v2 = p[2];
    const std::int32_t height = viewport.bottom;
    if (v2.y == v0.y || v2.y < 0 || v0.y > height) return;
    const std::int64_t lo64 = std::max<std::int64_t>(0, sink.first_row());
    const std::int64_t hi64 = std::min<std::int64_t>(height, sink.end_row());
    if (lo64 >= hi64) return;
    const auto lo = static_cast<std::int32_t>(lo64), hi = static_cast<std::int32_t>(hi64);  // in 0..H
    // Rows the triangle has among those: none (the hit test's point on a row it misses), and
    // there is nothing to set up.
    const std::int32_t first = std::max<std::int32_t>(v0.y, lo), last = std::min<std::int32_t>(v2.y, hi);
    if (first >= last) return;
    // Every row reaches into the viewport when the corners lie a column or more inside its
    // sides: a row's ends stray from the corners' columns by well under a pixel (a few
    // roundings of values below 2^20).
    const bool inside = viewport.right <= (1 << 20) && std::min({v0.x, v1.x, v2.x}) >= 1 &&
                        std::max({v0.x, v1.x, v2.x}) <= viewport.right - 2;

    // The three edges' slopes and the middle row's fraction t of the long edge, in one go.
    const CornerDifferences corner = corner_differences(p);
    const float h_long = lane<0>(corner.down), h_upper = lane<1>(corner.down), h_lower = lane<2>(corner.down);
    const float dx_long = lane<0>(corner.across);
    alignas(16) float q[4];
    _mm_store_ps(q, _mm_div_ps(corner.across, corner.down));
    const float t = q[3];

    // Gradients from the long edge at the middle row; they hold for the whole triangle.
    // A zero width makes them infinite and the 16.16 conversion saturates them.
    const __m128 a0 = attrs[0], a1 = attrs[1], a2 = attrs[2];
    const __m128 da_long = _mm_sub_ps(a2, a0);
    const float xl = static_cast<float>(v0.x) + t * dx_long;
    const float w = xl - static_cast<float>(v1.x);
    const __m128 al = _mm_add_ps(a0, _mm_mul_ps(_mm_set1_ps(t), da_long));
    const __m128 dadx = _mm_div_ps(_mm_sub_ps(al, a1), _mm_set1_ps(w));
    alignas(16) std::int32_t step[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(step), to_fixed16x4(dadx));

    const float last_column = static_cast<float>(static_cast<double>(viewport.right) - 1.0);
    const auto width_f = static_cast<float>(viewport.right);
    // Only a viewport that float rounds up to 2^31 columns can need 64-bit truncation.
    const bool huge = !(width_f < 2147483648.0f);
    // Skip tests, clipping and the 16.16 start values of one row (already inside 0..H-1).
    // Inlined by force: GCC's own choice kept it out of line for some sinks, a call per row
    // (small 16-bit glass triangles up to 9% slower, measured).
    auto row = [&](std::int32_t i, float x_left, float x_right, __m128 a) __attribute__((always_inline)) {
        if (x_left > last_column || x_right <= 0.0f) return false;
        if (!sink.take_row()) return false;
        if (x_left < 0.0f) {
            a = _mm_sub_ps(a, _mm_mul_ps(dadx, _mm_set1_ps(x_left)));
            x_left = 0.0f;
        }
        x_right = x_right < width_f ? x_right : width_f;  // one minss; x is never NaN
        alignas(16) std::int32_t start[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(start), to_fixed16x4(a));
        // 0 <= x_left <= x_right <= W: 32-bit truncation suffices but for a viewport 2^31 wide,
        // whose buffers only a 64-bit target can hold.
        std::ptrdiff_t xs, n;
        if (!huge || x_right < 2147483648.0f) {
            xs = static_cast<std::int32_t>(x_left);
            n = static_cast<std::int32_t>(x_right) - xs;
        } else {
            xs = static_cast<std::ptrdiff_t>(static_cast<std::int64_t>(x_left));
            n = static_cast<std::ptrdiff_t>(static_cast<std::int64_t>(x_right)) - xs;
        }
        return sink.span(i, xs, n, start, step);
    };

    // Row distances: diff() in general; where every distance fits 32 bits (all but
    // triangles reaching 2^31 rows above the viewport), one int-to-float conversion, which
    // rounds the same exact difference once just as diff() does.
    const bool narrow = std::int64_t{hi} - v0.y <= INT32_MAX;
    auto distance = [narrow](std::int32_t i, std::int32_t top) {
        return narrow ? static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(i) -
                                                                     static_cast<std::uint32_t>(top)))
                      : diff(i, top);
    };

    const Edge lng{static_cast<float>(v0.x), q[0], a0, _mm_div_ps(da_long, _mm_set1_ps(h_long))};
    if constexpr (HasRowKernel<Sink>) {
        // Where every row reaches into the viewport, a glass sink takes those of even distance
        // from the first: only those are worked out, half the row kernel's work.
        const int shift = Sink::kTakesEveryOther && inside ? 1 : 0;
        if (const RowFn rows = sink.row_kernel(last - first, shift); rows && narrow && !huge) {
            many_rows(rows, last_column, width_f, p, attrs, h_upper, h_lower, lng, q, dadx, first, last, shift,
                      step, sink);
            return;
        }
    }
    // Upper part: both edges start at vertex 0; left/right is chosen once.
    if (v1.y > v0.y) {
        const Edge sht{static_cast<float>(v0.x), q[1], a0, _mm_div_ps(_mm_sub_ps(a1, a0), _mm_set1_ps(h_upper))};
        const Edge& left = sht.slope <= lng.slope ? sht : lng;
        const Edge& right = sht.slope <= lng.slope ? lng : sht;
        for (std::int32_t i = std::max<std::int32_t>(v0.y, lo), end = std::min<std::int32_t>(v1.y, hi); i < end; ++i) {
            const float d = distance(i, v0.y);
            if (row(i, left.x_at(d), right.x_at(d), left.attrs_at(d))) return;
        }
    }
    // Lower part: the short edge starts at vertex 1; left/right is chosen per row.
    if (v2.y > v1.y) {
        const Edge sht{static_cast<float>(v1.x), q[2], a1, _mm_div_ps(_mm_sub_ps(a2, a1), _mm_set1_ps(h_lower))};
        for (std::int32_t i = std::max<std::int32_t>(v1.y, lo), end = std::min<std::int32_t>(v2.y, hi); i < end; ++i) {
            const float dl = distance(i, v0.y);
            const float ds = distance(i, v1.y);
            const float xlong = lng.x_at(dl);
            const float xshort = sht.x_at(ds);
            const bool stop = xlong < xshort ? row(i, xlong, xshort, lng.attrs_at(dl))
                                             : row(i, xshort, xlong, sht.attrs_at(ds));
            if (stop) return;
        }
    }
}

template <class Sink>
concept Begins = requires(Sink& sink, const tagPOINT* pts, const float* shades) { sink.begin(pts, shades); };

// Orders the caller's arrays, then walks. tex (null unless the sink is textured) is only
// read: the caller's texture coordinates are never reordered.
template <class Sink>
void walk(const tagRECT& viewport, tagPOINT* pts, float* depths, float* shades, const tagPOINT* tex, Sink& sink) {
    constexpr int N = Sink::kAttrs;
    if constexpr (Begins<Sink>) sink.begin(pts, N > kShade ? shades : nullptr);
    const Ordered o = order(pts, depths, N > kShade ? shades : nullptr, N > kU ? tex : nullptr);
    run_walk(viewport, o.p, o.a, sink);
}

// ---- Row rules.

// kNextDrawn: rows from one drawn row to the next, for fetching ahead.
// kTakesEveryOther: of rows that all reach into the viewport, takes the first and every
// other one after it (rather than every one).
// take_all(rows): of the rows in bit mask `rows`, low bit first, the ones take() would take.
struct AllRows {
    static constexpr std::ptrdiff_t kNextDrawn = 1;
    static constexpr bool kTakesEveryOther = false;
    static bool take() { return true; }
    static std::uint32_t take_all(std::uint32_t rows) { return rows; }
};

// Glass: the 1st, 3rd, 5th... row that reaches into the viewport, counted per call.
struct GlassRows {
    static constexpr std::ptrdiff_t kNextDrawn = 2;
    static constexpr bool kTakesEveryOther = true;
    std::uint32_t visible = 0;
    bool take() { return (++visible & 1u) != 0; }
    std::uint32_t take_all(std::uint32_t rows) {
        // Bit j of `odd`: rows has an odd number of bits in 0..j.
        std::uint32_t odd = rows;
        for (int shift = 1; shift < 32; shift *= 2) odd ^= odd << shift;
        const std::uint32_t taken = rows & ((visible & 1u) != 0 ? ~odd : odd);
        visible += odd >> 31;  // only the count's parity matters
        return taken;
    }
};

// ---- Sinks.

// For fetching ahead: addresses formed in unsigned integers, so a point outside the buffers
// needs no clamping (no pointer leaves them, and a prefetch never faults: it fetches nothing
// useful).
inline std::uintptr_t cell_address(const unsigned char* depth, std::uintptr_t width, tagPOINT p) {
    const auto y = static_cast<std::uintptr_t>(static_cast<std::intptr_t>(p.y));
    const auto x = static_cast<std::uintptr_t>(static_cast<std::intptr_t>(p.x));
    return reinterpret_cast<std::uintptr_t>(depth) + (y * width + x) * 4;
}
[[gnu::always_inline]] inline void fetch_line(std::uintptr_t address) {
    _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0);
}

// Where the last flat triangle of a fetched box's height began. A model's faces mostly come
// beside one another: such a triangle starting near the last one finds its rows in the cache,
// and fetching them again costs more than it saves. Only a hint, never a result: relaxed
// atomics keep a torn or stale read harmless, and they cost plain moves.
class LastCorner {
public:
    // Whether `p` lies within kNear pixels of the last corner in the same depth buffer, and
    // remembers it.
    [[gnu::always_inline]] bool beside(const unsigned char* depth, tagPOINT p) {
        constexpr auto relaxed = std::memory_order_relaxed;
        const auto x = static_cast<std::uint32_t>(p.x), y = static_cast<std::uint32_t>(p.y);
        // Differences in wrapping arithmetic: in [-kNear, kNear] when the sum is at most 2 kNear.
        const bool beside_last = depth_.load(relaxed) == depth && x - x_.load(relaxed) + kNear <= 2 * kNear &&
                                 y - y_.load(relaxed) + kNear <= 2 * kNear;
        depth_.store(depth, relaxed);
        x_.store(x, relaxed);
        y_.store(y, relaxed);
        return beside_last;
    }

private:
    static constexpr std::uint32_t kNear = 32;
    std::atomic<const unsigned char*> depth_{nullptr};
    std::atomic<std::uint32_t> x_{0}, y_{0};
};
inline LastCorner g_last_corner;

template <class Shader, class Rows>
class DrawSink {
public:
    static constexpr int kAttrs = Shader::kAttrs;
    static constexpr bool kTakesEveryOther = Rows::kTakesEveryOther;

    // A constructor rather than an aggregate: the prepared tables (up to 1 KiB) stay unfilled
    // until a long span needs them, instead of being zeroed for every triangle.
    DrawSink(char* colour_buffer, std::ptrdiff_t stride, unsigned char* depth, std::int32_t width,
             std::int32_t height, const Shader& shader)
        : colour_buffer_(reinterpret_cast<unsigned char*>(colour_buffer)), depth_(depth), stride_(stride),
          width_(width), height_(height), shader_(shader), kernels_(g_span_kernels) {}

    static std::int64_t first_row() { return 0; }
    static std::int64_t end_row() { return INT64_MAX; }
    bool take_row() { return rows_.take(); }
    std::uint32_t take_rows(std::uint32_t rows) { return rows_.take_all(rows); }
    // Draws the spans of `rows` that the level's short-row kernel takes; returns the others.
    std::uint32_t short_spans(const RowBatch& batch, std::int32_t first, std::uint32_t rows,
                              const std::int32_t* step) {
        const ShortRowsFn<Shader> fn = short_rows_of<Shader>(*kernels_);
        if (!fn || rows == 0) return rows;
        return fn(shader_, target(), batch, first, rows, step);
    }
    // A batch repays itself from about four drawn rows on; glass draws every other row, and
    // its rows not drawn cost the one-row form almost nothing.
    RowFn row_kernel(std::int32_t rows, int shift) const {
        if (rows < 4 * Rows::kNextDrawn || !kernels_->rows) return nullptr;
        return kernels_->rows[row_kernel_index(kAttrs > kU, shift)];
    }

    // Before the setup: fetches what the first rows touch, and lets the shader make its
    // per-triangle choices from the corners' shades.
    [[gnu::always_inline]] void begin(const tagPOINT* pts, const float* shades) {
        fetch_ahead(pts);
        if constexpr (requires { shader_.expect(shades); }) {
            if (shades) shader_.expect(shades);  // null reads as zero shades, as order() takes it
        }
    }

    bool span(std::int32_t row, std::ptrdiff_t xs, std::ptrdiff_t n, const std::int32_t* start,
              const std::int32_t* step) {
        if (n <= 0) return false;
        // Inside the buffers: row < H and xs + n <= W, so pointer-sized arithmetic suffices.
        const std::ptrdiff_t r = row, x = xs, count = n;
        unsigned char* const px = colour_buffer_ + r * stride_ + x * Shader::kBytes;
        unsigned char* const cell = depth_ + (r * std::ptrdiff_t{width_} + x) * 4;
        // Fetching the next drawn rows' cells now hides most of a small triangle's cache misses
        // (a flat one whose box is fetched has them all).
        if constexpr (kAttrs > kU) {
            RowFetch(target()).ahead(r, px, cell);
        } else if (!box_fetched_) {
            FlatRowFetch(target()).ahead(r, px, cell);
        }
        const bool in_row = levels_in_row<Shader>(static_cast<std::uint32_t>(start[kShade]),
                                                  static_cast<std::uint32_t>(step[kShade]), n);
        auto make_span = [&] {
            Span sp{px, cell, count, {}, {}};
            for (int k = 0; k < kAttrs; ++k) {
                sp.a[k] = static_cast<std::uint32_t>(start[k]);
                sp.d[k] = static_cast<std::uint32_t>(step[k]);
            }
            return sp;
        };
        // A short span never has its address taken, so its pieces stay in registers.
        if (count >= kernels_->min_span) {
            if (const SpanFn<Shader> fn = vector_span<Shader>(*kernels_, count)) {
                if (!prepared_ && n >= Shader::kPrepareSpan) {
                    shader_.prepare(tables_);
                    prepared_ = true;
                }
                Span sp = make_span();
                if (kFetchRows < height_ - r) {
                    sp.px_ahead = kFetchRows * stride_;
                    sp.cell_ahead = kFetchRows * std::ptrdiff_t{width_} * 4;
                }
                fn(shader_, sp, in_row);
                return false;
            }
        }
        const Span sp = make_span();
        if (in_row) {
            span_scalar<Shader, true>(shader_, sp);
        } else {
            span_scalar<Shader, false>(shader_, sp);
        }
        return false;
    }

private:
    // What the first spans touch, fetched while the setup runs: this hides most of a small
    // triangle's misses. A triangle of at most kFewRows drawn rows, or where the CPU gains by
    // it one of at most kFetchBox rows, has every drawn row of its box fetched at both ends;
    // otherwise the rows at its three corners are fetched, and a flat one's next two drawn
    // rows below its top corner, which the first rows fetch too late (natively flat
    // triangles 1-5% faster, as the DLL small and mesh ones up to 5%; textured ones, whose
    // texel reads then miss more, up to 3% slower). A flat one of at most kFetchBox
    // rows beside the last one has nothing fetched, not even rows ahead (a textured one keeps
    // its fetches: its texel and table reads evict the lines, measured even on a mesh in
    // cache). Inlined by force: alone, a function of prefetches counts as having no effect
    // and its call is dropped.
    [[gnu::always_inline]] void fetch_ahead(const tagPOINT* pts) {
        const std::int64_t top = std::min(pts[0].y, std::min(pts[1].y, pts[2].y));
        const std::int64_t bottom = std::max(pts[0].y, std::max(pts[1].y, pts[2].y));
        if (bottom - top <= kFetchBox) {
            if constexpr (kAttrs <= kU) {
                if (g_last_corner.beside(depth_, pts[0])) {
                    box_fetched_ = true;
                    return;
                }
            }
            if (g_fetch_box || (kFewRows > 0 && bottom - top <= kFewRows * Rows::kNextDrawn)) {
                return fetch_box(pts, top, bottom);
            }
        }
        fetch_at(pts[0]);
        fetch_at(pts[1]);
        fetch_at(pts[2]);
        if constexpr (kAttrs <= kU) {
            const tagPOINT& up = pts[0].y <= pts[1].y ? (pts[0].y <= pts[2].y ? pts[0] : pts[2])
                                                      : (pts[1].y <= pts[2].y ? pts[1] : pts[2]);
            fetch_at({up.x, up.y + static_cast<std::int32_t>(Rows::kNextDrawn)});
            fetch_at({up.x, up.y + static_cast<std::int32_t>(2 * Rows::kNextDrawn)});
        }
    }

    [[gnu::always_inline]] void fetch_box(const tagPOINT* pts, std::int64_t top, std::int64_t bottom) {
        const std::int32_t left = std::min({pts[0].x, pts[1].x, pts[2].x});
        const std::int64_t right = std::max({pts[0].x, pts[1].x, pts[2].x});
        const auto columns = static_cast<std::uintptr_t>(right - left);
        std::uintptr_t cell = cell_at({left, static_cast<std::int32_t>(top)});
        std::uintptr_t px = px_at({left, static_cast<std::int32_t>(top)});
        // The rows drawn: from the top one every kNextDrawn, short of the bottom one.
        const auto cell_row = static_cast<std::uintptr_t>(width_) * 4 * Rows::kNextDrawn;
        const auto px_row = static_cast<std::uintptr_t>(stride_) * Rows::kNextDrawn;
        for (std::int64_t y = top; y < bottom; y += Rows::kNextDrawn, cell += cell_row, px += px_row) {
            fetch_line(cell);
            fetch_line(cell + columns * 4);
            fetch_line(px);
            fetch_line(px + columns * Shader::kBytes);
        }
        // A narrow box's rows are whole in its two ends' lines. Textured rows keep fetching
        // ahead: their texel and table reads evict lines fetched this early (measured).
        box_fetched_ = kAttrs <= kU && columns <= 16;
    }

    // Once the box is fetched, no row has rows ahead to fetch: a step of the buffer's height
    // reaches past its last row.
    RowTarget target() const {
        return {colour_buffer_, depth_, stride_, width_, height_, box_fetched_ ? height_ : Rows::kNextDrawn};
    }

    [[gnu::always_inline]] std::uintptr_t cell_at(tagPOINT p) const {
        return cell_address(depth_, static_cast<std::uintptr_t>(width_), p);
    }
    [[gnu::always_inline]] std::uintptr_t px_at(tagPOINT p) const {
        const auto y = static_cast<std::uintptr_t>(static_cast<std::intptr_t>(p.y));
        const auto x = static_cast<std::uintptr_t>(static_cast<std::intptr_t>(p.x));
        return reinterpret_cast<std::uintptr_t>(colour_buffer_) + y * static_cast<std::uintptr_t>(stride_) +
               x * Shader::kBytes;
    }
    [[gnu::always_inline]] void fetch_at(tagPOINT p) const {
        fetch_line(cell_at(p));
        fetch_line(px_at(p));
    }

    // Rows of box fetched at the start where the CPU gains by it: measured better than 8 or
    // 16 on medium triangles. Drawn rows of box fetched on any CPU: at most 16 fetches, which
    // made small glass triangles 3-6% faster on Ice Lake, where a taller box costs more. Not
    // on the 32-bit target: short of registers, it made them 1-6% slower there (measured).
    static constexpr std::int64_t kFetchBox = 32;
#if defined(__i386__)
    static constexpr std::int64_t kFewRows = 0;
#else
    static constexpr std::int64_t kFewRows = 4;
#endif

    // How far down a kernel fetches ahead along its span: far enough for the lines to arrive
    // before the row is drawn.
    static constexpr std::ptrdiff_t kFetchRows = 2 * Rows::kNextDrawn;

    unsigned char* colour_buffer_;
    unsigned char* depth_;
    std::ptrdiff_t stride_;
    std::int32_t width_, height_;
    Shader shader_;
    const SpanKernels* kernels_;  // the level in use, read once per triangle
    Rows rows_{};
    bool prepared_ = false;
    bool box_fetched_ = false;
    typename Shader::Prepared tables_;  // filled before the first long span, if any
};

// Hit test: walks only the point's row and compares the depth the drawing would store there.
struct ProbeSink {
    static constexpr int kAttrs = 1;
    tagPOINT point;
    const unsigned char* depth;
    std::int64_t width;
    bool hit = false;

    std::int64_t first_row() const { return point.y; }
    std::int64_t end_row() const { return std::int64_t{point.y} + 1; }
    static bool take_row() { return true; }

    // The one cell the answer may read, fetched while the setup runs.
    [[gnu::always_inline]] void begin(const tagPOINT*, const float*) const {
        fetch_line(cell_address(depth, static_cast<std::uintptr_t>(width), point));
    }

    bool span(std::int32_t row, std::ptrdiff_t xs, std::ptrdiff_t n, const std::int32_t* start,
              const std::int32_t* step) {
        if (point.x >= xs && point.x < xs + n) {
            // Same as stepping k times with wrapping additions.
            const auto k = static_cast<std::uint32_t>(point.x - xs);
            const std::uint32_t z = static_cast<std::uint32_t>(start[kDepth]) + k * static_cast<std::uint32_t>(step[kDepth]);
            hit = static_cast<std::int32_t>(z) == load_cell(depth + (std::int64_t{row} * width + point.x) * 4);
        }
        return true;
    }
};

}  // namespace vexo::raster::tri
