// Operations on working images and 24-bit texture blocks.
//
// A working image is width x height _COLOR pixels, rows top to bottom, unpadded; a 24-bit
// texture block is a 256 x 256 working image. CutImage and ScaleImage take over a working
// image that must come from malloc (as every image and block of this library does), release
// it, and return a new malloc'd block owned by the caller, or null. ScaleImage and
// AntiAliasing use process-wide scratch storage and GetR_G_Bf's triple: one thread at a time.
#pragma once

#include "vexo/api.h"

// A rectangle in continuous coordinates: left, top, right, bottom.
struct _FRECT {
    float left;
    float top;
    float right;
    float bottom;
};
static_assert(sizeof(_FRECT) == 16);

// The top-left 256 x 256 of the image; texels the image does not cover are zero.
VEXO_API char* CutImage(char* image, int width, int height) noexcept;
// The image resampled to 256 x 256 by area (box) weighting.
VEXO_API char* ScaleImage(_COLOR* image, int width, int height) noexcept;
// A 3 x 3 mean filter over the block, in place; returns the block.
VEXO_API char* AntiAliasing(_COLOR* block) noexcept;
// Every byte of the block one step (8) brighter when brighten is non-zero, else darker.
VEXO_API void Yarkost(_COLOR* block, int brighten) noexcept;
// Overlap length of [a0, a1] and [b0, b1]; 0 when they only touch or are apart.
VEXO_API float DLint(float a0, float a1, float b0, float b1) noexcept;
// Overlap area of two rectangles.
VEXO_API float SQIntRect(_FRECT r, _FRECT s) noexcept;
