// One-pixel lines between two integer points, for 16-bit and 24-bit colour buffers.
//
// Buffers belong to the caller and are width x height pixels: a 16-bit buffer has rows of
// width pixels, a 24-bit buffer rows of 3 x width + (width mod 2) bytes, and the depth
// buffer rows of width 32-bit cells holding 16.16 depths (declared float, as the host does).
// Pixels outside 0 <= x < width, 0 <= y < height are skipped; no line reads the depth
// buffer. Line and Line24 never touch it, so it may be null for them.
#pragma once

#include "vexo/api.h"

// Plain lines in one colour.
VEXO_API void Line(int x1, int y1, int x2, int y2, int width, int height, std::uint16_t* buffer,
                   float* depth, std::uint16_t colour) noexcept;
VEXO_API void Line24(int x1, int y1, int x2, int y2, int width, int height, _COLOR* buffer, float* depth,
                     _COLOR colour) noexcept;

// Selected lines: black (start), then black, white, black... over the pixels that are drawn;
// each drawn pixel's depth cell becomes 0.
VEXO_API void SelectedLine(int x1, int y1, int x2, int y2, int width, int height, std::uint16_t* buffer,
                           float* depth) noexcept;
VEXO_API void SelectedLine24(int x1, int y1, int x2, int y2, int width, int height, _COLOR* buffer,
                             float* depth) noexcept;

// Depth lines: pixel k of the walk gets the colour and the depth cell Z + k x dZ, where Z is
// the 16.16 form of -z1 and dZ that of the per-step change towards -z2. Written untested.
VEXO_API void Line3d(int x1, int y1, int x2, int y2, float z1, float z2, int width, int height,
                     std::uint16_t* buffer, float* depth, std::uint16_t colour) noexcept;
VEXO_API void Line3d24(int x1, int y1, int x2, int y2, float z1, float z2, int width, int height,
                       _COLOR* buffer, float* depth, _COLOR colour) noexcept;
