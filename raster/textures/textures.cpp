// Exported texture loaders and the 16-bit / 24-bit block conversions.

#include "vexo/colour.h"
#include "vexo/images.h"
#include "vexo/textures.h"

#include <exception>

#include "textures/decode.hpp"
#include "vexo_common/byte_reader.hpp"

namespace vexo::raster {

// Turns picture files into 256 x 256 texture blocks and converts blocks between 24-bit and 16-bit
// pixels. Both loaders share load, which reads the file, runs the given decoder and passes the
// image here; an image already of the right size is handed over without copying. Returned blocks
// belong to the caller, and failures come back as null.
char* fit_to_block(WorkingImage image, int fit_mode) {
    if (image.pixels == nullptr) return nullptr;
    if (image.width == kTextureSide && image.height == kTextureSide) return reinterpret_cast<char*>(image.pixels.release());
    switch (fit_mode) {
        case 2: return ScaleImage(reinterpret_cast<_COLOR*>(image.pixels.release()), image.width, image.height);
        case 3: return CutImage(reinterpret_cast<char*>(image.pixels.release()), image.width, image.height);
        default: return nullptr;
    }
}

namespace {

template <class Decoder>
char* load(const char* file_name, int fit_mode, Decoder decode) noexcept {
    try {
        const auto file = read_whole_file(file_name);
        if (!file) return nullptr;
        // The decode error is not examined: a failed decode carries no pixels, which fit_to_block
        // answers with null.
        return fit_to_block(decode(std::span<const std::uint8_t>(*file)).image, fit_mode);
    } catch (const std::exception&) {
        return nullptr;  // reading the file into memory ran out of it
    }
}

}  // namespace
}  // namespace vexo::raster

using namespace vexo::raster;

char* LoadBitmapFile(char* file_name, int fit_mode) noexcept { return load(file_name, fit_mode, decode_bmp); }

char* LoadPCXFile(char* file_name, int fit_mode) noexcept { return load(file_name, fit_mode, decode_pcx); }

// Reads the source block without freeing or changing it. The result depends on the colour mode in
// force when it is called.
char* Create16BitTexture(char* block) noexcept {
    if (block == nullptr) return nullptr;
    ImageBytes out = allocate_cleared(kBlock16Bytes);
    if (out == nullptr) return nullptr;
    const auto* in = reinterpret_cast<const std::uint8_t*>(block);
    for (std::size_t t = 0; t < kTexels; ++t) {
        const std::uint16_t pixel = GetWORDColor(in[3 * t], in[3 * t + 1], in[3 * t + 2]);
        // Stored low byte first: 0x7FFF becomes FF 7F, the order Create24BitTexture reads back.
        out[2 * t] = static_cast<std::uint8_t>(pixel);
        out[2 * t + 1] = static_cast<std::uint8_t>(pixel >> 8);
    }
    return reinterpret_cast<char*>(out.release());
}

// Writes red first, whereas the loaders' blocks start with blue, so the two 24-bit layouts are not
// interchangeable.
char* Create24BitTexture(char* block) noexcept {
    if (block == nullptr) return nullptr;
    ImageBytes out = allocate_cleared(kBlock24Bytes);
    if (out == nullptr) return nullptr;
    const auto* in = reinterpret_cast<const std::uint8_t*>(block);
    for (std::size_t t = 0; t < kTexels; ++t) {
        const int rgb = GetRGBColor(static_cast<std::uint16_t>(in[2 * t] | in[2 * t + 1] << 8));
        out[3 * t] = static_cast<std::uint8_t>(rgb >> 16);  // red first
        out[3 * t + 1] = static_cast<std::uint8_t>(rgb >> 8);
        out[3 * t + 2] = static_cast<std::uint8_t>(rgb);
    }
    return reinterpret_cast<char*>(out.release());
}
