// PNG output for buffers the raster library drew.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vexo::png {

enum class Compression {
    kSmall,  // zlib's default effort with adaptive filtering: the smallest file
    kFast,   // libpng's fast mode: several times quicker, larger files
};

// Writes a width x height image of 3-byte pixels in blue, green, red order (the raster
// library's 24-bit pixels), rows `stride` bytes apart, top row first, as an 8-bit RGB PNG
// to `path`, or to standard output for "-". Returns an empty string on success, else what
// went wrong.
//
// The file is written under a new name of its own beside `path` and renamed over it once
// complete, so a failed write leaves an older file intact and nothing at `path` is followed
// or written through: an existing `path` that is not a regular file (a symbolic link, a
// device, a folder) is refused.
std::string write_bgr24(const std::string& path, int width, int height, const unsigned char* pixels,
                        std::size_t stride, Compression compression = Compression::kSmall);

// The same image as the bytes of a PNG file, into `out`. Returns an empty string on
// success, else what went wrong.
std::string encode_bgr24(int width, int height, const unsigned char* pixels, std::size_t stride,
                         std::vector<unsigned char>& out, Compression compression = Compression::kSmall);

}  // namespace vexo::png
