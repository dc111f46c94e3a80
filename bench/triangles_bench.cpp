// Pixel throughput of the triangle functions in a 1024 x 768 buffer, for seeded random
// triangles of about 15, 150 and 10,000 pixels. Counter "Mpix/s": covered pixels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Vexo_Main.h"

namespace {

constexpr int kW = 1024, kH = 768;
constexpr int kTriangles = 256;

struct Tri {
    tagPOINT pts[3];
    float shades[3];
    float depths[3];
    tagPOINT tex[3];
};

// Random triangles of area close to `area` pixels, inside the buffer.
std::vector<Tri> make_triangles(double area, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Tri> out;
    while (out.size() < kTriangles) {
        const double size = std::sqrt(2.0 * area);
        const double cx = unit(rng) * (kW - size) + size / 2, cy = unit(rng) * (kH - size) + size / 2;
        Tri t{};
        for (int i = 0; i < 3; ++i) {
            t.pts[i] = {static_cast<std::int32_t>(cx + (unit(rng) - 0.5) * size * 1.4),
                        static_cast<std::int32_t>(cy + (unit(rng) - 0.5) * size * 1.4)};
            t.shades[i] = static_cast<float>(unit(rng) * 31.0);
            t.depths[i] = static_cast<float>(unit(rng) * 100.0);
            t.tex[i] = {static_cast<std::int32_t>(unit(rng) * 255), static_cast<std::int32_t>(unit(rng) * 255)};
        }
        const double twice = std::abs(double(t.pts[1].x - t.pts[0].x) * (t.pts[2].y - t.pts[0].y) -
                                      double(t.pts[1].y - t.pts[0].y) * (t.pts[2].x - t.pts[0].x));
        if (twice / 2 < area * 0.7 || twice / 2 > area * 1.3) continue;
        bool inside = true;
        for (const auto& p : t.pts) inside &= p.x >= 0 && p.x < kW && p.y >= 0 && p.y < kH;
        if (inside) out.push_back(t);
    }
    return out;
}

struct Scene {
    std::vector<char> colour = std::vector<char>(std::size_t{kW} * kH * 3);
    std::vector<std::int32_t> depth = std::vector<std::int32_t>(std::size_t{kW} * kH);
    std::vector<unsigned short> table = std::vector<unsigned short>(65536 * 32);
    std::vector<char> texture = std::vector<char>(65536 * 3);
    Scene() {
        for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<unsigned short>(i * 2654435761u >> 7);
        for (std::size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<char>(i * 31 >> 3);
    }
    float* zbuf() { return reinterpret_cast<float*>(depth.data()); }
};

// Every pixel covered counts: each triangle is drawn into a buffer whose depth is reset to
// "far" before the batch, and the triangles of a batch rarely overlap.
template <class Draw>
void run(benchmark::State& state, double area, Draw draw) {
    Scene scene;
    const std::vector<Tri> tris = make_triangles(area, 1234u + static_cast<unsigned>(area));
    // Covered pixels per batch, measured once through the depth buffer.
    std::int64_t pixels = 0;
    for (const Tri& src : tris) {
        std::fill(scene.depth.begin(), scene.depth.end(), INT32_MIN);
        Tri t = src;
        draw(scene, t);
        for (std::int32_t c : scene.depth) pixels += c != INT32_MIN;
    }
    std::int64_t drawn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(scene.depth.begin(), scene.depth.end(), INT32_MIN);
        state.ResumeTiming();
        for (const Tri& src : tris) {
            Tri t = src;
            draw(scene, t);
        }
        benchmark::ClobberMemory();
        drawn += pixels;
    }
    state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(drawn) / 1e6, benchmark::Counter::kIsRate);
    state.counters["px/tri"] = static_cast<double>(pixels) / kTriangles;
}

const tagRECT kViewport{0, 0, kW, kH};

void Gouro24(benchmark::State& state) {
    run(state, static_cast<double>(state.range(0)), [](Scene& s, Tri& t) {
        DrawGouroTriangle24(kViewport, 0, s.table.data(), t.shades, s.colour.data(), 0x00406080, s.zbuf(), t.pts,
                            t.depths);
    });
}

void Gouro16(benchmark::State& state) {
    run(state, static_cast<double>(state.range(0)), [](Scene& s, Tri& t) {
        DrawGouroTriangle(kViewport, 0, s.table.data(), t.shades, s.colour.data(), 0x1234, s.zbuf(), t.pts,
                          t.depths);
    });
}

void Textured24(benchmark::State& state) {
    run(state, static_cast<double>(state.range(0)), [](Scene& s, Tri& t) {
        DrawTexturedGouroTriangle24(kViewport, 0, s.table.data(), t.shades, s.colour.data(), s.zbuf(), t.pts, t.tex,
                                    t.depths, s.texture.data());
    });
}

}  // namespace

BENCHMARK(Gouro24)->Arg(15)->Arg(150)->Arg(10000)->ArgName("area");
BENCHMARK(Gouro16)->Arg(15)->Arg(150)->Arg(10000)->ArgName("area");
BENCHMARK(Textured24)->Arg(15)->Arg(150)->Arg(10000)->ArgName("area");
