// Frames as the browser receives them: JPEG (small, lossy) or BMP (exact, no compression).
#pragma once

#include <string>

#include "scene.hpp"

namespace vexo::view {

// JPEG of `image` at `quality` (1-100), with the fast integer transform; libjpeg-turbo reads
// the blue-green-red rows as they are.
std::string EncodeJpeg(const cli::Image& image, int quality);

// A 24-bit bottom-up Windows bitmap of `image`: every pixel exact, the cost a row copy.
std::string EncodeBmp(const cli::Image& image);

}  // namespace vexo::view
