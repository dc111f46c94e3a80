// Memory of working images and texture blocks: malloc'd, so the host can free what it gets
// and CutImage/ScaleImage can release any image the library handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace vexo::raster {

inline constexpr int kTextureSide = 256;
inline constexpr std::size_t kTexels = 256 * 256;
inline constexpr std::size_t kBlock24Bytes = kTexels * 3;
inline constexpr std::size_t kBlock16Bytes = kTexels * 2;

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
using ImageBytes = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// width x height x 3, or nothing when a side is not positive or the size cannot be addressed.
inline std::optional<std::size_t> working_image_bytes(int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const std::uint64_t bytes = std::uint64_t(unsigned(width)) * unsigned(height) * 3u;
    if (bytes > std::uint64_t(PTRDIFF_MAX)) return std::nullopt;
    return static_cast<std::size_t>(bytes);
}

// A zero-filled allocation, null when memory runs out.
inline ImageBytes allocate_cleared(std::size_t bytes) {
    return ImageBytes(static_cast<std::uint8_t*>(std::calloc(bytes == 0 ? 1 : bytes, 1)));
}

inline ImageBytes allocate_block24() { return allocate_cleared(kBlock24Bytes); }

}  // namespace vexo::raster
