// PNG output for buffers the raster library drew.
#pragma once

#include <cstddef>
#include <string>

namespace vexo::png {

// Writes a width x height image of 3-byte pixels in blue, green, red order (the raster
// library's 24-bit pixels), rows `stride` bytes apart, top row first, to `path` as an
// 8-bit RGB PNG. Returns an empty string on success, else what went wrong; a failed write
// leaves any file already at `path` as it was.
std::string write_bgr24(const std::string& path, int width, int height, const unsigned char* pixels,
                        std::size_t stride);

}  // namespace vexo::png
