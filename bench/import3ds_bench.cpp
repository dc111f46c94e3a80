// Import3DS on the assimp test corpus and on a writer-made file of 50 meshes x 10,000
// faces: the whole import through the reference host (file read, parse, records, the five
// sends the host copies), the parse alone from memory, and, where the libraries are
// present, lib3ds (lib3ds_file_load + lib3ds_file_free) and libassimp's ReadFile with no
// post-processing on the same file. Bytes per second are file bytes. Versus/ runs our
// import and lib3ds's in alternate rounds, so that the machine's noise hits both alike,
// and reports lib3ds's time over ours as `ratio`.
//
//     build/default/bin/import3ds_bench --benchmark_counters_tabular=true
//     build/default/bin/import3ds_bench --benchmark_filter=50x10000 --benchmark_repetitions=5
//         --benchmark_report_aggregates_only=true   (one line)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <vexo_common/byte_reader.hpp>

#include "3ds_model.hpp"
#include "vexo_host/host.hpp"
#include "vexo_writers/writer3ds.hpp"

#ifdef VEXO_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif
#ifdef VEXO_HAVE_LIB3DS
#include <lib3ds/file.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace vexo::test3ds;

// 50 meshes, each a 101 x 51 grid of vertices (5,151) with 10,000 faces in one group.
std::vector<std::uint8_t> large_file() {
    Chunk editor(0x3D3D);
    editor.add(material("Grid", "grid.bmp"));
    for (int m = 0; m < 50; ++m) {
        std::vector<V3> v;
        std::vector<UV> uv;
        std::vector<Tri> f;
        constexpr int kW = 101, kH = 51;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                v.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(m)});
                uv.push_back({x / 100.0f, y / 50.0f});
            }
        for (int y = 0; y + 1 < kH; ++y)
            for (int x = 0; x + 1 < kW; ++x) {
                const auto i = static_cast<std::uint16_t>(y * kW + x);
                f.push_back({i, static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + kW + 1)});
                f.push_back({i, static_cast<std::uint16_t>(i + kW + 1), static_cast<std::uint16_t>(i + kW)});
            }
        std::vector<std::uint16_t> all(f.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint16_t>(i);
        Chunk faces = face_list(f);
        faces.add(face_group("Grid", all));
        editor.add(mesh_object("Mesh" + std::to_string(m), {vertex_list(v), faces, mapping(uv)}));
    }
    return Chunk(0x4D4D).add(editor).bytes();
}

struct Shared {
    Shared() {
        std::string error;
        plugin = vexo::host::Plugin::Load((fs::path(VEXO_BIN_DIR) / "Import3DS.so").string(), error);
    }
    vexo::host::Host host;
    std::unique_ptr<vexo::host::Plugin> plugin;
};

Shared& shared() {
    static Shared s;
    return s;
}

void BM_Import3DS(benchmark::State& state, std::string path) {
    Shared& s = shared();
    if (!s.plugin) {
        state.SkipWithError("Import3DS.so not found");
        return;
    }
    for (auto _ : state) {
        auto r = s.host.Run(*s.plugin, path.c_str());
        if (r.result != 1) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(r.result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fs::file_size(path)));
}

void BM_Parse3DS(benchmark::State& state, std::string path) {
    const auto bytes = vexo::read_whole_file(path.c_str()).value_or(std::vector<std::uint8_t>{});
    for (auto _ : state) {
        vexo::import3ds::Model model;
        benchmark::DoNotOptimize(vexo::import3ds::parse(bytes, model));
        benchmark::DoNotOptimize(model.meshes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

#ifdef VEXO_HAVE_ASSIMP
void BM_AssimpRead(benchmark::State& state, std::string path) {
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        benchmark::DoNotOptimize(scene);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fs::file_size(path)));
}
#endif

#ifdef VEXO_HAVE_LIB3DS
void BM_Lib3dsLoad(benchmark::State& state, std::string path) {
    for (auto _ : state) {
        Lib3dsFile* file = lib3ds_file_load(path.c_str());
        if (file == nullptr) state.SkipWithError("lib3ds_file_load failed");
        benchmark::DoNotOptimize(file);
        if (file != nullptr) lib3ds_file_free(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fs::file_size(path)));
}

// Seconds that `f` takes once.
template <class F>
double seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Our whole import and lib3ds's load of the same file, one after the other in each round.
void BM_Versus(benchmark::State& state, std::string path) {
    Shared& s = shared();
    if (!s.plugin) {
        state.SkipWithError("Import3DS.so not found");
        return;
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        ours += seconds([&] {
            if (s.host.Run(*s.plugin, path.c_str()).result != 1) state.SkipWithError("import failed");
        });
        theirs += seconds([&] {
            Lib3dsFile* file = lib3ds_file_load(path.c_str());
            if (file != nullptr) lib3ds_file_free(file);
        });
    }
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1e3 * ours / rounds;
    state.counters["lib3ds_ms"] = 1e3 * theirs / rounds;
    state.counters["ratio"] = theirs / ours;
}
#endif

// Registers every variant for each file before main runs.
const bool kRegistered = [] {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/share/assimp/models/3DS", ec)) {
        const auto ext = e.path().extension().string();
        if (ext == ".3ds" || ext == ".3DS") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    const fs::path large = fs::temp_directory_path() / "import3ds_bench_50x10000.3ds";
    const auto bytes = large_file();
    std::ofstream(large, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    files.push_back(large);
    for (const auto& f : files) {
        const std::string name = f.filename().string();
        benchmark::RegisterBenchmark(("Import3DS/" + name).c_str(), BM_Import3DS, f.string())->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Parse3DS/" + name).c_str(), BM_Parse3DS, f.string())->Unit(benchmark::kMicrosecond);
#ifdef VEXO_HAVE_ASSIMP
        benchmark::RegisterBenchmark(("AssimpRead/" + name).c_str(), BM_AssimpRead, f.string())->Unit(benchmark::kMicrosecond);
#endif
#ifdef VEXO_HAVE_LIB3DS
        benchmark::RegisterBenchmark(("Lib3dsLoad/" + name).c_str(), BM_Lib3dsLoad, f.string())->Unit(benchmark::kMicrosecond);
        if (f == large)
            benchmark::RegisterBenchmark(("Versus/" + name).c_str(), BM_Versus, f.string())->Unit(benchmark::kMillisecond);
#endif
    }
    return true;
}();

}  // namespace
