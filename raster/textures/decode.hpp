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
    too_large,         // the header promises far more image than the file's bytes can encode,
                       // or a PCX image of more than kLargestPcxPixels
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
// The largest PCX image decoded: 8192 x 8192 pixels, a working image of 192 MiB. Run-length
// data lets a file of a few megabytes describe gigabytes of image (sides go up to 65,536),
// and the texture made from it is 256 x 256 whatever its size.
constexpr std::uint64_t kLargestPcxPixels = 8192ull * 8192ull;

// ZSoft PCX: 8 bits per pixel, one plane, run-length data, 256-colour palette at the end.
// Images of more than kLargestPcxPixels are refused (too_large).
Decoded decode_pcx(std::span<const std::uint8_t> file);

// The texture block for a working image under a fit mode (2 scale, 3 cut, else only
// 256 x 256 is accepted); null on failure. Consumes the image. Defined with the exported
// loaders (textures.cpp); decode.cpp itself needs nothing but the byte reader.
char* fit_to_block(WorkingImage image, int fit_mode);

}  // namespace vexo::raster
