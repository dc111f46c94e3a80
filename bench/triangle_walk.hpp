// The yardstick of the triangle benchmarks: a straightforward scanline walk doing the work
// the library's triangle functions do, written the plain way. Vertices sorted by y, float
// edges per row, 16.16 start values per span, then per pixel one depth compare, the
// shade-table lookup(s) and 16.16 additions. It is a fixture for measuring, not a second
// implementation: its bytes may differ from the library's at the edges.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Vexo_Main.h"

namespace vexo::bench {

struct WalkTarget {
    int w, h;
    bool glass;
    unsigned char* colour;        // rows of bytes * w
    std::int32_t* depth;          // w cells a row
    const unsigned short* table;  // 16-bit: [c * 32 + l]; 24-bit: 65,536 bytes [ch * 256 + l]
    const unsigned char* texture;
    int row_only = -1;  // >= 0: only this row is drawn (the hit test's yardstick)
};

struct WalkVertex {
    float x, y, z, s, u, v;
};

inline std::int32_t walk_fixed(float v) { return static_cast<std::int32_t>(v * 65536.0f + (v >= 0 ? 0.5f : -0.5f)); }

// Draws one triangle of Bytes-byte pixels; returns the pixels its spans covered.
template <int Bytes, bool Textured>
long walk_triangle(const WalkTarget& t, const tagPOINT* pts, const float* z, const float* s,
                          const tagPOINT* tex, int colour) {
    WalkVertex v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = {float(pts[i].x), float(pts[i].y), z[i], s[i], tex ? float(tex[i].x) : 0.f, tex ? float(tex[i].y) : 0.f};
    }
    if (v[1].y < v[0].y) std::swap(v[0], v[1]);
    if (v[2].y < v[0].y) std::swap(v[0], v[2]);
    if (v[2].y < v[1].y) std::swap(v[1], v[2]);
    const float ht = v[2].y - v[0].y;
    if (ht == 0) return 0;
    const float tm = (v[1].y - v[0].y) / ht;
    const float w = v[0].x + tm * (v[2].x - v[0].x) - v[1].x;
    if (w == 0) return 0;
    auto grad = [&](float WalkVertex::*a) { return (v[0].*a + tm * (v[2].*a - v[0].*a) - v[1].*a) / w; };
    const float dzdx = grad(&WalkVertex::z), dsdx = grad(&WalkVertex::s), dudx = grad(&WalkVertex::u),
                dvdx = grad(&WalkVertex::v);
    const std::uint32_t dz = walk_fixed(dzdx), ds = walk_fixed(dsdx), du = walk_fixed(dudx), dv = walk_fixed(dvdx);
    const unsigned max_level = Bytes == 2 ? 31 : 255;
    const auto* bytes = reinterpret_cast<const unsigned char*>(t.table);
    const unsigned c0 = (unsigned(colour) >> 16 & 255) * 256, c1 = (unsigned(colour) >> 8 & 255) * 256,
                   c2 = (unsigned(colour) & 255) * 256;
    const unsigned short* row16 = t.table + (unsigned(colour) & 0xFFFF) * 32;
    const int stride = Bytes * t.w;
    long covered = 0;
    int visible = 0;
    const int y_begin = std::max(0, int(v[0].y)), y_end = std::min(t.h, int(v[2].y));
    for (int y = y_begin; y < y_end; ++y) {
        if (t.row_only >= 0 && y != t.row_only) continue;
        // Long edge 0->2 and the short edge of this half, from their upper vertices.
        const WalkVertex& a = v[0];
        const WalkVertex& b = v[2];
        const WalkVertex& c = y < v[1].y ? v[0] : v[1];
        const WalkVertex& e = y < v[1].y ? v[1] : v[2];
        const float fy = float(y);
        const float tl = (fy - a.y) / (b.y - a.y), ts = (fy - c.y) / (e.y - c.y);
        const float xl = a.x + tl * (b.x - a.x), xs = c.x + ts * (e.x - c.x);
        const bool long_left = xl < xs;
        const float t_left = long_left ? tl : ts;
        const WalkVertex& p = long_left ? a : c;
        const WalkVertex& q = long_left ? b : e;
        float x_left = long_left ? xl : xs, x_right = long_left ? xs : xl;
        if (x_left > float(t.w - 1) || x_right <= 0) continue;
        if (t.glass && (++visible & 1) == 0) continue;
        float zl = p.z + t_left * (q.z - p.z), sl = p.s + t_left * (q.s - p.s), ul = p.u + t_left * (q.u - p.u),
              vl = p.v + t_left * (q.v - p.v);
        if (x_left < 0) {
            zl -= dzdx * x_left, sl -= dsdx * x_left, ul -= dudx * x_left, vl -= dvdx * x_left;
            x_left = 0;
        }
        if (x_right > float(t.w)) x_right = float(t.w);
        const int x0 = int(x_left), n = int(x_right) - x0;
        std::uint32_t zz = walk_fixed(zl), ss = walk_fixed(sl), uu = walk_fixed(ul), vv = walk_fixed(vl);
        std::int32_t* cell = t.depth + y * t.w + x0;
        unsigned char* px = t.colour + y * stride + x0 * Bytes;
        covered += n;
        for (int k = 0; k < n; ++k, ++cell, px += Bytes) {
            if (std::int32_t(zz) > *cell) {
                *cell = std::int32_t(zz);
                const unsigned level = std::min(ss >> 16, max_level);
                if constexpr (Textured) {
                    const std::uint32_t index = (((vv & 0xFF0000u) << 8) + uu) >> 16;
                    if constexpr (Bytes == 2) {
                        std::uint16_t texel;
                        std::memcpy(&texel, t.texture + 2 * index, 2);
                        const std::uint16_t out = t.table[texel * 32u + level];
                        std::memcpy(px, &out, 2);
                    } else {
                        const unsigned char* tx = t.texture + 3 * index;
                        px[0] = bytes[tx[0] * 256 + level];
                        px[1] = bytes[tx[1] * 256 + level];
                        px[2] = bytes[tx[2] * 256 + level];
                    }
                } else if constexpr (Bytes == 2) {
                    std::memcpy(px, &row16[level], 2);
                } else {
                    px[0] = bytes[c0 + level];
                    px[1] = bytes[c1 + level];
                    px[2] = bytes[c2 + level];
                }
            }
            zz += dz, ss += ds, uu += du, vv += dv;
        }
    }
    return covered;
}

}  // namespace vexo::bench
