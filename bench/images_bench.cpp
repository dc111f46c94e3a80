// Line throughput, BMP load + scale to 256 x 256, and the 3 x 3 smoothing filter.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Vexo_Main.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// A fan of lines through the buffer in every direction, some of them partly outside.
struct Fan {
    // Four ints for each line, in the order x1, y1, x2, y2, which run_lines steps through.
    std::vector<int> coords;
    std::int64_t pixels = 0;
    Fan() {
        for (int i = 0; i < 256; ++i) {
            // The remainders put x in -100..1123 and y in -100..867, up to 100 beyond each edge.
            // For i = 0 the line runs from (-100, -100) to (300, 200).
            const int x1 = (i * 37) % (kWidth + 200) - 100, y1 = (i * 91) % (kHeight + 200) - 100;
            const int x2 = (i * 53 + 400) % (kWidth + 200) - 100, y2 = (i * 17 + 300) % (kHeight + 200) - 100;
            coords.insert(coords.end(), {x1, y1, x2, y2});
            // The longer axis decides the number of steps: for i = 0, max(400, 300) + 1 = 401.
            // Steps outside the buffer count as well.
            pixels += std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1;  // pixels walked
        }
    }
};

// One pass draws the whole fan, so a reported iteration is 256 lines and not one.
template <class Draw>
void run_lines(benchmark::State& state, Draw draw) {
    static const Fan fan;
    for (auto _ : state) {
        for (std::size_t i = 0; i < fan.coords.size(); i += 4)
            draw(fan.coords[i], fan.coords[i + 1], fan.coords[i + 2], fan.coords[i + 3]);
        // Makes the compiler treat the buffers as read here, so the pixel writes cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    // kIsRate divides the total by the elapsed time, which gives millions of pixels per second.
    state.counters["Mpix"] =
        benchmark::Counter(double(fan.pixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Line(benchmark::State& state) {
    std::vector<std::uint16_t> buffer(kWidth * kHeight);
    run_lines(state, [&](int x1, int y1, int x2, int y2) { Line(x1, y1, x2, y2, kWidth, kHeight, buffer.data(), nullptr, 0x7FFF); });
}

void BM_Line24(benchmark::State& state) {
    std::vector<_COLOR> buffer(kWidth * kHeight);
    run_lines(state, [&](int x1, int y1, int x2, int y2) {
        Line24(x1, y1, x2, y2, kWidth, kHeight, buffer.data(), nullptr, _COLOR{1, 2, 3});
    });
}

void BM_SelectedLine(benchmark::State& state) {
    std::vector<std::uint16_t> buffer(kWidth * kHeight);
    // Neither buffer is reset between passes, so later fans meet whatever the earlier ones left in
    // them.
    std::vector<float> depth(kWidth * kHeight);
    run_lines(state, [&](int x1, int y1, int x2, int y2) {
        SelectedLine(x1, y1, x2, y2, kWidth, kHeight, buffer.data(), depth.data());
    });
}

void BM_Line3d24(benchmark::State& state) {
    std::vector<_COLOR> buffer(kWidth * kHeight);
    std::vector<float> depth(kWidth * kHeight);
    run_lines(state, [&](int x1, int y1, int x2, int y2) {
        Line3d24(x1, y1, x2, y2, 1.0f, 50.0f, kWidth, kHeight, buffer.data(), depth.data(), _COLOR{1, 2, 3});
    });
}

// A 1024 x 1024 24-bit BMP written once into a temporary folder.
std::string big_bmp_path() {
    // The static initializer runs on the first call only; the library may call a benchmark
    // function several times while it settles the iteration count.
    static const std::string path = [] {
        const auto dir = std::filesystem::temp_directory_path() / "vexo_images_bench";
        std::filesystem::create_directories(dir);
        const auto file = dir / "1024x1024x24.bmp";
        // A row takes 1024 * 3 = 3072 bytes, a multiple of 4, so the BMP rows need no padding.
        // Another side may need it.
        constexpr std::uint32_t side = 1024, data = side * side * 3;
        std::vector<std::uint8_t> bytes(54 + data);
        // BMP fields are little-endian, low byte first: put32(10, 54) stores 54, 0, 0, 0.
        const auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
        };
        bytes[0] = 'B', bytes[1] = 'M';
        put32(2, std::uint32_t(bytes.size()));
        // Pixels start after the 14-byte file header and the 40-byte info header.
        put32(10, 54);
        put32(14, 40);
        put32(18, side);
        put32(22, side);
        // One plane and 24 bits per pixel; both are 16-bit fields whose high bytes stay zero.
        bytes[26] = 1, bytes[28] = 24;
        // The i / 3072 term adds the row number. Without it all rows would be equal, since 3072 *
        // 7 is a multiple of 256.
        for (std::uint32_t i = 0; i < data; ++i) bytes[54 + i] = std::uint8_t(i * 7 + i / 3072);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file.string();
    }();
    return path;
}

void BM_LoadBitmapFile_1024_Scaled(benchmark::State& state) {
    std::string path = big_bmp_path();
    for (auto _ : state) {
        char* block = LoadBitmapFile(path.data(), 2);
        if (block == nullptr) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}

// Images whose pixels each spread over many texels (a hostile BMP header can ask for
// 1 x 4194304 with next to no data): the cost stays close to one addition per pixel.
void BM_ScaleImage_Narrow(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 3;
    for (auto _ : state) {
        // Allocating and filling the source is kept out of the timing; scaling and freeing the
        // result are in it.
        state.PauseTiming();
        auto* image = static_cast<std::uint8_t*>(std::malloc(bytes));
        for (std::size_t i = 0; i < bytes; ++i) image[i] = std::uint8_t(i * 7);
        state.ResumeTiming();
        char* block = ScaleImage(reinterpret_cast<_COLOR*>(image), width, height);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}

void BM_AntiAliasing(benchmark::State& state) {
    std::vector<std::uint8_t> block(256 * 256 * 3);
    // As 768 * 13 is a multiple of 256, the row term i / 768 is what makes the rows differ.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = std::uint8_t(i * 13 + i / 768);
    for (auto _ : state) {
        benchmark::DoNotOptimize(AntiAliasing(reinterpret_cast<_COLOR*>(block.data())));
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_Line);
BENCHMARK(BM_Line24);
BENCHMARK(BM_SelectedLine);
BENCHMARK(BM_Line3d24);
BENCHMARK(BM_LoadBitmapFile_1024_Scaled)->Unit(benchmark::kMillisecond);
// Each pair is width, then height: a single column, a single row, and a narrow image whose height
// is not a power of two.
BENCHMARK(BM_ScaleImage_Narrow)->Args({1, 4194304})->Args({4194304, 1})->Args({5, 655363})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AntiAliasing)->Unit(benchmark::kMillisecond);
