// The rows of a triangle worked out many at a time, for the levels whose vectors hold a
// row per lane. Row i's values are exactly what the rasteriser's one-row form gives it: the
// same operations in the same order, lane by lane.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexo::raster::tri {

// One edge: x and the attributes (depth, shade, u, v) at row distance d from its upper
// vertex are x0 + d * slope and a0[k] + d * step[k].
struct RowEdge {
    float x0, slope;
    float a0[4], step[4];
};

// What every row of one triangle needs. The upper part (rows top..middle-1) has edges long
// and upper, the lower part (rows middle on) long and lower; a part without rows has a
// zero edge.
struct RowSetup {
    RowEdge long_edge, upper, lower;
    float dadx[4];            // per-pixel gradients, for clipping at column 0
    float last_column, width;  // W - 1 and W, as the one-row form has them
    std::int32_t top, middle;  // rows of vertex 0 and vertex 1
    bool upper_short_left;    // in the upper part the short edge is the left one
};

// A triangle of 17 to 32 rows takes one call of the short-row kernel, not two: medium
// flat-shaded triangles 2-9% faster than with batches of 16 (measured at AVX-512 and AVX2).
constexpr int kRowBatch = 32;

// count <= kRowBatch rows from row `first`, entry j for row first + (j << row_shift) (the
// kernel's shift: 0, or 1 for every other row), also in row[j] where kRowsInBatch. Bit j of
// `visible`: that row reaches into the viewport's columns; its span starts at column xs[j],
// has n[j] pixels (maybe none) and the 16.16 values start[j][0..3] at its first pixel.
// Entries past count are left undefined.
struct RowBatch {
    alignas(64) std::int32_t start[kRowBatch][4];
    std::int32_t xs[kRowBatch], n[kRowBatch], row[kRowBatch];
    std::uint32_t visible;
    std::int32_t row_shift;
};

// Whether the row kernels fill RowBatch::row, for row_of(). The 64-bit build works a row out
// instead: a load on the way to the row's first depth read made small and medium 24-bit
// triangles on a mesh 6-9% slower. The 32-bit build, short of registers, reads it: working it out
// there made medium glass triangles up to 10% slower (measured).
#if defined(__i386__)
inline constexpr bool kRowsInBatch = true;
#else
inline constexpr bool kRowsInBatch = false;
#endif

// The row of entry j of a batch from row `first`.
[[gnu::always_inline]] inline std::ptrdiff_t row_of(const RowBatch& batch, std::int32_t first, int j) {
    if constexpr (kRowsInBatch) return batch.row[j];
    return first + (std::ptrdiff_t{j} << batch.row_shift);
}

// Only for triangles whose row distances fit 32 bits and viewports under 2^31 columns.
using RowFn = void (*)(const RowSetup&, std::int32_t first, std::int32_t count, RowBatch&);

// A level's row kernels come as four: flat and textured rows, every one (shift 0), then
// every other one (shift 1). The entry of one of them:
constexpr int row_kernel_index(bool textured, int shift) { return (textured ? 1 : 0) + 2 * shift; }

}  // namespace vexo::raster::tri
