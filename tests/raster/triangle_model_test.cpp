// The triangle functions against a plain model written line by line from the rasteriser's
// rules: every pixel steps its values one addition at a time, each edge and each left/right
// case is spelled out separately. The model shares no code with the library, so a change of
// float order, precision, per-row accumulation or 16.16 rounding in the core shows up here as
// differing bytes even where coverage is unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "Vexo_Main.h"
#include "triangle_fixture.hpp"

namespace {

// Saturating float to 16.16: 1.5 becomes 98304. Anything above 32767 becomes INT32_MAX, even
// 32767.5, which would still fit. NaN, which 0/0 gives for a degenerate triangle, goes to
// INT32_MIN because casting it to an integer is undefined.
std::int32_t fixed(float v) {
    if (v > 32767.0f) return INT32_MAX;
    if (v < -32768.0f || v != v) return INT32_MIN;
    const double scaled = static_cast<double>(v) * 65536.0;  // exact; ties go away from zero
    return static_cast<std::int32_t>(v >= 0.0f ? scaled + 0.5 : scaled - 0.5);
}

// The library clamps the brightness level to the table row.
unsigned level(std::uint32_t s, unsigned max) {
    // The shade is tested as signed because stepping can take it below zero, where the shift alone
    // would give a huge level. With max 31, 0x00208000 has integer part 32 and is clamped to 31.
    if (static_cast<std::int32_t>(s) < 0) return 0;
    return std::min(s >> 16, max);
}

// Holds one triangle's state: the row count, the hit flags and the gradients carry over between
// rows, so each triangle needs a fresh instance. The test fills the leading members by position,
// so their order matters.
struct Model {
    int W, H, pad, bytes;
    bool glass, textured, probe;
    const unsigned short* table;
    unsigned char* colour;
    std::int32_t* depth;
    int flat_colour;
    const unsigned char* texture;
    tagPOINT point{};  // probe only

    // Rows that passed the visibility test so far, counted across both halves of the triangle.
    int visible = 0;
    bool hit = false, done = false;
    float dzdx = 0, dsdx = 0, dudx = 0, dvdx = 0;
    // The per-pixel steps in 16.16, unsigned so that repeated addition wraps instead of
    // overflowing a signed integer.
    std::uint32_t Dz = 0, Ds = 0, Du = 0, Dv = 0;

    // The index is (v mod 256) * 256 plus the integer part of u, modulo 65536. For u = 3 and v = 2
    // it is 515. u is not masked, so it carries into v's row: u = -1 with v = 2 gives 511, the
    // last texel of row 1.
    std::uint32_t texel_index(std::uint32_t u, std::uint32_t v) const { return (((v & 0x00FF0000u) << 8) + u) >> 16; }

    void pixel(int i, int x, std::uint32_t s, std::uint32_t u, std::uint32_t v) {
        // Only colour rows carry padding; the depth buffer is indexed by i * W + x without it.
        unsigned char* p = colour + static_cast<std::size_t>(i) * (bytes * W + pad) + bytes * x;
        if (bytes == 2) {
            unsigned row = static_cast<unsigned>(flat_colour) & 0xFFFFu;
            if (textured) {
                const std::uint32_t k = texel_index(u, v);
                row = texture[2 * k] | texture[2 * k + 1] << 8;
            }
            const unsigned short out = table[row * 32 + level(s, 31)];
            p[0] = static_cast<unsigned char>(out & 0xFF);
            p[1] = static_cast<unsigned char>(out >> 8);
            return;
        }
        // Here the table is read as 256 rows of 256 bytes, one lookup per channel. The flat
        // colour's high byte goes to p[0], so 0x123456 looks up row 0x12 first, while texel bytes
        // keep their stored order.
        const auto* t = reinterpret_cast<const unsigned char*>(table);
        unsigned ch[3] = {(static_cast<unsigned>(flat_colour) >> 16) & 255, (static_cast<unsigned>(flat_colour) >> 8) & 255,
                          static_cast<unsigned>(flat_colour) & 255};
        if (textured) {
            const std::uint32_t k = texel_index(u, v);
            for (int b = 0; b < 3; ++b) ch[b] = texture[3 * k + b];
        }
        for (int b = 0; b < 3; ++b) p[b] = t[ch[b] * 256 + level(s, 255)];
    }

    void row(int i, float xL, float xR, float zL, float sL, float uL, float vL) {
        if (done) return;
        // Must come before the glass count, so that rows outside the viewport do not shift the
        // pattern. The left bound is strict: with W = 40, a span starting at 39.0 stays and one at
        // 39.5 is dropped.
        if (i < 0 || i >= H || xL > static_cast<float>(W - 1) || xR <= 0.0f) return;
        // Glass draws the first, third, fifth visible row and so on. A visible row whose span
        // turns out empty still takes its turn.
        if (glass && ++visible % 2 == 0) return;
        // Carries the start values forward to column 0: with xL = -2.5 and dzdx = 4, zL grows by
        // 10. A fractional xL inside the viewport gets no such correction.
        if (xL < 0.0f) {
            zL = zL - dzdx * xL;
            sL = sL - dsdx * xL;
            uL = uL - dudx * xL;
            vL = vL - dvdx * xL;
            xL = 0.0f;
        }
        if (xR >= static_cast<float>(W)) xR = static_cast<float>(W);
        auto z = static_cast<std::uint32_t>(fixed(zL)), s = static_cast<std::uint32_t>(fixed(sL)),
             u = static_cast<std::uint32_t>(fixed(uL)), v = static_cast<std::uint32_t>(fixed(vL));
        const int xs = static_cast<int>(xL);
        // Both ends are truncated and the right column is excluded, so 5.2 to 5.9 draws nothing,
        // and xR clamped to W ends at column W - 1.
        const int n = static_cast<int>(xR) - xs;
        for (int x = xs; x < xs + n; ++x) {
            std::int32_t& cell = depth[i * W + x];
            if (probe) {
                // A hit needs the stored depth to equal the interpolated one exactly, so a pixel
                // since covered by a greater depth does not count. Probing never writes.
                if (x == point.x && i == point.y && static_cast<std::int32_t>(z) == cell) {
                    hit = done = true;
                    return;
                }
            } else if (static_cast<std::int32_t>(z) > cell) {
                // Only a strictly greater depth gets here; on a tie the earlier pixel stays.
                cell = static_cast<std::int32_t>(z);
                pixel(i, x, s, u, v);
            }
            // The steps are taken whether or not the pixel was drawn. Multiplying by the column in
            // float instead would lose the accumulated rounding that the comparison is meant to
            // check.
            z += Dz;
            s += Ds;
            u += Du;
            v += Dv;
        }
    }

    // pts, zs, ss are ordered in place; tex is a copy.
    void run(tagPOINT* P, float* Z, float* S, tagPOINT tex[3]) {
        // Keeps each vertex's values together. S is null when probing.
        auto swap = [&](int a, int b) {
            std::swap(P[a], P[b]);
            std::swap(Z[a], Z[b]);
            if (S) std::swap(S[a], S[b]);
            std::swap(tex[a], tex[b]);
        };
        // Puts the greatest y at index 2, then the smallest at index 0: heights 10, 20, 5 become
        // 10, 5, 20 and then 5, 10, 20. How ties are resolved matters, because the test compares
        // the reordered arrays.
        if (P[0].y <= P[1].y && P[1].y >= P[2].y)
            swap(1, 2);
        else if (P[0].y > P[1].y && P[0].y >= P[2].y)
            swap(0, 2);
        bool flat_top = false;
        if (P[1].y < P[0].y) {
            swap(0, 1);
        } else if (P[1].y == P[0].y) {
            flat_top = true;
            if (P[1].x < P[0].x) swap(0, 1);
        }
        const int x0 = P[0].x, y0 = P[0].y, x1 = P[1].x, y1 = P[1].y, x2 = P[2].x, y2 = P[2].y;
        // Comes after the ordering, so the caller's arrays are rearranged even when nothing is
        // drawn. Equal y2 and y0 mean zero height, which would divide by zero below.
        if (y2 == y0 || y2 < 0 || y0 > H) return;
        const float z0 = Z[0], z1 = Z[1], z2 = Z[2];
        const float s0 = S ? S[0] : 0, s1 = S ? S[1] : 0, s2 = S ? S[2] : 0;
        const float U0 = static_cast<float>(tex[0].x), U1 = static_cast<float>(tex[1].x), U2 = static_cast<float>(tex[2].x);
        const float V0 = static_cast<float>(tex[0].y), V1 = static_cast<float>(tex[1].y), V2 = static_cast<float>(tex[2].y);

        const float Ht = static_cast<float>(y2 - y0);
        const float t = static_cast<float>(y1 - y0) / Ht;
        // The long edge's x at the middle vertex's height; w is its signed distance from that
        // vertex. For (0,0), (10,5), (0,10) with depths 0, 20, 0, w is -10 and dzdx is (0 - 20) /
        // -10 = 2. Collinear vertices can make w zero, and fixed() then saturates the infinite or
        // NaN gradient.
        const float xl = static_cast<float>(x0) + t * static_cast<float>(x2 - x0);
        const float zl = z0 + t * (z2 - z0), sl = s0 + t * (s2 - s0), ul = U0 + t * (U2 - U0), vl = V0 + t * (V2 - V0);
        const float w = xl - static_cast<float>(x1);
        dzdx = (zl - z1) / w;
        dsdx = (sl - s1) / w;
        dudx = (ul - U1) / w;
        dvdx = (vl - V1) / w;
        Dz = static_cast<std::uint32_t>(fixed(dzdx));
        Ds = static_cast<std::uint32_t>(fixed(dsdx));
        Du = static_cast<std::uint32_t>(fixed(dudx));
        Dv = static_cast<std::uint32_t>(fixed(dvdx));
        const float mL = static_cast<float>(x2 - x0) / Ht, zLs = (z2 - z0) / Ht, sLs = (s2 - s0) / Ht,
                    uLs = (U2 - U0) / Ht, vLs = (V2 - V0) / Ht;

        // Covers rows y0 to y1 - 1. A flat top has no such rows, and h would be zero.
        if (!flat_top) {
            const float h = static_cast<float>(y1 - y0);
            const float mS = static_cast<float>(x1 - x0) / h, zSs = (z1 - z0) / h, sSs = (s1 - s0) / h,
                        uSs = (U1 - U0) / h, vSs = (V1 - V0) / h;
            // Both edges leave the same top vertex, so the smaller slope is the left one for the
            // whole half.
            const bool short_left = mS <= mL;
            for (int i = y0; i < y1; ++i) {
                // Each row is computed afresh from the vertex, not summed from the row above. At d
                // = 0 both ends are x0, so the apex row is empty.
                const auto d = static_cast<float>(i - y0);
                if (short_left)
                    row(i, x0 + d * mS, x0 + d * mL, z0 + d * zSs, s0 + d * sSs, U0 + d * uSs, V0 + d * vSs);
                else
                    row(i, x0 + d * mL, x0 + d * mS, z0 + d * zLs, s0 + d * sLs, U0 + d * uLs, V0 + d * vLs);
            }
        }
        // Skipped for a flat bottom, where h would be zero. Row y2 itself is never drawn.
        if (y1 != y2) {
            const float h = static_cast<float>(y2 - y1);
            const float m = static_cast<float>(x2 - x1) / h, zs = (z2 - z1) / h, ss = (s2 - s1) / h, us = (U2 - U1) / h,
                        vs = (V2 - V1) / h;
            for (int i = y1; i < y2; ++i) {
                // The long edge is measured from the top vertex and the short one from the middle
                // vertex, so each needs its own distance.
                const auto dl = static_cast<float>(i - y0), ds = static_cast<float>(i - y1);
                const float xlong = x0 + dl * mL, xshort = x1 + ds * m;
                // The sides are chosen per row by position, since these edges start apart and meet
                // at the bottom vertex.
                if (xlong < xshort)
                    row(i, xlong, xshort, z0 + dl * zLs, s0 + dl * sLs, U0 + dl * uLs, V0 + dl * vLs);
                else
                    row(i, xshort, xlong, z1 + ds * zs, s1 + ds * ss, U1 + ds * us, V1 + ds * vs);
            }
        }
    }
};

using vexo::test::Fn;
using vexo::test::kFns;

// Random scenes: small viewports with odd paddings, vertices well outside them (clipping on
// every side), depths and shades with non-representable fractions, texture coordinates that
// wrap, nearly collinear and exactly collinear triangles, and a depth buffer partly filled
// with values the triangle must beat.
TEST(TriangleModel, EveryFunctionWritesTheModelsBytesAndTheProbeAgrees) {
    // The fixed seed makes failures repeatable, and all scenes share this one stream: adding or
    // moving a draw changes everything after it.
    std::mt19937 rng(2024);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::vector<unsigned short> t16(65536 * 32), t24(32768);
    for (auto& e : t16) e = static_cast<unsigned short>(rng());
    for (auto& e : t24) e = static_cast<unsigned short>(rng());
    std::vector<unsigned char> tex16(65536 * 2), tex24(65536 * 3);
    for (auto& b : tex16) b = static_cast<unsigned char>(rng());
    for (auto& b : tex24) b = static_cast<unsigned char>(rng());

    for (int scene = 0; scene < 6000; ++scene) {
        const Fn& fn = kFns[scene % 8];
        // kind selects the special cases: 0 keeps vertices near the viewport, 1 throws them far
        // out, 2 uses depths beyond the 16.16 range, 3 zeroes the shades, 4 makes the points
        // collinear up to integer rounding, and 5 is ordinary.
        const int W = uniform(1, 40), H = uniform(1, 40), pad = uniform(0, 3), kind = uniform(0, 5);
        const int spread = kind == 0 ? 4 : (kind == 1 ? 2000 : 25);
        tagPOINT pts[3], tex[3];
        float depths[3], shades[3];
        for (int k = 0; k < 3; ++k) {
            pts[k] = {uniform(-spread, W + spread), uniform(-spread, H + spread)};
            depths[k] = kind == 2 ? real(-40000, 40000) : real(-60, 60);
            shades[k] = fn.bytes == 2 ? real(0, 31.99f) : real(0, 255.99f);
            if (kind == 3) shades[k] = 0;
            tex[k] = {uniform(-300, 300), uniform(-300, 300)};
        }
        if (kind == 4) pts[1] = {(pts[0].x + pts[2].x) / 2, (pts[0].y + pts[2].y) / 2};
        const int colour = static_cast<int>(rng());
        // The model receives only W and H, so the drawn bytes must not depend on the rectangle's
        // first two fields.
        const tagRECT vp{uniform(-3, 3), uniform(-3, 3), W, H};

        std::vector<unsigned char> buf(static_cast<std::size_t>((fn.bytes * W + pad) * H));
        for (auto& b : buf) b = static_cast<unsigned char>(rng());
        std::vector<std::int32_t> depth(static_cast<std::size_t>(W * H), INT32_MIN);
        for (auto& c : depth)
            if (uniform(0, 3) == 0) c = fixed(real(-60, 60));
        // Copied after the random fill, so both sides start from the same bytes, padding included.
        auto model_buf = buf;
        auto model_depth = depth;

        tagPOINT lib_pts[3], model_pts[3], lib_tex[3], model_tex[3];
        float lib_z[3], model_z[3], lib_s[3], model_s[3];
        std::memcpy(lib_pts, pts, sizeof pts);
        std::memcpy(model_pts, pts, sizeof pts);
        std::memcpy(lib_tex, tex, sizeof tex);
        std::memcpy(model_tex, tex, sizeof tex);
        std::memcpy(lib_z, depths, sizeof depths);
        std::memcpy(model_z, depths, sizeof depths);
        std::memcpy(lib_s, shades, sizeof shades);
        std::memcpy(model_s, shades, sizeof shades);

        unsigned short* table = fn.bytes == 2 ? t16.data() : t24.data();
        unsigned char* texture = fn.bytes == 2 ? tex16.data() : tex24.data();
        auto* zbuf = reinterpret_cast<float*>(depth.data());
        if (fn.flat) {
            fn.flat(vp, pad, table, lib_s, reinterpret_cast<char*>(buf.data()), colour, zbuf, lib_pts, lib_z);
        } else {
            fn.tex(vp, pad, table, lib_s, reinterpret_cast<char*>(buf.data()), zbuf, lib_pts, lib_tex, lib_z,
                   reinterpret_cast<char*>(texture));
        }
        Model m{W, H, pad, fn.bytes, fn.glass, fn.tex != nullptr, false, table, model_buf.data(), model_depth.data(),
                colour, texture};
        // Flat functions have no texture coordinates; pixel() ignores u and v for them.
        if (!fn.tex) std::memset(model_tex, 0, sizeof model_tex);
        m.run(model_pts, model_z, model_s, model_tex);

        SCOPED_TRACE(::testing::Message() << fn.name << " scene " << scene << " W " << W << " H " << H << " pad " << pad
                                          << " (" << pts[0].x << "," << pts[0].y << ") (" << pts[1].x << ","
                                          << pts[1].y << ") (" << pts[2].x << "," << pts[2].y << ")");
        ASSERT_EQ(depth, model_depth);
        ASSERT_EQ(buf, model_buf);
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(lib_pts[k].x, model_pts[k].x);
            ASSERT_EQ(lib_pts[k].y, model_pts[k].y);
            ASSERT_EQ(lib_z[k], model_z[k]);
            ASSERT_EQ(lib_s[k], model_s[k]);
            // Compared with the original tex, not model_tex, which the model reorders along with
            // the vertices.
            ASSERT_EQ(lib_tex[k].x, tex[k].x) << "texture coordinates are read only";
            ASSERT_EQ(lib_tex[k].y, tex[k].y);
        }

        // The hit test on the drawn buffer, from the unsorted vertices, at points in and around it.
        for (int q = 0; q < 12; ++q) {
            const tagPOINT at{uniform(-1, W), uniform(-1, H)};
            tagPOINT probe_pts[3], probe_model_pts[3], no_tex[3] = {};
            float probe_z[3], probe_model_z[3];
            std::memcpy(probe_pts, pts, sizeof pts);
            std::memcpy(probe_model_pts, pts, sizeof pts);
            std::memcpy(probe_z, depths, sizeof depths);
            std::memcpy(probe_model_z, depths, sizeof depths);
            const int got = TestTriangle(at, vp, 0, nullptr, zbuf, probe_pts, probe_z);
            // The null table and colour are never dereferenced, as probe mode does not reach
            // pixel(). Glass is off, so the rows a glass triangle skipped are tested too.
            Model p{W, H, pad, fn.bytes, false, false, true, nullptr, nullptr, depth.data(), 0, nullptr, at};
            p.run(probe_model_pts, probe_model_z, nullptr, no_tex);
            ASSERT_EQ(got, p.hit ? 1 : 0) << "probe at " << at.x << "," << at.y;
            for (int k = 0; k < 3; ++k) ASSERT_EQ(probe_pts[k].y, probe_model_pts[k].y);
        }
    }
}

}  // namespace
