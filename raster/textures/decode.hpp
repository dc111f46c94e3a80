// Decoding cores of the texture loaders: bytes in memory to a working image, no file access,
// so tests and fuzzers can drive them directly.
#pragma once

#include <cstdint>
#include <span>

#include "images/block.hpp"

namespace vexo::raster {

enum class DecodeError {
    none,
    short_header,      // fewer bytes than the format's fixed header (and PCX palette)
    bad_size,          // width or height not positive, or a byte size that cannot be addressed
    unsupported,       // bit count, compression or plane count this decoder does not read
    too_large,         // the header promises far more image than the file's bytes can encode
    no_memory,
};

// width x height _COLOR pixels, rows top to bottom; pixels the file did not supply are zero.
struct WorkingImage {
    int width = 0;
    int height = 0;
    ImageBytes pixels;
};

struct Decoded {
    WorkingImage image;
    DecodeError error = DecodeError::none;
};

// Windows BMP: uncompressed 1, 4, 8, 24 or 32 bits per pixel, bottom-up or top-down.
Decoded decode_bmp(std::span<const std::uint8_t> file);
// ZSoft PCX: 8 bits per pixel, one plane, run-length data, 256-colour palette at the end.
Decoded decode_pcx(std::span<const std::uint8_t> file);

// The texture block for a working image under a fit mode (2 scale, 3 cut, else only
// 256 x 256 is accepted); null on failure. Consumes the image. Defined with the exported
// loaders (textures.cpp); decode.cpp itself needs nothing but the byte reader.
char* fit_to_block(WorkingImage image, int fit_mode);

}  // namespace vexo::raster
