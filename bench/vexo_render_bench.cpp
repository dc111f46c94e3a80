// The vexo command's drawing step: a model of a given face count fitted, lit and drawn
// into a 640 x 480 picture (camera fit, normals, one triangle call per face, conversion).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "scene.hpp"
#include "vexo_png/png_writer.hpp"
#include "vexo_writers/texture_files.hpp"

namespace {

// A UV sphere of about `faces` faces, every face textured or none.
vexo::host::Tables Sphere(int faces, bool textured) {
    vexo::host::Tables t;
    // Each ring and segment pair gives two faces, so both counts are the root of half the request,
    // rounded down: 2000 gives 31 and 1922 faces, 20000 gives 100 and exactly 20000.
    const int rings = std::max(2, static_cast<int>(std::sqrt(faces / 2.0)));
    const int segments = rings;
    // Runs to `rings` inclusive to reach both poles. Each pole is a full row of points in
    // practically one place, so 100 rings give 101 * 100 points.
    for (int r = 0; r <= rings; ++r) {
        const double theta = 3.14159265358979 * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * 3.14159265358979 * s / segments;
            t.points.push_back(vexo::PointRecord{static_cast<float>(std::sin(theta) * std::cos(phi)),
                                                 static_cast<float>(std::cos(theta)),
                                                 static_cast<float>(std::sin(theta) * std::sin(phi)), 0, 0, 0});
        }
    }
    // The modulo closes the seam: with 100 segments, column 100 is column 0 of the same row.
    auto at = [&](int r, int s) { return r * segments + (s % segments); };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            // Both triangles share the diagonal from (r, s) to (r + 1, s + 1). In the first and
            // last ring one of the two has two corners on the pole and so almost no area, but it
            // still counts as a face.
            const int quad[2][3] = {{at(r, s), at(r + 1, s), at(r + 1, s + 1)}, {at(r, s), at(r + 1, s + 1), at(r, s + 1)}};
            for (const auto& tri : quad) {
                // Read before the push, so it is the index the new face is about to get.
                const auto index = static_cast<std::int32_t>(t.faces.size());
                t.faces.push_back(vexo::FaceRecord{{tri[0], tri[1], tri[2]}, textured ? 0x30C1 : 0x50C1, 0x9B9B9B});
                if (textured) {
                    t.texture_faces.push_back(
                        vexo::TextureFaceRecord{0, 0, index, {{0, 0}, {0, 255}, {255, 255}}});
                }
            }
        }
    }
    return t;
}

void DrawModel(benchmark::State& state) {
    const bool textured = state.range(1) != 0;
    const vexo::host::Tables model = Sphere(static_cast<int>(state.range(0)), textured);
    vexo::cli::TextureSet textures;
    if (textured) {
        // A texture name the loader resolves: a 256 x 256 BMP written for the run.
        const std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        // A separate table that holds only the texture name; the model's own tables stay as Sphere
        // made them.
        vexo::host::Tables names;
        names.texture_names.resize(1);
        std::strcpy(names.texture_names[0].name, "vexo_render_bench.bmp");
        const auto bmp = vexo::test::cli::SplitBmp({200, 40, 40}, {40, 200, 40});
        FILE* f = std::fopen((dir + "/vexo_render_bench.bmp").c_str(), "wb");
        // The write is tried only if the file opened. Closing comes before the check and before
        // Load, so the buffered bytes are in the file when it is read.
        const bool written = f != nullptr && std::fwrite(bmp.data(), 1, bmp.size(), f) == bmp.size();
        if (f != nullptr) std::fclose(f);
        if (!written) {
            state.SkipWithError("cannot write the texture file");
            return;
        }
        std::vector<std::string> notes;
        textures = vexo::cli::TextureSet::Load(names, dir, "bench", notes);
    }
    vexo::cli::RenderSettings settings;
    vexo::cli::RenderStats stats;
    for (auto _ : state) {
        // The picture is created and freed in every pass, so that cost is part of the time.
        vexo::cli::Image image = vexo::cli::Render(model, textures, settings, stats);
        benchmark::DoNotOptimize(image.bgr.data());
    }
    // The faces really built, which can be fewer than the argument asked for.
    state.counters["faces"] = static_cast<double>(model.faces.size());
    state.counters["textured"] = stats.textured;
    // Items are faces, so the reported rate is faces per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * model.faces.size()));
}
BENCHMARK(DrawModel)->ArgsProduct({{2000, 20000, 200000}, {0, 1}})->Unit(benchmark::kMillisecond);

// Writing the drawn picture (a 20,000-face sphere filling a side x 3/4 side picture) as a
// PNG file; arguments: side, compression (0 small, 1 fast).
void WritePng(benchmark::State& state) {
    const vexo::host::Tables model = Sphere(20000, false);
    vexo::cli::RenderSettings settings;
    settings.width = static_cast<int>(state.range(0));
    settings.height = settings.width * 3 / 4;
    vexo::cli::RenderStats stats;
    // Drawn once, before the loop, so only the PNG writing is timed.
    const vexo::cli::Image image = vexo::cli::Render(model, {}, settings, stats);
    const auto compression = state.range(1) != 0 ? vexo::png::Compression::kFast : vexo::png::Compression::kSmall;
    const std::string path =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/vexo_render_bench.png";
    // Every pass writes the same path, so encoding and file output are timed together.
    for (auto _ : state) {
        const std::string error = vexo::png::write_bgr24(
            path, image.width, image.height, reinterpret_cast<const unsigned char*>(image.bgr.data()), image.stride,
            compression);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    // Also reached after a failed write, since the loop is left with break.
    std::remove(path.c_str());
    // Counts the bytes of the uncompressed picture, not of the PNG, so both compression settings
    // are compared on the same input.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.bgr.size()));
}
BENCHMARK(WritePng)->ArgsProduct({{1024, 4096}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
