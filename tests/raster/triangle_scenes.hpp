// Seeded random scenes that compare a set of triangle functions with the reference walk
// byte for byte: colour and depth buffers, the reordered vertex, shade and depth arrays, the
// untouched texture coordinates and the hit test's answers. No test framework here: the
// Windows check under Wine runs the same scenes against Vexo_Main.dll.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "reference_rasteriser.hpp"
#include "vexo/api.h"

namespace vexo::test {

using FlatTri = void (*)(tagRECT, int, unsigned short*, float*, char*, int, float*, tagPOINT*, float*);
using TexTri = void (*)(tagRECT, int, unsigned short*, float*, char*, float*, tagPOINT*, tagPOINT*, float*, char*);
using ProbeTri = int (*)(tagPOINT, tagRECT, int, char*, float*, tagPOINT*, float*);

// The nine functions in one order: 16-bit, 24-bit, glass 16, glass 24; the same textured;
// then the hit test.
struct TriangleSet {
    FlatTri flat[4];
    TexTri tex[4];
    ProbeTri probe;
};

inline constexpr int kTriangleFunctions = 9;
inline const char* const kTriangleNames[kTriangleFunctions] = {
    "DrawGouroTriangle",          "DrawGouroTriangle24",         "DrawGouroGlassTriangle",
    "DrawGouroGlassTriangle24",   "DrawTexturedGouroTriangle",   "DrawTexturedGouroTriangle24",
    "DrawTexturedGouroGlassTriangle", "DrawTexturedGouroGlassTriangle24", "TestTriangle"};

inline TriangleSet reference_set() {
    namespace r = reference;
    using P16 = r::Pixel16;
    using P24 = r::Pixel24;
    return {{r::flat<P16, r::AllRows>, r::flat<P24, r::AllRows>, r::flat<P16, r::GlassRows>, r::flat<P24, r::GlassRows>},
            {r::textured<P16, r::AllRows>, r::textured<P24, r::AllRows>, r::textured<P16, r::GlassRows>,
             r::textured<P24, r::GlassRows>},
            r::test_triangle};
}

// Tables, textures and the random source the scenes share.
class SceneBench {
public:
    explicit SceneBench(unsigned seed) : rng_(seed), table16_(65536 * 32), table24_(32768), tex16_(65536 * 2), tex24_(65536 * 3) {
        for (auto& e : table16_) e = static_cast<unsigned short>(rng_());
        for (auto& e : table24_) e = static_cast<unsigned short>(rng_());
        for (auto& b : tex16_) b = static_cast<unsigned char>(rng_());
        for (auto& b : tex24_) b = static_cast<unsigned char>(rng_());
    }

    // Draws scene number `scene` of function `fn` (0-8) with both sets; "" when every byte
    // agrees, else what differs.
    std::string compare(const TriangleSet& tested, const TriangleSet& reference, int fn, long scene) {
        Scene s = make_scene(fn, scene);
        const bool wide = fn % 2 == 1 || fn == 8;
        const int bytes = wide ? 3 : 2;
        const std::size_t colour_size = static_cast<std::size_t>((bytes * s.w + s.pad) * s.h);
        std::vector<unsigned char> colour(colour_size);
        fill(colour);
        std::vector<std::int32_t> depth(static_cast<std::size_t>(s.w) * s.h, INT32_MIN);
        if (s.depth_fill > 0) {
            for (auto& c : depth) {
                const std::uint64_t r = next();
                if ((r & 0xFF) < s.depth_fill) c = static_cast<std::int32_t>(r >> 32) >> s.depth_shift;
            }
        }
        unsigned short* table = wide ? table24_.data() : table16_.data();
        char* texture = reinterpret_cast<char*>(wide ? tex24_.data() : tex16_.data());

        struct Run {
            std::vector<unsigned char> colour;
            std::vector<std::int32_t> depth;
            tagPOINT pts[3], tex[3];
            float z[3], s[3];
            int hits[8];
        };
        auto run = [&](const TriangleSet& set) {
            Run r{colour, depth, {}, {}, {}, {}, {}};
            std::memcpy(r.pts, s.pts, sizeof r.pts);
            std::memcpy(r.tex, s.tex, sizeof r.tex);
            std::memcpy(r.z, s.z, sizeof r.z);
            std::memcpy(r.s, s.s, sizeof r.s);
            auto* buffer = reinterpret_cast<char*>(r.colour.data());
            auto* zbuf = reinterpret_cast<float*>(r.depth.data());
            if (fn < 4) {
                set.flat[fn](s.vp, s.pad, table, r.s, buffer, s.colour, zbuf, r.pts, r.z);
            } else if (fn < 8) {
                set.tex[fn - 4](s.vp, s.pad, table, r.s, buffer, zbuf, r.pts, r.tex, r.z, texture);
            } else {
                // The hit test on a buffer where the reference drew the triangle, from the
                // unsorted arrays every time.
                tagPOINT p[3];
                float z[3];
                std::memcpy(p, s.pts, sizeof p);
                std::memcpy(z, s.z, sizeof z);
                reference.flat[1](s.vp, s.pad, table, r.s, buffer, s.colour, zbuf, p, z);
                for (int q = 0; q < 8; ++q) {
                    std::memcpy(r.pts, s.pts, sizeof r.pts);
                    std::memcpy(r.z, s.z, sizeof r.z);
                    r.hits[q] = set.probe(s.probes[q], s.vp, 0, nullptr, zbuf, r.pts, r.z);
                }
            }
            return r;
        };
        const Run got = run(tested);
        const Run want = run(reference);

        std::ostringstream why;
        if (got.colour != want.colour) why << " colour bytes differ";
        if (got.depth != want.depth) why << " depth cells differ";
        if (std::memcmp(got.pts, want.pts, sizeof got.pts) || std::memcmp(got.z, want.z, sizeof got.z) ||
            std::memcmp(got.s, want.s, sizeof got.s))
            why << " reordered arrays differ";
        if (std::memcmp(got.tex, s.tex, sizeof got.tex)) why << " texture coordinates changed";
        if (std::memcmp(got.hits, want.hits, sizeof got.hits)) why << " hit test answers differ";
        if (why.str().empty()) return {};
        std::ostringstream out;
        out << kTriangleNames[fn] << " scene " << scene << ":" << why.str() << " (viewport " << s.w << "x" << s.h
            << " pad " << s.pad << ", vertices";
        for (const tagPOINT& p : s.pts) out << " (" << p.x << "," << p.y << ")";
        out << ", depths " << s.z[0] << " " << s.z[1] << " " << s.z[2] << ", shades " << s.s[0] << " " << s.s[1]
            << " " << s.s[2] << ")";
        return out.str();
    }

private:
    struct Scene {
        int w, h, pad, colour;
        tagRECT vp;
        tagPOINT pts[3], tex[3], probes[8];
        float z[3], s[3];
        unsigned depth_fill;
        int depth_shift;
    };

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    // splitmix64: cheap bulk bytes for buffers.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    void fill(std::vector<unsigned char>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            const std::uint64_t r = next();
            std::memcpy(bytes.data() + i, &r, std::min<std::size_t>(8, bytes.size() - i));
        }
    }

    // Small viewports mostly; wide ones for long spans. Vertices far outside (clipping on
    // every border), degenerate and collinear ones, saturating depths and gradients, shades
    // that leave the table row, wrapping texture coordinates, a depth buffer partly holding
    // values the triangle must beat.
    Scene make_scene(int fn, long scene) {
        Scene s{};
        const bool wide_pixels = fn % 2 == 1 || fn == 8;
        const float top = wide_pixels ? 256.0f : 32.0f;
        const bool big = uniform(0, 3) == 0;
        s.w = big ? uniform(1, 300) : uniform(1, 40);
        s.h = big ? uniform(1, 80) : uniform(1, 40);
        s.pad = uniform(0, 3);
        s.colour = static_cast<int>(rng_());
        s.vp = {uniform(-3, 3), uniform(-3, 3), s.w, s.h};
        const int kind = uniform(0, 9);
        const int spread = kind == 0 ? 4 : kind == 1 ? 2000 : kind == 2 ? 40000000 : 30;
        for (int k = 0; k < 3; ++k) {
            s.pts[k] = {uniform(-spread, s.w + spread), uniform(-spread, s.h + spread)};
            s.z[k] = kind == 3 ? real(-40000, 40000) : real(-60, 60);
            s.s[k] = real(0, top - 0.01f);
            if (kind == 4) s.s[k] = 0;
            if (kind == 5) s.s[k] = real(-2, top + 2);  // leaves the row
            if (kind == 6) s.s[k] = static_cast<float>(uniform(0, 1)) * (top - 1.0f);
            s.tex[k] = kind == 7 ? tagPOINT{uniform(-100000, 100000), uniform(-100000, 100000)}
                                 : tagPOINT{uniform(-300, 300), uniform(-300, 300)};
        }
        if (kind == 8) s.pts[1] = {(s.pts[0].x + s.pts[2].x) / 2, (s.pts[0].y + s.pts[2].y) / 2};  // collinear
        if (kind == 9) s.pts[uniform(0, 2)].y = s.pts[uniform(0, 2)].y;  // flat top or bottom
        if (scene % 97 == 0) s.pts[2] = s.pts[uniform(0, 1)];  // two vertices in one
        s.depth_fill = uniform(0, 2) * 100;  // of 256 cells
        s.depth_shift = uniform(0, 1) ? 0 : 10;  // the whole range, or close to the triangle's
        for (auto& p : s.probes) p = {uniform(-1, s.w), uniform(-1, s.h)};
        return s;
    }

    std::mt19937 rng_;
    std::uint64_t state_ = 0;
    std::vector<unsigned short> table16_, table24_;
    std::vector<unsigned char> tex16_, tex24_;
};

}  // namespace vexo::test
