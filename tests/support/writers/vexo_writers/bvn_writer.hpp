// Writes .bvn files from a plain description: N, face blocks, M, point blocks, the 50-byte
// texture name. Counts can be overridden to build impossible files.
#pragma once

#include "vexo_writers/le_bytes.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexo::test::bvn {

struct Face {
    std::array<std::int32_t, 3> point{0, 1, 2};
    std::int32_t colour = 0x123456;
    std::int32_t texture_mode = 1;
    std::int32_t flags = 0;
    std::array<std::int32_t, 6> uv{};  // u0 v0 u1 v1 u2 v2
};

struct Point {
    double x, y, z;
    double unused = 0;
};

struct File {
    std::vector<Face> faces;
    std::vector<Point> points;
    std::string texture = "texture.bmp";  // up to 50 bytes are written
    std::optional<std::int32_t> face_count, point_count;
};

inline std::vector<std::uint8_t> write(const File& f) {
    LeBytes b;
    b.i32(f.face_count.value_or(static_cast<std::int32_t>(f.faces.size())));
    for (const auto& face : f.faces) {
        for (auto p : face.point) b.i32(p);
        b.i32(face.colour).i32(face.texture_mode).i32(face.flags);
        for (auto c : face.uv) b.i32(c);
    }
    b.i32(f.point_count.value_or(static_cast<std::int32_t>(f.points.size())));
    for (const auto& p : f.points) b.f64(p.x).f64(p.y).f64(p.z).f64(p.unused);
    b.field(f.texture, 50);
    return b.bytes;
}

}  // namespace vexo::test::bvn
