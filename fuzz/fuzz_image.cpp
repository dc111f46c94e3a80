// BMP or PCX decoding from arbitrary bytes (FUZZ_DECODER names the decoder); with FUZZ_FIT
// set, the image is then fitted to a texture block both ways the loaders offer. Fitting
// large images is slow, so it has fuzzers of its own and the decoders stay fast.
#include <cstddef>
#include <cstdint>
#include <span>

#include "image_checks.hpp"
#include "textures/decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
#if FUZZ_FIT
    vexo::fuzz::check_texture_load(vexo::raster::FUZZ_DECODER, file);
#else
    vexo::fuzz::check_decoded(vexo::raster::FUZZ_DECODER(file));
#endif
    return 0;
}
