// The triangle rasteriser as it was before any speed work, kept verbatim (but for the
// namespace) as the reference the fast paths must reproduce byte for byte: colour, depth,
// the reordered caller arrays and the hit test's answers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "vexo/api.h"

namespace vexo::test::reference {

// The 16.16 conversion as the reference walk used it.
inline std::int32_t to_fixed16(float v) {
    if (v > 32767.0f) return INT32_MAX;
    if (!(v >= -32768.0f)) return INT32_MIN;
    const double scaled = static_cast<double>(v) * 65536.0;
    return static_cast<std::int32_t>(v >= 0.0f ? scaled + 0.5 : scaled - 0.5);
}


enum Attr : int { kDepth = 0, kShade = 1, kU = 2, kV = 3 };

// A float from an integer difference; 64-bit so extreme coordinates cannot overflow.
inline float diff(std::int64_t hi, std::int64_t lo) { return static_cast<float>(hi - lo); }

template <int N>
struct Vertex {
    std::int64_t x = 0, y = 0;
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

// Depth cells are 16.16 integers behind a float*: copy the bytes, never pun the pointer.
inline std::int32_t load_cell(const unsigned char* cell) {
    std::int32_t v;
    std::memcpy(&v, cell, sizeof v);
    return v;
}
inline void store_cell(unsigned char* cell, std::uint32_t v) { std::memcpy(cell, &v, sizeof v); }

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
        : v_(v), sink_(sink), width_(viewport.right), height_(viewport.bottom) {}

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
            for (std::int64_t i = std::max(v0.y, lo); i < std::min(v1.y, hi); ++i) {
                const float d = diff(i, v0.y);
                left.attrs_at(d, a);
                if (row(i, left.x_at(d), right.x_at(d), a)) return;
            }
        }
        // Lower part: the short edge starts at vertex 1; left/right is chosen per row.
        if (v2.y > v1.y) {
            const Edge<N> sht(v1, v2);
            for (std::int64_t i = std::max(v1.y, lo); i < std::min(v2.y, hi); ++i) {
                const float dl = diff(i, v0.y);
                const float ds = diff(i, v1.y);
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
        if (xl > static_cast<float>(width_ - 1) || xr <= 0.0f) return false;
        if (!sink_.take_row()) return false;
        if (xl < 0.0f) {
            for (int k = 0; k < N; ++k) a[k] = a[k] - dadx_[k] * xl;
            xl = 0.0f;
        }
        if (xr >= static_cast<float>(width_)) xr = static_cast<float>(width_);
        std::int32_t start[N];
        for (int k = 0; k < N; ++k) start[k] = to_fixed16(a[k]);
        const auto xs = static_cast<std::int64_t>(xl);
        const std::int64_t n = static_cast<std::int64_t>(xr) - xs;
        return sink_.span(i, xs, n, start, step_);
    }

    const Vertex<N> (&v_)[3];
    Sink& sink_;
    std::int64_t width_, height_;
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

// ---- Pixel formats: how a colour is found and how it is shaded into the buffer.

struct Pixel16 {
    static constexpr std::ptrdiff_t kBytes = 2;
    static constexpr std::uint32_t kMaxLevel = 31;
    using Colour = std::uint32_t;  // the shade-table row: a 16-bit pixel value

    // Only the low 16 bits name a row of a 65,536-row table.
    static Colour flat(int colour) { return static_cast<std::uint32_t>(colour) & 0xFFFFu; }
    static Colour texel(const unsigned char* texture, std::uint32_t index) {
        const unsigned char* p = texture + 2 * std::size_t{index};
        return static_cast<Colour>(p[0] | p[1] << 8);
    }
    static void store(char* px, Colour c, std::uint32_t level, const unsigned short* table) {
        const unsigned v = table[c * 32 + level];
        px[0] = static_cast<char>(v & 0xFF);
        px[1] = static_cast<char>(v >> 8);
    }
};

struct Pixel24 {
    static constexpr std::ptrdiff_t kBytes = 3;
    static constexpr std::uint32_t kMaxLevel = 255;
    struct Colour {
        std::uint32_t c[3];  // channel value per pixel byte
    };

    static Colour flat(int colour) {
        const auto c = static_cast<std::uint32_t>(colour);
        return {{(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}};
    }
    static Colour texel(const unsigned char* texture, std::uint32_t index) {
        const unsigned char* p = texture + 3 * std::size_t{index};
        return {{p[0], p[1], p[2]}};
    }
    // The table is read as 65,536 bytes: [channel * 256 + level].
    static void store(char* px, const Colour& c, std::uint32_t level, const unsigned short* table) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(table);
        for (int k = 0; k < 3; ++k) px[k] = static_cast<char>(bytes[c.c[k] * 256 + level]);
    }
};

// Brightness level from a 16.16 shade, kept inside the table row: a shade that rounding
// carried just below zero, or a saturated one, must not index outside it.
template <class Format>
inline std::uint32_t level_of(std::uint32_t s) {
    if (static_cast<std::int32_t>(s) < 0) return 0;
    return std::min(s >> 16, Format::kMaxLevel);
}

// ---- Colour sources.

template <class Format>
struct FlatSource {
    static constexpr int kAttrs = 2;
    typename Format::Colour colour;
    typename Format::Colour at(const std::uint32_t*) const { return colour; }
};

template <class Format>
struct TextureSource {
    static constexpr int kAttrs = 4;
    const unsigned char* texture;
    // Row = v mod 256; a column outside 0-255 carries into the neighbouring row, the
    // whole index wrapping within the 65,536 texels.
    typename Format::Colour at(const std::uint32_t* a) const {
        const std::uint32_t index = (((a[kV] & 0x00FF0000u) << 8) + a[kU]) >> 16;
        return Format::texel(texture, index);
    }
};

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

template <class Format, class Source, class Rows>
struct DrawSink {
    static constexpr int kAttrs = Source::kAttrs;
    char* colour_buffer;
    std::ptrdiff_t stride;
    unsigned char* depth;
    std::int64_t width;
    const unsigned short* table;
    Source source;
    Rows rows{};

    static std::int64_t first_row() { return 0; }
    static std::int64_t end_row() { return INT64_MAX; }
    bool take_row() { return rows.take(); }

    bool span(std::int64_t row, std::int64_t xs, std::int64_t n, const std::int32_t* start,
              const std::int32_t* step) const {
        char* px = colour_buffer + row * stride + xs * Format::kBytes;
        unsigned char* cell = depth + (row * width + xs) * 4;
        // Locals, not members: the byte stores below may alias *this, which would force a
        // reload of every member at every pixel.
        const unsigned short* const shade_table = table;
        const Source src = source;
        std::uint32_t a[kAttrs], d[kAttrs];
        for (int k = 0; k < kAttrs; ++k) {
            a[k] = static_cast<std::uint32_t>(start[k]);
            d[k] = static_cast<std::uint32_t>(step[k]);
        }
        for (std::int64_t x = 0; x < n; ++x) {
            if (static_cast<std::int32_t>(a[kDepth]) > load_cell(cell)) {
                store_cell(cell, a[kDepth]);
                Format::store(px, src.at(a), level_of<Format>(a[kShade]), shade_table);
            }
            for (int k = 0; k < kAttrs; ++k) a[k] += d[k];  // 32-bit wrapping steps
            px += Format::kBytes;
            cell += 4;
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


// ---- The nine functions, argument lists as exported.

template <class Format, class Rows>
void flat(tagRECT vp, int padding, unsigned short* table, float* shades, char* buffer, int colour, float* depth,
          tagPOINT* pts, float* depths) {
    const std::ptrdiff_t stride = Format::kBytes * std::ptrdiff_t{vp.right} + padding;
    DrawSink<Format, FlatSource<Format>, Rows> s{buffer, stride, reinterpret_cast<unsigned char*>(depth), vp.right,
                                                 table, {Format::flat(colour)}};
    walk(vp, pts, depths, shades, nullptr, s);
}

template <class Format, class Rows>
void textured(tagRECT vp, int padding, unsigned short* table, float* shades, char* buffer, float* depth,
              tagPOINT* pts, tagPOINT* tex, float* depths, char* texture) {
    const std::ptrdiff_t stride = Format::kBytes * std::ptrdiff_t{vp.right} + padding;
    DrawSink<Format, TextureSource<Format>, Rows> s{buffer, stride, reinterpret_cast<unsigned char*>(depth),
                                                    vp.right, table,
                                                    {reinterpret_cast<const unsigned char*>(texture)}};
    walk(vp, pts, depths, shades, tex, s);
}

inline int test_triangle(tagPOINT point, tagRECT vp, int, char*, float* depth, tagPOINT* pts, float* depths) {
    ProbeSink probe{point, reinterpret_cast<const unsigned char*>(depth), vp.right};
    walk(vp, pts, depths, nullptr, nullptr, probe);
    return probe.hit ? 1 : 0;
}

}  // namespace vexo::test::reference
