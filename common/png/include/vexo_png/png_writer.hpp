// PNG output for buffers the raster library drew.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vexo::png {

// Writes a width x height image of 3-byte pixels in blue, green, red order (the raster
// library's 24-bit pixels), rows `stride` bytes apart, top row first, to `path` as an
// 8-bit RGB PNG. Returns an empty string on success, else what went wrong; a failed write
// leaves any file already at `path` as it was.
std::string write_bgr24(const std::string& path, int width, int height, const unsigned char* pixels,
                        std::size_t stride);

// The same image as the bytes of a PNG file, into `out`. Returns an empty string on
// success, else what went wrong.
std::string encode_bgr24(int width, int height, const unsigned char* pixels, std::size_t stride,
                         std::vector<unsigned char>& out);

}  // namespace vexo::png
