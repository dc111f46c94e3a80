// The one triangle rasteriser behind every triangle function and the hit test.
//
// walk() orders the vertices in the caller's arrays, rejects, sets up the gradients and
// walks the rows; each visible row's span goes to a Sink chosen at compile time:
//   kAttrs          interpolated values: 0 depth, 1 shade, 2 u, 3 v (the probe uses depth only)
//   first_row/end_row  rows the sink cares about (the probe: just its own)
//   take_row()      called once per row that reaches into the viewport (the glass rule)
//   span()          the per-pixel work; returns true to end the walk
// Symbols: vertex k = (xk, yk) with attributes ak[], top to bottom after ordering; Ht = y2 - y0;
// mL = long-edge slope 0->2; dadx = per-pixel gradient (float); step = its 16.16 form.
// Every row is evaluated afresh from its edge's upper vertex, never accumulated, so the
// hit test (which walks one row) gets the drawing's values bit for bit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "colour/fixed16.hpp"
#include "triangles/spans.hpp"
#include "vexo/api.h"

namespace vexo::raster::tri {

// A float from an integer difference, exact however far apart the two are: the difference
// is exact in double and rounded to float once, as a 64-bit integer difference would be.
// (Through double, because a 32-bit target converts 64-bit integers slowly.)
inline float diff(std::int32_t hi, std::int32_t lo) {
    return static_cast<float>(static_cast<double>(hi) - static_cast<double>(lo));
}

template <int N>
struct Vertex {
    std::int32_t x = 0, y = 0;
    float a[N] = {};
};

// One edge, evaluated at row distance d from its upper vertex.
template <int N>
struct Edge {
    float x0, slope;
    float a0[N], step[N];

    Edge(const Vertex<N>& top, const Vertex<N>& bottom) {
        const float h = diff(bottom.y, top.y);
        x0 = static_cast<float>(top.x);
        slope = diff(bottom.x, top.x) / h;
        for (int k = 0; k < N; ++k) {
            a0[k] = top.a[k];
            step[k] = (bottom.a[k] - top.a[k]) / h;
        }
    }
    float x_at(float d) const { return x0 + d * slope; }
    void attrs_at(float d, float (&out)[N]) const {
        for (int k = 0; k < N; ++k) out[k] = a0[k] + d * step[k];
    }
};

// The caller's arrays are ordered in place: lowest vertex last, then top before middle,
// a flat top left before right. shades may be null (hit test); tex is a private copy or null.
inline void order(tagPOINT* pts, float* depths, float* shades, tagPOINT* tex) {
    auto swap_entries = [&](int i, int j) {
        std::swap(pts[i], pts[j]);
        std::swap(depths[i], depths[j]);
        if (shades) std::swap(shades[i], shades[j]);
        if (tex) std::swap(tex[i], tex[j]);
    };
    if (pts[0].y <= pts[1].y && pts[1].y >= pts[2].y) {
        swap_entries(1, 2);
    } else if (pts[0].y > pts[1].y && pts[0].y >= pts[2].y) {
        swap_entries(0, 2);
    }
    if (pts[1].y < pts[0].y || (pts[1].y == pts[0].y && pts[1].x < pts[0].x)) swap_entries(0, 1);
}

template <int N, class Sink>
class Walker {
public:
    Walker(const tagRECT& viewport, const Vertex<N> (&v)[3], Sink& sink)
        : v_(v), sink_(sink), width_(viewport.right), height_(viewport.bottom),
          last_column_(static_cast<float>(static_cast<double>(viewport.right) - 1.0)),
          width_f_(static_cast<float>(viewport.right)) {}

    void run() {
        const Vertex<N>& v0 = v_[0];
        const Vertex<N>& v1 = v_[1];
        const Vertex<N>& v2 = v_[2];
        if (v2.y == v0.y || v2.y < 0 || v0.y > height_) return;

        // Gradients from the long edge at the middle row; they hold for the whole triangle.
        // A zero width makes them infinite and the 16.16 conversion saturates them.
        const float t = diff(v1.y, v0.y) / diff(v2.y, v0.y);
        const float xl = static_cast<float>(v0.x) + t * diff(v2.x, v0.x);
        const float w = xl - static_cast<float>(v1.x);
        for (int k = 0; k < N; ++k) {
            const float al = v0.a[k] + t * (v2.a[k] - v0.a[k]);
            dadx_[k] = (al - v1.a[k]) / w;
            step_[k] = to_fixed16(dadx_[k]);
        }

        const Edge<N> lng(v0, v2);
        const std::int64_t lo = std::max<std::int64_t>(0, sink_.first_row());
        const std::int64_t hi = std::min<std::int64_t>(height_, sink_.end_row());
        float a[N];

        // Upper part: both edges start at vertex 0; left/right is chosen once.
        if (v1.y > v0.y) {
            const Edge<N> sht(v0, v1);
            const Edge<N>& left = sht.slope <= lng.slope ? sht : lng;
            const Edge<N>& right = sht.slope <= lng.slope ? lng : sht;
            for (std::int64_t i = std::max<std::int64_t>(v0.y, lo); i < std::min<std::int64_t>(v1.y, hi); ++i) {
                const float d = diff(static_cast<std::int32_t>(i), v0.y);
                left.attrs_at(d, a);
                if (row(i, left.x_at(d), right.x_at(d), a)) return;
            }
        }
        // Lower part: the short edge starts at vertex 1; left/right is chosen per row.
        if (v2.y > v1.y) {
            const Edge<N> sht(v1, v2);
            for (std::int64_t i = std::max<std::int64_t>(v1.y, lo); i < std::min<std::int64_t>(v2.y, hi); ++i) {
                const float dl = diff(static_cast<std::int32_t>(i), v0.y);
                const float ds = diff(static_cast<std::int32_t>(i), v1.y);
                const float xlong = lng.x_at(dl);
                const float xshort = sht.x_at(ds);
                bool stop;
                if (xlong < xshort) {
                    lng.attrs_at(dl, a);
                    stop = row(i, xlong, xshort, a);
                } else {
                    sht.attrs_at(ds, a);
                    stop = row(i, xshort, xlong, a);
                }
                if (stop) return;
            }
        }
    }

private:
    // Skip tests, clipping and the 16.16 start values of one row (already inside 0..H-1).
    bool row(std::int64_t i, float xl, float xr, float (&a)[N]) {
        if (xl > last_column_ || xr <= 0.0f) return false;
        if (!sink_.take_row()) return false;
        if (xl < 0.0f) {
            for (int k = 0; k < N; ++k) a[k] = a[k] - dadx_[k] * xl;
            xl = 0.0f;
        }
        if (xr >= width_f_) xr = width_f_;
        std::int32_t start[N];
        for (int k = 0; k < N; ++k) start[k] = to_fixed16(a[k]);
        // 0 <= xl <= xr <= W: 32-bit truncation suffices but for a viewport 2^31 wide.
        std::int64_t xs, n;
        if (xr < 2147483648.0f) {
            xs = static_cast<std::int32_t>(xl);
            n = static_cast<std::int32_t>(xr) - xs;
        } else {
            xs = static_cast<std::int64_t>(xl);
            n = static_cast<std::int64_t>(xr) - xs;
        }
        return sink_.span(i, xs, n, start, step_);
    }

    const Vertex<N> (&v_)[3];
    Sink& sink_;
    std::int64_t width_, height_;
    float last_column_, width_f_;  // W - 1 and W as floats, the row tests' bounds
    float dadx_[N] = {};
    std::int32_t step_[N] = {};
};

// Orders the caller's arrays, then walks. tex (null unless the sink is textured) is read
// into a private copy, so the caller's texture coordinates are never reordered.
template <class Sink>
void walk(const tagRECT& viewport, tagPOINT* pts, float* depths, float* shades, const tagPOINT* tex, Sink& sink) {
    constexpr int N = Sink::kAttrs;
    tagPOINT tc[3] = {};
    if constexpr (N > kU) std::copy(tex, tex + 3, tc);
    order(pts, depths, N > kShade ? shades : nullptr, N > kU ? tc : nullptr);

    Vertex<N> v[3];
    for (int i = 0; i < 3; ++i) {
        v[i].x = pts[i].x;
        v[i].y = pts[i].y;
        v[i].a[kDepth] = depths[i];
        if constexpr (N > kShade) v[i].a[kShade] = shades[i];
        if constexpr (N > kU) {
            v[i].a[kU] = static_cast<float>(tc[i].x);
            v[i].a[kV] = static_cast<float>(tc[i].y);
        }
    }
    Walker<N, Sink>(viewport, v, sink).run();
}

// ---- Row rules.

struct AllRows {
    static bool take() { return true; }
};

// Glass: the 1st, 3rd, 5th... row that reaches into the viewport, counted per call.
struct GlassRows {
    std::uint32_t visible = 0;
    bool take() { return (++visible & 1u) != 0; }
};

// ---- Sinks.

template <class Shader, class Rows>
struct DrawSink {
    static constexpr int kAttrs = Shader::kAttrs;
    char* colour_buffer;
    std::ptrdiff_t stride;
    unsigned char* depth;
    std::int64_t width;
    Shader shader;
    Rows rows{};
    bool prepared = false;
    typename Shader::Prepared tables{};  // filled before the first long span, if any

    static std::int64_t first_row() { return 0; }
    static std::int64_t end_row() { return INT64_MAX; }
    bool take_row() { return rows.take(); }

    bool span(std::int64_t row, std::int64_t xs, std::int64_t n, const std::int32_t* start,
              const std::int32_t* step) {
        if (n <= 0) return false;
        // Inside the buffers: row < H and xs + n <= W, so pointer-sized arithmetic suffices.
        const auto r = static_cast<std::ptrdiff_t>(row), x = static_cast<std::ptrdiff_t>(xs);
        Span sp{reinterpret_cast<unsigned char*>(colour_buffer) + r * stride + x * Shader::kBytes,
                depth + (r * static_cast<std::ptrdiff_t>(width) + x) * 4, static_cast<std::ptrdiff_t>(n), {}, {}};
        for (int k = 0; k < kAttrs; ++k) {
            sp.a[k] = static_cast<std::uint32_t>(start[k]);
            sp.d[k] = static_cast<std::uint32_t>(step[k]);
        }
        const bool in_row = levels_in_row<Shader>(sp.a[kShade], sp.d[kShade], n);
        if (const SpanFn<Shader> fn = vector_span<Shader>(sp.n)) {
            if (!prepared && n >= Shader::kPrepareSpan) {
                shader.prepare(tables);
                prepared = true;
            }
            fn(shader, sp, in_row);
            return false;
        }
        if (in_row) {
            span_scalar<Shader, true>(shader, sp);
        } else {
            span_scalar<Shader, false>(shader, sp);
        }
        return false;
    }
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

    bool span(std::int64_t row, std::int64_t xs, std::int64_t n, const std::int32_t* start,
              const std::int32_t* step) {
        if (point.x >= xs && point.x < xs + n) {
            // Same as stepping k times with wrapping additions.
            const auto k = static_cast<std::uint32_t>(point.x - xs);
            const std::uint32_t z = static_cast<std::uint32_t>(start[kDepth]) + k * static_cast<std::uint32_t>(step[kDepth]);
            hit = static_cast<std::int32_t>(z) == load_cell(depth + (row * width + point.x) * 4);
        }
        return true;
    }
};

}  // namespace vexo::raster::tri
