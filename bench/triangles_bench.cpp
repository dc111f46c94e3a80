// Every triangle function and TestTriangle against the straightforward walk of
// triangle_walk.hpp, in one process on the same seeded frames: a 1024 x 768 buffer, about
// 4 million covered pixels a frame (small = about 15 px, medium = about 150 px, large =
// about 10,000 px a triangle), depth cleared every frame. Scene "front": each triangle is
// nearer than the ones before, so every pixel passes the depth test; scene "mixed": random
// depths, about half the pixels fail it.
//
// Each iteration draws the frame with ours and with the walk, interleaved, so the machine's
// noise hits both alike. The time reported is ours; counters: Mpix/s and Mtri/s (ours),
// walk_Mpix/s, and ratio = walk time / our time (above 1: we are faster). TestTriangle is
// timed against the walk drawing only the tested row. Run with --benchmark_repetitions=5
// for medians; bench/triangle-report prints the table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "Vexo_Main.h"
#include "triangle_scenes.hpp"
#include "triangle_walk.hpp"

namespace {

using namespace vexo::bench;
using Clock = std::chrono::steady_clock;

struct Function {
    const char* name;
    int bytes;
    bool textured, glass, probe;
    void (*flat)(tagRECT, int, unsigned short*, float*, char*, int, float*, tagPOINT*, float*);
    void (*tex)(tagRECT, int, unsigned short*, float*, char*, float*, tagPOINT*, tagPOINT*, float*, char*);
};

const Function kFunctions[] = {
    {"DrawGouroTriangle24", 3, false, false, false, DrawGouroTriangle24, nullptr},
    {"DrawGouroTriangle", 2, false, false, false, DrawGouroTriangle, nullptr},
    {"DrawTexturedGouroTriangle24", 3, true, false, false, nullptr, DrawTexturedGouroTriangle24},
    {"DrawTexturedGouroTriangle", 2, true, false, false, nullptr, DrawTexturedGouroTriangle},
    {"DrawGouroGlassTriangle24", 3, false, true, false, DrawGouroGlassTriangle24, nullptr},
    {"DrawGouroGlassTriangle", 2, false, true, false, DrawGouroGlassTriangle, nullptr},
    {"DrawTexturedGouroGlassTriangle24", 3, true, true, false, nullptr, DrawTexturedGouroGlassTriangle24},
    {"DrawTexturedGouroGlassTriangle", 2, true, true, false, nullptr, DrawTexturedGouroGlassTriangle},
    {"TestTriangle", 3, false, false, true, nullptr, nullptr},
};

constexpr int kColour24 = 0x00406080, kColour16 = 0x1234;

long walk(const Function& f, const WalkTarget& target, const Tri& t) {
    const int colour = f.bytes == 2 ? kColour16 : kColour24;
    if (f.bytes == 2) {
        return f.textured ? walk_triangle<2, true>(target, t.pts, t.depths, t.shades, t.tex, colour)
                          : walk_triangle<2, false>(target, t.pts, t.depths, t.shades, nullptr, colour);
    }
    return f.textured ? walk_triangle<3, true>(target, t.pts, t.depths, t.shades, t.tex, colour)
                      : walk_triangle<3, false>(target, t.pts, t.depths, t.shades, nullptr, colour);
}

void ours(const Function& f, Frame& frame, Tri t) {
    const tagRECT vp = frame.viewport();
    if (f.probe) {
        benchmark::DoNotOptimize(TestTriangle(t.probe, vp, 0, nullptr, frame.zbuf(), t.pts, t.depths));
    } else if (f.flat) {
        f.flat(vp, 0, frame.table.data(), t.shades, frame.buffer(), f.bytes == 2 ? kColour16 : kColour24,
               frame.zbuf(), t.pts, t.depths);
    } else {
        f.tex(vp, 0, frame.table.data(), t.shades, frame.buffer(), frame.zbuf(), t.pts, t.tex, t.depths,
              frame.texture_of(f.bytes));
    }
}

// Frames are made once per size, scene and pixel size and shared by the functions.
const std::vector<Tri>& frame_of(SizeClass size, SceneKind kind, int bytes) {
    static std::map<std::tuple<SizeClass, SceneKind, int>, std::vector<Tri>> made;
    auto [at, fresh] = made.try_emplace({size, kind, bytes});
    if (fresh) at->second = make_frame(size, kind, bytes, 1234u + static_cast<unsigned>(size));
    return at->second;
}

void Triangles(benchmark::State& state, const Function& f, SizeClass size, SceneKind kind) {
    Frame frame;
    const std::vector<Tri>& tris = frame_of(size, kind, f.bytes);
    WalkTarget target{kW, kH, f.glass, frame.colour_bytes(), frame.depth.data(), frame.table.data(),
                      frame.texture_bytes(f.bytes)};
    // The hit test looks at a depth buffer that holds the frame; the walk draws the one row.
    if (f.probe) {
        frame.clear_depth();
        for (const Tri& t : tris) walk(f, target, t);
    }
    const std::vector<std::int32_t> drawn_depth = frame.depth;

    long pixels = 0;
    double ours_s = 0, walk_s = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const auto reset = [&] { f.probe ? void(frame.depth = drawn_depth) : frame.clear_depth(); };
        reset();
        const auto t0 = Clock::now();
        for (const Tri& t : tris) ours(f, frame, t);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        reset();
        long covered = 0;
        const auto t2 = Clock::now();
        for (const Tri& t : tris) {
            if (f.probe) target.row_only = t.probe.y;
            covered += walk(f, target, t);
        }
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();
        const double mine = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(mine);
        ours_s += mine;
        walk_s += std::chrono::duration<double>(t3 - t2).count();
        pixels += covered;
        ++frames;
    }
    const double tri_count = static_cast<double>(tris.size()) * static_cast<double>(frames);
    state.counters["Mpix/s"] = f.probe ? 0.0 : static_cast<double>(pixels) / ours_s / 1e6;
    state.counters["walk_Mpix/s"] = f.probe ? 0.0 : static_cast<double>(pixels) / walk_s / 1e6;
    state.counters["Mtri/s"] = tri_count / ours_s / 1e6;
    state.counters["ratio"] = walk_s / ours_s;
    state.counters["px/tri"] = static_cast<double>(pixels) / tri_count;
}

const int kRegistered = [] {
    for (const Function& f : kFunctions) {
        for (SceneKind kind : {SceneKind::front, SceneKind::mixed}) {
            if (f.probe && kind == SceneKind::mixed) continue;
            for (SizeClass size : {SizeClass::small, SizeClass::medium, SizeClass::large}) {
                const std::string name = std::string(f.name) + "/" + size_name(size) + "/" + kind_name(kind);
                benchmark::RegisterBenchmark(name.c_str(), [&f, size, kind](benchmark::State& s) {
                    Triangles(s, f, size, kind);
                })->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.2);
            }
        }
    }
    return 0;
}();

}  // namespace
