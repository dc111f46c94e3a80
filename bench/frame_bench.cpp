// The plug-in frame's costs: filling a RecordArray (linear growth moves the whole storage
// every 10000 records) and a whole Vexo Area run on the reference host (three get answers,
// three copies in and out).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "vexo_host/host.hpp"
#include "vexo_plugin/record_array.hpp"
#include "vexo_plugin/records.hpp"

namespace {

void BM_RecordArrayFill(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        vexo::plugin::RecordArray a(vexo::plugin::kKindPoints);
        for (int i = 0; i < n; ++i) a.Add(vexo::PointRecord{static_cast<float>(i), 0, 0, 0, 0, 0});
        benchmark::DoNotOptimize(a.GetData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RecordArrayFill)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_AreaRun(benchmark::State& state) {
    std::string error;
    auto area = vexo::host::Plugin::Load(std::string(VEXO_BIN_DIR) + "/Vexo Area.so", error);
    if (!area) {
        state.SkipWithError(error.c_str());
        return;
    }
    vexo::host::Host host;
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        host.model().points.assign(n, vexo::PointRecord{});
        for (std::size_t i = 0; i < n; ++i) host.model().points[i].x = static_cast<float>(i % 1000);
        host.model().faces.assign(n, vexo::FaceRecord{{0, 0, 0}, 0, 0});
        host.model().dimensions.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(host.Run(*area).result);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AreaRun)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
