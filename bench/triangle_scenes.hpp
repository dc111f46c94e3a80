// Seeded frames for the triangle benchmarks: about 4 million covered pixels of triangles of
// one size class in a 1024 x 768 buffer, and the buffers, shade table and textures they are
// drawn with.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Vexo_Main.h"

namespace vexo::bench {

constexpr int kW = 1024, kH = 768;
constexpr double kFramePixels = 4e6;

enum class SizeClass { small = 15, medium = 150, large = 10000 };
enum class SceneKind { front, mixed, mesh };

inline const char* size_name(SizeClass s) {
    return s == SizeClass::small ? "small" : s == SizeClass::medium ? "medium" : "large";
}
inline const char* kind_name(SceneKind k) {
    return k == SceneKind::front ? "front" : k == SceneKind::mixed ? "mixed" : "mesh";
}

struct Tri {
    tagPOINT pts[3];
    float shades[3];
    float depths[3];
    tagPOINT tex[3];
    tagPOINT probe;  // a pixel on the middle row, for the hit test
};

// The pixel the hit test looks at: on the middle row, at the corners' mean column.
inline tagPOINT probe_of(const Tri& t) {
    const int y_lo = std::min({t.pts[0].y, t.pts[1].y, t.pts[2].y});
    const int y_hi = std::max({t.pts[0].y, t.pts[1].y, t.pts[2].y});
    return {static_cast<std::int32_t>((t.pts[0].x + t.pts[1].x + t.pts[2].x) / 3), (y_lo + y_hi) / 2};
}

// What a model looks like: layers of a grid mesh over the buffer, drawn in raster order, two
// triangles a square cell, neighbours sharing corners with smooth shades, depths and texture
// coordinates. Each layer is nearer than the one before, so every pixel passes.
inline std::vector<Tri> make_mesh(SizeClass size, int bytes) {
    const double side = std::sqrt(2.0 * static_cast<double>(size));
    const int nx = static_cast<int>((kW - 1) / side), ny = static_cast<int>((kH - 1) / side);
    const int layers = std::max(1, static_cast<int>(std::lround(kFramePixels / (nx * ny * side * side))));
    const double max_shade = bytes == 2 ? 31.99 : 255.99;
    std::vector<Tri> out;
    out.reserve(static_cast<std::size_t>(2 * nx * ny * layers));
    for (int l = 0; l < layers; ++l) {
        const auto corner = [&](int i, int j, Tri& t, int k) {
            t.pts[k] = {static_cast<std::int32_t>(i * side), static_cast<std::int32_t>(j * side)};
            t.shades[k] = static_cast<float>(max_shade * (0.5 + 0.5 * std::sin(i * 0.05 + j * 0.03 + l)));
            t.depths[k] = static_cast<float>(-30000.0 + 60000.0 * l / layers + 0.01 * i + 0.02 * j);
            t.tex[k] = {t.pts[k].x / 4, t.pts[k].y / 3};
        };
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                Tri a{}, b{};
                corner(i, j, a, 0), corner(i + 1, j, a, 1), corner(i, j + 1, a, 2);
                corner(i + 1, j, b, 0), corner(i + 1, j + 1, b, 1), corner(i, j + 1, b, 2);
                a.probe = probe_of(a);
                b.probe = probe_of(b);
                out.push_back(a);
                out.push_back(b);
            }
        }
    }
    return out;
}

// Triangles of area within 30 % of the class's, wholly inside the buffer. "front": depths
// rise from triangle to triangle, so each is nearer than all before it; "mixed": random;
// "mesh": make_mesh().
inline std::vector<Tri> make_frame(SizeClass size, SceneKind kind, int bytes, unsigned seed) {
    if (kind == SceneKind::mesh) return make_mesh(size, bytes);
    const double area = static_cast<double>(size);
    const auto count = static_cast<std::size_t>(kFramePixels / area);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double max_shade = bytes == 2 ? 31.99 : 255.99;
    std::vector<Tri> out;
    out.reserve(count);
    while (out.size() < count) {
        const double side = std::sqrt(2.0 * area);
        const double cx = unit(rng) * (kW - side) + side / 2, cy = unit(rng) * (kH - side) + side / 2;
        const double base = kind == SceneKind::front ? -30000.0 + 60000.0 * static_cast<double>(out.size()) / count
                                                     : unit(rng) * 60000.0 - 30000.0;
        Tri t{};
        for (int i = 0; i < 3; ++i) {
            t.pts[i] = {static_cast<std::int32_t>(cx + (unit(rng) - 0.5) * side * 1.4),
                        static_cast<std::int32_t>(cy + (unit(rng) - 0.5) * side * 1.4)};
            t.shades[i] = static_cast<float>(unit(rng) * max_shade);
            t.depths[i] = static_cast<float>(base + unit(rng) * 0.1);
            t.tex[i] = {static_cast<std::int32_t>(unit(rng) * 255), static_cast<std::int32_t>(unit(rng) * 255)};
        }
        const double twice = std::abs(double(t.pts[1].x - t.pts[0].x) * (t.pts[2].y - t.pts[0].y) -
                                      double(t.pts[1].y - t.pts[0].y) * (t.pts[2].x - t.pts[0].x));
        if (twice / 2 < area * 0.7 || twice / 2 > area * 1.3) continue;
        bool inside = true;
        for (const auto& p : t.pts) inside &= p.x >= 0 && p.x < kW && p.y >= 0 && p.y < kH;
        if (!inside) continue;
        t.probe = probe_of(t);
        out.push_back(t);
    }
    return out;
}

struct Frame {
    std::vector<unsigned char> colour = std::vector<unsigned char>(std::size_t{kW} * kH * 3);
    std::vector<std::int32_t> depth = std::vector<std::int32_t>(std::size_t{kW} * kH);
    std::vector<unsigned short> table = std::vector<unsigned short>(65536 * 32);
    std::vector<unsigned char> texture16 = std::vector<unsigned char>(65536 * 2);
    std::vector<unsigned char> texture24 = std::vector<unsigned char>(65536 * 3);

    Frame() {
        std::mt19937 rng(99);
        for (auto& e : table) e = static_cast<unsigned short>(rng());
        // 16-bit texels name rows of the 65,536-row table; every value is one.
        for (auto& b : texture16) b = static_cast<unsigned char>(rng());
        for (auto& b : texture24) b = static_cast<unsigned char>(rng());
    }
    tagRECT viewport() const { return {0, 0, kW, kH}; }
    void clear_depth() { std::fill(depth.begin(), depth.end(), INT32_MIN); }
    char* buffer() { return reinterpret_cast<char*>(colour.data()); }
    unsigned char* colour_bytes() { return colour.data(); }
    float* zbuf() { return reinterpret_cast<float*>(depth.data()); }
    const unsigned char* texture_bytes(int bytes) const { return bytes == 2 ? texture16.data() : texture24.data(); }
    char* texture_of(int bytes) { return reinterpret_cast<char*>(bytes == 2 ? texture16.data() : texture24.data()); }
};

}  // namespace vexo::bench
