// vexo convert's steps in memory on sydney.md2 of assimp-testmodels (679 triangles, 198
// animation frames): the export mesh, each writer, and the JSON model written and read.
//
//     build/default/bin/convert_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "mesh_writers.hpp"
#include "model_json.hpp"
#include "vexo_host/host.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vexo;

const fs::path kModel = "/usr/share/assimp/models/MD2/sydney.md2";

// The model imported once through the built plug-in, without textures.
struct Imported {
    // A missing plug-in or model file leaves ok false. The && tests the plug-in first, so a null
    // one is never dereferenced.
    Imported() {
        std::string error;
        plugin = host::Plugin::Load((fs::path(VEXO_BIN_DIR) / "ImportMD2.so").string(), error);
        if (plugin && fs::exists(kModel)) ok = host.Run(*plugin, kModel.c_str()).result == 1;
    }
    host::Host host;
    // Declared after host and so destroyed before it: the plug-in goes while the host still
    // exists.
    std::unique_ptr<host::Plugin> plugin;
    bool ok = false;
    convert::ConvertInput Input() { return {host.model(), {}, {}, "sydney"}; }
};

// The first benchmark to call this pays for the import, ahead of its own timed loop, and the rest
// share the result. SkipWithError does not return from the caller: setup before its loop still
// runs, and then the loop makes no passes.
Imported& Model(benchmark::State& state) {
    static Imported imported;
    if (!imported.ok) state.SkipWithError("needs ImportMD2 and assimp-testmodels' sydney.md2");
    return imported;
}

void Done(benchmark::State& state, const host::Model& m) {
    // Counts faces of the source model, so all the benchmarks here report comparable faces per
    // second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * m.faces.size()));
}

void BM_ExportMesh(benchmark::State& state) {
    Imported& m = Model(state);
    for (auto _ : state) benchmark::DoNotOptimize(convert::BuildExportMesh(m.Input()));
    Done(state, m.host.model());
}

// One writer after the export mesh: 0 glb, 1 obj, 2 ply, 3 stl.
void BM_Write(benchmark::State& state) {
    Imported& m = Model(state);
    // Built ahead of the loop so that only the writer is timed.
    const convert::ExportMesh mesh = convert::BuildExportMesh(m.Input());
    std::string bytes;
    std::vector<std::string> notes;
    std::vector<convert::OutputFile> files;
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0: convert::WriteGltf(m.Input(), mesh, true, bytes, notes); break;
            // The comma clears the list before each write, so files from earlier passes do not
            // pile up.
            case 1: files.clear(), convert::WriteObj(m.Input(), mesh, "sydney.obj", files); break;
            case 2: convert::WritePly(mesh, bytes); break;
            case 3: convert::WriteStl(mesh, bytes); break;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    Done(state, m.host.model());
}

void BM_JsonWrite(benchmark::State& state) {
    Imported& m = Model(state);
    for (auto _ : state) {
        // A new stream for each pass, so growing its buffer is part of the measured time.
        std::ostringstream out;
        convert::WriteModelJson(m.host.model(), out);
        benchmark::DoNotOptimize(out.tellp());
    }
    Done(state, m.host.model());
}

void BM_JsonRead(benchmark::State& state) {
    Imported& m = Model(state);
    std::ostringstream out;
    convert::WriteModelJson(m.host.model(), out);
    const std::string text = out.str();
    // A view into text, not a copy, so text has to outlive the loop.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (auto _ : state) {
        // Each pass reads into an empty model, and destroying that model is timed too.
        host::Model back;
        std::string error;
        if (!convert::ReadModelJson(bytes, back, error)) state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    Done(state, m.host.model());
}

BENCHMARK(BM_ExportMesh)->Unit(benchmark::kMillisecond);
// The range 0 to 3 matches the cases of the switch in BM_Write; a new writer needs a case, a wider
// range and a longer argument name.
BENCHMARK(BM_Write)->ArgName("glb0_obj1_ply2_stl3")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonRead)->Unit(benchmark::kMillisecond);

}  // namespace
