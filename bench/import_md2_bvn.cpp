// ImportMD2 and ImportBorvin on the assimp test corpus (MD2) and on writer-made files
// (an MD2 of 2,000 vertices x 200 frames, a Borvin file of 10^6 faces): the whole import
// through the reference host (file read, parse, records, animation blocks, the sends the
// host copies), the parse from memory (for MD2 with the decoding of every frame), and, where libassimp is present, its
// ReadFile of the same MD2 files with no post-processing. Bytes per second are file bytes.
//
//     build/default/bin/import_md2_bvn_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <vexo_common/byte_reader.hpp>

#include "bvn_model.hpp"
#include "md2_model.hpp"
#include "vexo_host/host.hpp"
#include "vexo_writers/bvn_writer.hpp"
#include "vexo_writers/md2_writer.hpp"

#ifdef VEXO_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

namespace {

namespace fs = std::filesystem;
namespace w2 = vexo::test::md2;
namespace wb = vexo::test::bvn;

// A 50 x 40 grid of 2,000 vertices (3,822 triangles), ten animations of 20 frames each.
std::vector<std::uint8_t> LargeMd2() {
    // kFrames must not exceed 20 times the number of names below, because k / 20 indexes that
    // array.
    constexpr int kW = 50, kH = 40, kFrames = 200;
    w2::File f;
    f.skins = {"large.pcx"};
    // One texture coordinate per vertex, in the same row order as the vertices below, so one index
    // serves for both.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            f.st.push_back({static_cast<std::int16_t>(x * 5), static_cast<std::int16_t>(y * 6)});
    for (int y = 0; y + 1 < kH; ++y)
        for (int x = 0; x + 1 < kW; ++x) {
            // Row-major index of the cell's corner; the largest vertex index is 1999, well within
            // 16 bits.
            const auto i = static_cast<std::int16_t>(y * kW + x);
            const auto right = static_cast<std::int16_t>(i + 1), down = static_cast<std::int16_t>(i + kW),
                       diag = static_cast<std::int16_t>(i + kW + 1);
            // Each cell is cut along the diagonal from i to diag: cell 0 gives (0, 1, 51) and (0,
            // 51, 50). The two triples are equal because vertices and texture coordinates share
            // their order.
            f.triangles.push_back({{i, right, diag}, {i, right, diag}});
            f.triangles.push_back({{i, diag, down}, {i, diag, down}});
        }
    const char* names[] = {"stand", "run", "attack", "pain", "jump", "flip", "salute", "taunt", "wave", "death"};
    for (int k = 0; k < kFrames; ++k) {
        w2::Frame fr;
        // MD2 stores a coordinate as a byte, decoded as byte * scale + translate. The largest x
        // byte, 49 * 5 = 245, becomes 245 * 0.1 - 2.5 = 22.
        fr.scale = {0.1f, 0.1f, 0.05f};
        fr.translate = {-2.5f, -2.0f, static_cast<float>(k) * 0.01f};
        // Numbers run from 1 to 20 in each animation and are padded to two digits: k = 0 is
        // stand01, k = 25 is run06 and k = 199 is death20.
        const int n = k % 20 + 1;
        fr.name = std::string(names[k / 20]) + (n < 10 ? "0" : "") + std::to_string(n);
        // Only the third coordinate depends on k, so the vertex bytes change from frame to frame;
        // the mask wraps it into a byte.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                fr.vertices.push_back({static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 6),
                                       static_cast<std::uint8_t>((x * 7 + y * 3 + k) & 0xFF), 0});
        f.frames.push_back(std::move(fr));
    }
    // A lone zero is the end mark of an MD2 command list, so the list is present but empty.
    f.gl_commands = {0};
    return w2::write(f);
}

// A grid of 709 x 709 points with 10^6 faces, every fourth one plain coloured.
std::vector<std::uint8_t> LargeBvn() {
    // 709 is the smallest side that suffices: 708 * 708 cells of two faces give 1,002,528, while a
    // side of 708 would give only 999,698.
    constexpr int kW = 709, kFaces = 1000000;
    wb::File f;
    f.texture = "large.pcx";
    f.points.reserve(kW * kW);
    for (int y = 0; y < kW; ++y)
        for (int x = 0; x < kW; ++x) f.points.push_back({x * 0.5, 0.001 * ((x * y) % 97), y * 0.5});
    f.faces.reserve(kFaces);
    // Both loops test the count, so the grid stops partway through a row once kFaces is reached.
    for (int y = 0; y + 1 < kW && static_cast<int>(f.faces.size()) < kFaces; ++y)
        for (int x = 0; x + 1 < kW && static_cast<int>(f.faces.size()) < kFaces; ++x) {
            const int i = y * kW + x;
            const std::int32_t mode = f.faces.size() % 4 == 3 ? 1 : 0;
            f.faces.push_back({{i, i + 1, i + kW + 1}, 0x808080, mode, 0x01, {0, 0, 255, 0, 255, 255}});
            // Tested again between the two faces of a cell, so that an odd kFaces would be met
            // exactly too.
            if (static_cast<int>(f.faces.size()) < kFaces)
                f.faces.push_back({{i, i + kW + 1, i + kW}, 0x808080, mode, 0x18, {0, 0, 255, 255, 0, 255}});
        }
    return wb::write(f);
}

struct Plugins {
    Plugins() {
        std::string error;
        // The two loads are independent: if one fails, its pointer is null and only the benchmarks
        // that use it are skipped.
        md2 = vexo::host::Plugin::Load((fs::path(VEXO_BIN_DIR) / "ImportMD2.so").string(), error);
        bvn = vexo::host::Plugin::Load((fs::path(VEXO_BIN_DIR) / "ImportBorvin.so").string(), error);
    }
    // Declared first and so destroyed last, after both plug-ins.
    vexo::host::Host host;
    std::unique_ptr<vexo::host::Plugin> md2;
    std::unique_ptr<vexo::host::Plugin> bvn;
};

// Loading waits for the first BM_Import call, so registering the benchmarks before main loads
// nothing.
Plugins& plugins() {
    static Plugins p;
    return p;
}

void SetBytes(benchmark::State& state, std::uintmax_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// The plug-in is named by a pointer to member, because at registration the Plugins object does not
// exist yet; it is resolved here, when the benchmark runs.
void BM_Import(benchmark::State& state, std::unique_ptr<vexo::host::Plugin> Plugins::*which, std::string path) {
    Plugins& p = plugins();
    if (!(p.*which)) {
        state.SkipWithError("plug-in not built");
        return;
    }
    for (auto _ : state) {
        // One host serves all passes and files, and nothing here resets its model between runs.
        auto r = p.host.Run(*(p.*which), path.c_str());
        if (r.result != 1) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(r.result);
    }
    SetBytes(state, fs::file_size(path));
}

void BM_ParseBorvin(benchmark::State& state, std::string path) {
    // Reading is not timed. A failed read gives an empty vector, so the loop then parses zero
    // bytes and no error is reported.
    const auto bytes = vexo::read_whole_file(path.c_str()).value_or(std::vector<std::uint8_t>{});
    for (auto _ : state) {
        // A new model for each pass, so its allocations and its destruction are part of the time.
        vexo::bvn::Model m;
        benchmark::DoNotOptimize(vexo::bvn::parse(bytes, m));
        benchmark::DoNotOptimize(m.faces.data());
    }
    SetBytes(state, bytes.size());
}

// The parse and the decoding of every frame (which the import does into its blocks).
void BM_ParseDecodeMD2(benchmark::State& state, std::string path) {
    const auto bytes = vexo::read_whole_file(path.c_str()).value_or(std::vector<std::uint8_t>{});
    // Kept outside the loop so that its storage is reused; after the first pass the resize
    // allocates nothing.
    std::vector<float> out;
    for (auto _ : state) {
        vexo::md2::Model m;
        benchmark::DoNotOptimize(vexo::md2::parse(bytes, m));
        // Three floats per vertex, 6000 for the large file. Each frame overwrites the one before,
        // so memory for a single frame is enough.
        out.resize(m.vertex_count * 3);
        for (std::size_t f = 0; f < m.frame_count(); ++f) m.decode_frame(f, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state, bytes.size());
}

#ifdef VEXO_HAVE_ASSIMP
void BM_AssimpRead(benchmark::State& state, std::string path) {
    for (auto _ : state) {
        // The importer owns the scene, so the scene is freed at the end of each pass, within the
        // timing.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        if (scene == nullptr) state.SkipWithError("assimp cannot read the file");
        benchmark::DoNotOptimize(scene);
    }
    SetBytes(state, fs::file_size(path));
}
#endif

fs::path WriteTemp(const char* name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = fs::temp_directory_path() / name;
    // The temporary stream closes with this statement, so the data is on file before a benchmark
    // opens the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Registers every variant for each file before main runs.
const bool kRegistered = [] {
    std::vector<fs::path> md2_files;
    // With an error code, opening a missing directory gives an empty range instead of an
    // exception, which would end the program before main.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/share/assimp/models/MD2", ec))
        if (e.path().extension() == ".md2") md2_files.push_back(e.path());
    // Directory order is unspecified, so sorting keeps the list the same between runs; the large
    // file is added afterwards and stays last.
    std::sort(md2_files.begin(), md2_files.end());
    // This file and the Borvin one are generated and written at every start, even when a filter
    // selects neither.
    md2_files.push_back(WriteTemp("import_md2_bench_2000x200.md2", LargeMd2()));
    for (const auto& f : md2_files) {
        const std::string name = f.filename().string();
        // The arguments after the function are stored with the benchmark and passed on at each
        // call; the path goes in as its own string, so it outlives the loop.
        benchmark::RegisterBenchmark(("ImportMD2/" + name).c_str(), BM_Import, &Plugins::md2, f.string())
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("ParseDecodeMD2/" + name).c_str(), BM_ParseDecodeMD2, f.string())
            ->Unit(benchmark::kMicrosecond);
#ifdef VEXO_HAVE_ASSIMP
        benchmark::RegisterBenchmark(("AssimpRead/" + name).c_str(), BM_AssimpRead, f.string())
            ->Unit(benchmark::kMicrosecond);
#endif
    }
    const fs::path bvn = WriteTemp("import_bvn_bench_1000000.bvn", LargeBvn());
    const std::string name = bvn.filename().string();
    benchmark::RegisterBenchmark(("ImportBorvin/" + name).c_str(), BM_Import, &Plugins::bvn, bvn.string())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ParseBorvin/" + name).c_str(), BM_ParseBorvin, bvn.string())
        ->Unit(benchmark::kMillisecond);
    // The value only gives the constant something to hold; the registrations are the purpose of
    // the initializer.
    return true;
}();

}  // namespace
