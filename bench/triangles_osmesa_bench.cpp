// The peer of the triangle benchmarks: Mesa's llvmpipe through OSMesa drawing the frames of
// triangles_bench (the Gouraud triangles: per-vertex grey from the shade, depth test, a flat
// RGB buffer), glClear of the depth and glFinish every frame. llvmpipe uses LP_NUM_THREADS
// threads (default: one per core); bench/triangle-report runs it with 1 and with all.
// Counters: Mpix/s (covered pixels, counted by the walk), threads.
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "triangle_rounds.hpp"

namespace {

using namespace vexo::bench;

struct Context {
    std::vector<unsigned char> colour = std::vector<unsigned char>(std::size_t{kW} * kH * 3);
    OSMesaContext ctx = nullptr;
    Context() {
        ctx = OSMesaCreateContextExt(OSMESA_RGB, 24, 0, 0, nullptr);
        if (ctx && !OSMesaMakeCurrent(ctx, colour.data(), GL_UNSIGNED_BYTE, kW, kH)) {
            OSMesaDestroyContext(ctx);
            ctx = nullptr;
        }
        if (!ctx) return;
        glViewport(0, 0, kW, kH);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kW, kH, 0, -1, 1);  // pixel coordinates, y down, z_ndc = -z
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_GREATER);  // nearer is larger, as in our depth buffer
        glClearDepth(0.0);
        glShadeModel(GL_SMOOTH);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
    }
    ~Context() {
        if (ctx) OSMesaDestroyContext(ctx);
    }
};

void Llvmpipe(benchmark::State& state, SizeClass size, SceneKind kind) {
    static Context context;
    if (!context.ctx) {
        state.SkipWithError("OSMesa gave no RGB context");
        return;
    }
    const std::vector<Tri>& tris = frame_of(size, kind, 3);
    std::vector<float> xyz;
    std::vector<unsigned char> rgb;
    for (const Tri& t : tris) {
        for (int i = 0; i < 3; ++i) {
            xyz.insert(xyz.end(), {float(t.pts[i].x), float(t.pts[i].y), -t.depths[i] / 32768.0f});
            const auto grey = static_cast<unsigned char>(t.shades[i]);
            rgb.insert(rgb.end(), {grey, grey, grey});
        }
    }
    // Covered pixels as the walk counts them.
    Frame frame;
    frame.clear_depth();
    WalkTarget target{kW, kH, false, frame.colour_bytes(), frame.depth.data(), frame.table.data(), nullptr};
    long covered = 0;
    for (const Tri& t : tris) covered += walk_triangle<3, false>(target, t.pts, t.depths, t.shades, nullptr, 0);

    glVertexPointer(3, GL_FLOAT, 0, xyz.data());
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, rgb.data());
    for (auto _ : state) {
        glClear(GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(xyz.size() / 3));
        glFinish();
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.counters["threads"] = threads ? std::atof(threads) : 0.0;
    state.counters["Mpix/s"] =
        benchmark::Counter(static_cast<double>(covered) * static_cast<double>(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate);
}

const int kRegistered = [] {
    for (SceneKind kind : {SceneKind::front, SceneKind::mixed}) {
        for (SizeClass size : {SizeClass::small, SizeClass::medium, SizeClass::large}) {
            const std::string name = std::string("llvmpipe/") + size_name(size) + "/" + kind_name(kind);
            benchmark::RegisterBenchmark(name.c_str(), [size, kind](benchmark::State& s) { Llvmpipe(s, size, kind); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.2);
        }
    }
    return 0;
}();

}  // namespace
