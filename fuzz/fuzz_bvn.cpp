// Borvin model parsing from arbitrary bytes, and the invariants its delivery relies on.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bvn_model.hpp"
#include "check.hpp"

using namespace vexo::bvn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Model model;
    const LoadError error = parse(std::span<const std::uint8_t>(data, size), model);
    if (error != LoadError::none) {
        // A failed parse leaves the model empty.
        FUZZ_REQUIRE(model.faces.empty() && model.points.empty() && model.texture.empty());
        return 0;
    }
    for (const Face& f : model.faces)
        for (const std::int32_t p : f.point) FUZZ_REQUIRE(p >= 0 && static_cast<std::size_t>(p) < model.points.size());
    FUZZ_REQUIRE(model.texture.size() <= kTextureNameSize);
    FUZZ_REQUIRE(model.texture.find('\0') == std::string::npos);
    // The delivery narrows every coordinate to float.
    for (const Point& p : model.points) {
        volatile float x = nearest_float(p.x), y = nearest_float(p.y), z = nearest_float(p.z);
        (void)x, (void)y, (void)z;
    }
    return 0;
}
