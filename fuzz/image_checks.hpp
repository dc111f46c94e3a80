// What every decoded working image must satisfy, whatever the file held.
#pragma once

#include <cstdint>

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

}  // namespace vexo::fuzz
