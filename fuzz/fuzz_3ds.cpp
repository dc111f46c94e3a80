// 3D Studio chunk walk from arbitrary bytes, and the invariants its delivery relies on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "check.hpp"
#include "3ds_model.hpp"

using namespace vexo::import3ds;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Model model;
    if (parse(std::span<const std::uint8_t>(data, size), model) != LoadError::none) {
        // A failed walk keeps nothing.
        FUZZ_REQUIRE(model.meshes.empty() && model.names.empty());
        return 0;
    }
    // The delivery sends one placeholder name when the file has none, so texture 0 always exists.
    const std::size_t names = std::max<std::size_t>(model.names.size(), 1);
    for (const Mesh& mesh : model.meshes) {
        const std::size_t points = mesh.vertices.size();
        for (const Face& f : mesh.faces) FUZZ_REQUIRE(f.a < points && f.b < points && f.c < points);
        FUZZ_REQUIRE(mesh.face_texture.size() == mesh.faces.size());
        const auto untextured = std::count(mesh.face_texture.begin(), mesh.face_texture.end(), kNoTexture);
        FUZZ_REQUIRE(mesh.textured_faces == mesh.faces.size() - static_cast<std::size_t>(untextured));
        for (const std::int32_t t : mesh.face_texture)
            FUZZ_REQUIRE(t == kNoTexture || (t >= 0 && static_cast<std::size_t>(t) < names));
    }
    return 0;
}
