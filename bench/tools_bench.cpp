// The splitters' run over a grid mesh with every point selected, normals, bindings and a
// texture face for every face: each face is divided in four, each interior edge shared by
// two faces. Reported per face: ns_per_face (Google Benchmark prints inverted rates with
// an "s" suffix; the number is nanoseconds per face). It should not grow with the mesh.
//
//   build/<dir>/bin/tools_bench
// SplitLinearSearch is the same run with the linear lookups, to show the quadratic growth
// the index structures remove.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "splitcore/smooth.hpp"
#include "splitcore/split.hpp"
#include "vexo_host/host.hpp"

namespace {

using namespace vexo;

using Grid = host::Tables;

// A (w x h)-cell grid, two faces per cell, bent into a bump so the normals differ.
Grid MakeGrid(int faces) {
    const int w = static_cast<int>(std::sqrt(faces / 2.0));
    const int h = faces / 2 / w;
    Grid g;
    for (int y = 0; y <= h; ++y) {
        for (int x = 0; x <= w; ++x) {
            PointRecord p{};
            p.x = static_cast<float>(x);
            p.z = static_cast<float>(y);
            p.y = std::sin(static_cast<float>(x) * 0.1f) * std::cos(static_cast<float>(y) * 0.1f);
            p.selected = 1;
            g.points.push_back(p);
            const int index = static_cast<int>(g.points.size()) - 1;
            NormalRecord n{};
            n.x = -0.1f * std::cos(static_cast<float>(x) * 0.1f);
            n.y = 1;
            n.point = index;
            g.normals.push_back(n);
            g.bindings.push_back(BindingRecord{0, index % 17, index});  // 17 connections
        }
    }
    const auto at = [w](int x, int y) { return y * (w + 1) + x; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            g.faces.push_back(FaceRecord{{at(x, y), at(x + 1, y), at(x + 1, y + 1)}, 0x30C1, 0x9B9B9B});
            g.faces.push_back(FaceRecord{{at(x, y), at(x + 1, y + 1), at(x, y + 1)}, 0x30C1, 0x9B9B9B});
        }
    }
    g.connections.resize(17);
    for (std::size_t c = 1; c < g.connections.size(); ++c) g.connections[c].parent = static_cast<std::uint16_t>(c - 1);
    g.texture_names.resize(1);
    for (std::size_t f = 0; f < g.faces.size(); ++f) {
        TextureFaceRecord t{};
        t.face = static_cast<int>(f);
        t.uv[1][0] = 255;
        t.uv[2][1] = 255;
        g.texture_faces.push_back(t);
    }
    return g;
}

template <bool kSmooth, split::Lookup kLookup = split::Lookup::Indexed>
void Split(benchmark::State& state) {
    const Grid g = MakeGrid(static_cast<int>(state.range(0)));
    const split::Received in{g.faces, g.points, g.texture_faces, g.bindings, g.normals};
    const float factor = 0.5f;
    std::size_t edges = 0;
    for (auto _ : state) {
        split::Run run(in, kLookup);
        run.divide_faces();
        if constexpr (kSmooth) {
            run.make_new_points(smooth::place_smoothed, &factor);
        } else {
            run.make_new_points(split::place_midpoint, nullptr);
        }
        edges = run.edge_count();
        benchmark::DoNotOptimize(run.points.data());
    }
    const auto faces = static_cast<double>(g.faces.size());
    state.counters["faces"] = faces;
    state.counters["new_points"] = static_cast<double>(edges);
    state.counters["ns_per_face"] =
        benchmark::Counter(faces * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SplitMidpoint(benchmark::State& state) { Split<false>(state); }
void SplitSmoothed(benchmark::State& state) { Split<true>(state); }
// The same run answering every lookup by scanning from the start: for contrast only.
void SplitLinearSearch(benchmark::State& state) { Split<false, split::Lookup::Linear>(state); }

// The whole run of the built EdgeSplitter through the reference host: fetching (the host
// copies every table into a new array), dividing, sending (the host copies the tables
// back) and the host's check of the invariants after the run. Resetting the model is not
// timed.
void EdgeSplitterThroughHost(benchmark::State& state) {
    const Grid g = MakeGrid(static_cast<int>(state.range(0)));
    std::string error;
    const auto plugin = host::Plugin::Load(std::string(VEXO_BIN_DIR) + "/EdgeSplitter.so", error);
    if (plugin == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    host::Host h;
    for (auto _ : state) {
        state.PauseTiming();
        static_cast<host::Tables&>(h.model()) = g;
        state.ResumeTiming();
        const host::RunResult run = h.Run(*plugin);
        if (run.result != 1 || !run.violations.empty()) state.SkipWithError("the run failed");
    }
    const auto faces = static_cast<double>(g.faces.size());
    state.counters["faces"] = faces;
    state.counters["ns_per_face"] =
        benchmark::Counter(faces * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(EdgeSplitterThroughHost)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(SplitMidpoint)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(SplitSmoothed)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(SplitLinearSearch)->Arg(2'500)->Arg(5'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
