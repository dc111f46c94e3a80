// BMP and PCX files as 256 x 256 texture blocks, and the 16-bit forms of those blocks.
//
// A 24-bit texture block is 256 rows of 256 _COLOR texels (blue, green, red), top row first,
// 196,608 bytes. Every block returned here is allocated with malloc and belongs to the
// caller, who releases it with free; null means failure (file missing or unreadable,
// unsupported or damaged format, no memory). The file name is a path in the system's
// single-byte code page.
//
// Fit mode: 2 scales an image of another size to 256 x 256 (ScaleImage), 3 cuts it
// (CutImage); any other value accepts only 256 x 256 images. Fit mode 2 uses the scratch
// storage of ScaleImage, so loads must not run on two threads at once.
#pragma once

#include "vexo/api.h"

// Uncompressed BMP of 1, 4, 8, 24 or 32 bits per pixel, stored bottom-up or top-down.
VEXO_API char* LoadBitmapFile(char* file_name, int fit_mode) noexcept;
// 256-colour PCX (8 bits, one plane) with its palette at the end of the file.
VEXO_API char* LoadPCXFile(char* file_name, int fit_mode) noexcept;

// A new 16-bit block (131,072 bytes) in the current colour mode from a 24-bit block.
VEXO_API char* Create16BitTexture(char* block) noexcept;
// A new block of 65,536 three-byte texels in red, green, blue order (the reverse of _COLOR)
// from a 16-bit block read in the current colour mode.
VEXO_API char* Create24BitTexture(char* block) noexcept;
