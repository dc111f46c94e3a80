// Depth-tested triangles into caller-owned buffers, and the matching hit test.
//
// Common contract of every function here:
// - viewport: only right (W, the row length of both buffers and the exclusive right clip)
//   and bottom (H, the exclusive bottom clip) are read; the viewport starts at (0, 0).
// - row padding: unused bytes at the end of each colour-buffer row, so row i starts at
//   byte i * (B * W + padding), B = 2 for 16-bit and 3 for 24-bit pixels.
// - depth buffer: W * H cells, row stride W. Declared float*, but every cell is a signed
//   32-bit 16.16 depth; larger is nearer. A pixel is drawn only when its depth is strictly
//   greater than the cell, which then receives it. Clearing the buffer is the caller's task.
// - vertices (tagPOINT[3], whole pixels, y downward), shades (float[3], brightness level
//   per vertex) and depths (float[3]) come back sorted by y (top, middle, bottom; on a flat
//   top the left vertex first). Texture coordinates (tagPOINT[3], u = x, v = y) are only read.
// - shade table: 16-bit functions read entry [pixel * 32 + level] (65,536 * 32 entries
//   serve every 16-bit colour); 24-bit functions read the table as 65,536 bytes, entry
//   [channel * 256 + level]. The level is the integer part of the interpolated shade,
//   clamped to 0-31 (16-bit) or 0-255 (24-bit).
// - the top row of a triangle is drawn, its bottom row is not; along a row the pixels from
//   truncate(left x) up to but excluding truncate(right x).
// Nothing is allocated, nothing is kept between calls and no errors are reported.
#pragma once

#include "vexo/api.h"

// colour: 16-bit pixel value used as the shade-table row.
VEXO_API void DrawGouroTriangle(tagRECT viewport, int row_padding, unsigned short* shade_table, float* shades,
                                char* colour_buffer, int colour, float* depth_buffer, tagPOINT* vertices,
                                float* depths);
// colour: bits 16-23 give pixel byte 0, bits 8-15 byte 1, bits 0-7 byte 2.
VEXO_API void DrawGouroTriangle24(tagRECT viewport, int row_padding, unsigned short* shade_table, float* shades,
                                  char* colour_buffer, int colour, float* depth_buffer, tagPOINT* vertices,
                                  float* depths);

// Glass forms: only the 1st, 3rd, 5th... row that reaches into the viewport is drawn; the
// rows between keep their colour and depth.
VEXO_API void DrawGouroGlassTriangle(tagRECT viewport, int row_padding, unsigned short* shade_table, float* shades,
                                     char* colour_buffer, int colour, float* depth_buffer, tagPOINT* vertices,
                                     float* depths);
VEXO_API void DrawGouroGlassTriangle24(tagRECT viewport, int row_padding, unsigned short* shade_table,
                                       float* shades, char* colour_buffer, int colour, float* depth_buffer,
                                       tagPOINT* vertices, float* depths);

// Textured forms: texture is a 256 x 256 block (16-bit texels, or 3-byte blue, green, red
// texels); coordinates are interpolated affinely and wrap (rows modulo 256, a column
// outside 0-255 carries into the neighbouring row).
VEXO_API void DrawTexturedGouroTriangle(tagRECT viewport, int row_padding, unsigned short* shade_table,
                                        float* shades, char* colour_buffer, float* depth_buffer, tagPOINT* vertices,
                                        tagPOINT* texture_coords, float* depths, char* texture);
VEXO_API void DrawTexturedGouroTriangle24(tagRECT viewport, int row_padding, unsigned short* shade_table,
                                          float* shades, char* colour_buffer, float* depth_buffer,
                                          tagPOINT* vertices, tagPOINT* texture_coords, float* depths,
                                          char* texture);
VEXO_API void DrawTexturedGouroGlassTriangle(tagRECT viewport, int row_padding, unsigned short* shade_table,
                                             float* shades, char* colour_buffer, float* depth_buffer,
                                             tagPOINT* vertices, tagPOINT* texture_coords, float* depths,
                                             char* texture);
VEXO_API void DrawTexturedGouroGlassTriangle24(tagRECT viewport, int row_padding, unsigned short* shade_table,
                                               float* shades, char* colour_buffer, float* depth_buffer,
                                               tagPOINT* vertices, tagPOINT* texture_coords, float* depths,
                                               char* texture);

// 1 when the triangle covers point and its depth there, computed exactly as the drawing
// functions compute it, equals the depth cell; 0 otherwise. The int and char* arguments
// are not read; the depth buffer is only read.
VEXO_API int TestTriangle(tagPOINT point, tagRECT viewport, int unused, char* unused_buffer, float* depth_buffer,
                          tagPOINT* vertices, float* depths);
