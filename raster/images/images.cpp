// Cutting, area resampling, smoothing and brightening of 24-bit images.

#include "vexo/colour.h"
#include "vexo/images.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "images/block.hpp"

namespace vexo::raster {
namespace {

// Process-wide scratch storage: static so no call allocates 768 KiB. One thread at a time.
float g_sums[kTexels * 3];                // ScaleImage accumulators, one per texel byte
std::uint8_t g_block_copy[kBlock24Bytes];  // AntiAliasing's unchanging source

// Overlap of [a0, a1] and [b0, b1], written as one test so a NaN anywhere yields 0. Kept
// internal so the resampling loop inlines it instead of calling the exported symbol.
inline float overlap(float a0, float a1, float b0, float b1) {
    if (a1 > b0 && b1 >= a0) return std::min(a1, b1) - std::max(a0, b0);
    return 0.0f;
}

// A pixel that covers several texels of an axis whole gives each of them the same addend
// (an overlap of exactly 1), and no other pixel of its row or column reaches them, so their
// sums come out equal. Only the first of such a run is accumulated: next[t] is the texel
// after t that needs sums of its own, from[t] the texel whose sums t copies. Without this a
// 1-pixel-wide image would cost 256 additions per pixel. `n` pixels span the 256 texels.
struct WholeRuns {
    int next[kTextureSide];
    int from[kTextureSide];
};

WholeRuns whole_runs(int n, float scale) {
    WholeRuns runs;
    for (int t = 0; t < kTextureSide; ++t) {
        runs.next[t] = t + 1;
        runs.from[t] = t;
    }
    if (n >= kTextureSide) return runs;  // no pixel covers two texels whole
    for (int i = 0; i < n; ++i) {
        const float lo = static_cast<float>(i) * scale, hi = static_cast<float>(i + 1) * scale;
        const int first = static_cast<int>(std::ceil(lo));
        const int last = std::min(static_cast<int>(std::floor(hi)) - 1, kTextureSide - 1);
        if (last <= first) continue;
        runs.next[first] = last + 1;
        for (int t = first + 1; t <= last; ++t) runs.from[t] = first;
    }
    return runs;
}

}  // namespace
}  // namespace vexo::raster

using namespace vexo::raster;

float DLint(float a0, float a1, float b0, float b1) noexcept { return overlap(a0, a1, b0, b1); }

float SQIntRect(_FRECT r, _FRECT s) noexcept {
    return overlap(r.left, r.right, s.left, s.right) * overlap(r.top, r.bottom, s.top, s.bottom);
}

char* CutImage(char* image, int width, int height) noexcept {
    ImageBytes source(reinterpret_cast<std::uint8_t*>(image));
    if (source == nullptr || !working_image_bytes(width, height)) return nullptr;
    // Cleared, so texels the image does not reach are zero rather than stale heap bytes.
    ImageBytes block = allocate_block24();
    if (block == nullptr) return nullptr;
    const int rows = std::min(height, kTextureSide);
    const std::size_t row_bytes = std::size_t(std::min(width, kTextureSide)) * 3;
    const std::size_t stride = std::size_t(width) * 3;
    for (int i = 0; i < rows; ++i)
        std::memcpy(block.get() + std::size_t(i) * kTextureSide * 3, source.get() + std::size_t(i) * stride, row_bytes);
    return reinterpret_cast<char*>(block.release());
}

char* ScaleImage(_COLOR* image, int width, int height) noexcept {
    ImageBytes owned(reinterpret_cast<std::uint8_t*>(image));
    if (owned == nullptr || !working_image_bytes(width, height)) return nullptr;
    std::fill(std::begin(g_sums), std::end(g_sums), 0.0f);

    // Every step stays in single precision: the results are defined by float rounding.
    const float sx = 256.0f / static_cast<float>(width);
    const float sy = 256.0f / static_cast<float>(height);
    const WholeRuns columns = whole_runs(width, sx), rows = whole_runs(height, sy);
    const _COLOR* pixel = image;
    for (int y = 0; y < height; ++y) {
        const float top = static_cast<float>(y) * sy;
        const float bottom = static_cast<float>(y + 1) * sy;
        const int jfirst = static_cast<int>(top);
        const int jlast = std::min(static_cast<int>(std::ceil(bottom)), kTextureSide - 1);
        for (int x = 0; x < width; ++x, ++pixel) {
            const float* bytes = GetR_G_Bf(*pixel);
            const float c0 = bytes[0], c1 = bytes[1], c2 = bytes[2];
            const float left = static_cast<float>(x) * sx;
            const float right = static_cast<float>(x + 1) * sx;
            const int kfirst = static_cast<int>(left);
            const int klast = std::min(static_cast<int>(std::ceil(right)), kTextureSide - 1);
            for (int j = jfirst; j <= jlast; j = rows.next[j]) {
                const float wy = overlap(static_cast<float>(j), static_cast<float>(j + 1), top, bottom);
                for (int k = kfirst; k <= klast; k = columns.next[k]) {
                    // The texel's share of the pixel's rectangle: SQIntRect of the two.
                    const float w = overlap(static_cast<float>(k), static_cast<float>(k + 1), left, right) * wy;
                    float* sum = g_sums + (std::size_t(j) * kTextureSide + std::size_t(k)) * 3;
                    sum[0] += w * c0;
                    sum[1] += w * c1;
                    sum[2] += w * c2;
                }
            }
        }
    }
    owned.reset();
    // The texels skipped inside whole runs take their run's sums: columns first, then rows.
    constexpr std::size_t kRow = std::size_t(kTextureSide) * 3;
    for (int j = 0; j < kTextureSide; ++j)
        for (int k = 0; k < kTextureSide; ++k)
            if (columns.from[k] != k)
                std::memcpy(g_sums + std::size_t(j) * kRow + std::size_t(k) * 3,
                            g_sums + std::size_t(j) * kRow + std::size_t(columns.from[k]) * 3, 3 * sizeof(float));
    for (int j = 0; j < kTextureSide; ++j)
        if (rows.from[j] != j) std::memcpy(g_sums + std::size_t(j) * kRow, g_sums + std::size_t(rows.from[j]) * kRow, kRow * sizeof(float));

    ImageBytes block = allocate_block24();
    if (block == nullptr) return nullptr;
    // Truncated and cut to 8 bits; a sum never exceeds 255 by a whole step.
    for (std::size_t i = 0; i < kBlock24Bytes; ++i) block[i] = static_cast<std::uint8_t>(static_cast<int>(g_sums[i]));
    return reinterpret_cast<char*>(block.release());
}

char* AntiAliasing(_COLOR* block) noexcept {
    if (block == nullptr) return nullptr;
    auto* bytes = reinterpret_cast<std::uint8_t*>(block);
    std::memcpy(g_block_copy, bytes, kBlock24Bytes);
    constexpr int kRow = kTextureSide * 3;
    // Column sums over the rows y-1..y+1 that exist, then the same across columns.
    int column[kRow];
    for (int y = 0; y < kTextureSide; ++y) {
        const int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, kTextureSide - 1);
        for (int b = 0; b < kRow; ++b) {
            int sum = 0;
            for (int yy = y0; yy <= y1; ++yy) sum += g_block_copy[yy * kRow + b];
            column[b] = sum;
        }
        const int rows = y1 - y0 + 1;
        for (int x = 0; x < kTextureSide; ++x) {
            const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, kTextureSide - 1);
            const int n = rows * (x1 - x0 + 1);
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int xx = x0; xx <= x1; ++xx) sum += column[xx * 3 + c];
                bytes[y * kRow + x * 3 + c] = static_cast<std::uint8_t>(sum / n);
            }
        }
    }
    return reinterpret_cast<char*>(block);
}

void Yarkost(_COLOR* block, int brighten) noexcept {
    if (block == nullptr) return;
    auto* bytes = reinterpret_cast<std::uint8_t*>(block);
    const int delta = brighten != 0 ? 8 : -8;
    for (std::size_t i = 0; i < kBlock24Bytes; ++i)
        bytes[i] = static_cast<std::uint8_t>(std::clamp(bytes[i] + delta, 0, 255));
}
