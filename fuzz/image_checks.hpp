// What every decoded working image must satisfy, whatever the file held, and the fitting
// to a texture block that the loaders apply to it next.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "check.hpp"
#include "textures/decode.hpp"

namespace vexo::fuzz {

inline void check_decoded(const raster::Decoded& d) {
    if (d.error != raster::DecodeError::none) {
        // A failure hands out no image.
        FUZZ_REQUIRE(d.image.pixels == nullptr);
        return;
    }
    FUZZ_REQUIRE(d.image.width > 0 && d.image.height > 0);
    FUZZ_REQUIRE(d.image.pixels != nullptr);
    const auto bytes = raster::working_image_bytes(d.image.width, d.image.height);
    FUZZ_REQUIRE(bytes.has_value());
    // Touching both ends lets ASan catch an image smaller than its stated size.
    const std::uint8_t* p = d.image.pixels.get();
    volatile std::uint8_t ends = static_cast<std::uint8_t>(p[0] ^ p[*bytes - 1]);
    (void)ends;
}

// Decodes the file as LoadBitmapFile / LoadPCXFile do, then fits the image to a block both
// ways the loaders offer (2 scale, 3 cut).
template <class Decoder>
void check_texture_load(Decoder decode, std::span<const std::uint8_t> file) {
    for (const int fit_mode : {2, 3}) {
        raster::Decoded d = decode(file);
        check_decoded(d);
        if (d.error != raster::DecodeError::none) return;
        char* block = raster::fit_to_block(std::move(d.image), fit_mode);
        FUZZ_REQUIRE(block != nullptr);
        volatile char ends = static_cast<char>(block[0] ^ block[raster::kBlock24Bytes - 1]);
        (void)ends;
        std::free(block);
    }
}

}  // namespace vexo::fuzz
