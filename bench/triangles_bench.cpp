// Every triangle function and TestTriangle against the straightforward walk of
// triangle_walk.hpp, in one process on the same seeded frames: a 1024 x 768 buffer, about
// 4 million covered pixels a frame (small = about 15 px, medium = about 150 px, large =
// about 10,000 px a triangle), depth cleared every frame. Scene "front": each triangle is
// nearer than the ones before, so every pixel passes the depth test; scene "mixed": random
// depths, about half the pixels fail it; scene "mesh": layers of a grid mesh drawn in
// raster order with smooth shades, as a model's faces come (every pixel passes).
//
// Each iteration draws the frame with ours and with the walk, interleaved, so the machine's
// noise hits both alike. The time reported is ours; counters: Mpix/s and Mtri/s (ours),
// walk_Mpix/s, and ratio = walk time / our time (above 1: we are faster). TestTriangle is
// timed against the walk drawing only the tested row: a point on each triangle's middle row,
// or, for TestTrianglePick, the frame's centre for every triangle, as a click picks. Run with
// --benchmark_repetitions=5 for medians; bench/triangle-report prints the table.
#include <benchmark/benchmark.h>

#include <string>

#include "triangle_rounds.hpp"

namespace {

using namespace vexo::bench;

void Triangles(benchmark::State& state, const Function& f, SizeClass size, SceneKind kind) {
    Comparison comparison(f, size, kind);
    Round total;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const Round r = comparison.round();
        state.SetIterationTime(r.ours_s);
        total.ours_s += r.ours_s;
        total.walk_s += r.walk_s;
        total.covered += r.covered;
        ++frames;
    }
    const double tri_count = static_cast<double>(comparison.triangles()) * static_cast<double>(frames);
    const auto pixels = static_cast<double>(total.covered);
    state.counters["Mpix/s"] = f.probe ? 0.0 : pixels / total.ours_s / 1e6;
    state.counters["walk_Mpix/s"] = f.probe ? 0.0 : pixels / total.walk_s / 1e6;
    state.counters["Mtri/s"] = tri_count / total.ours_s / 1e6;
    state.counters["ratio"] = total.walk_s / total.ours_s;
    state.counters["px/tri"] = pixels / tri_count;
}

const int kRegistered = [] {
    for (const Function& f : kFunctions) {
        for (SceneKind kind : {SceneKind::front, SceneKind::mixed, SceneKind::mesh}) {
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
