// PCX decoding from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "check.hpp"
#include "image_checks.hpp"
#include "textures/decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The decoder's result is passed on unconditionally, so inputs it rejects go through
    // check_decoded as well.
    vexo::fuzz::check_decoded(vexo::raster::decode_pcx(std::span<const std::uint8_t>(data, size)));
    return 0;
}
