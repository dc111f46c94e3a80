/*
 * Decodes the bytes of a .bvn file into a Model and derives the values its records need. parse
 * clears the output, has parse_into read faces, points and texture name in file order through one
 * ByteReader, and clears it again on an error. The two conversion functions keep no state and are
 * applied to the finished model.
 */
#include "bvn_model.hpp"

#include <cfloat>
#include <limits>

#include <vexo_common/byte_reader.hpp>

namespace vexo::bvn {

float nearest_float(double d) {
    // Half a unit in the last place above FLT_MAX: from there on the value rounds to infinity.
    constexpr double kOverflow = static_cast<double>(FLT_MAX) + 0x1p103;
    // NaNs fail both tests and convert as the hardware converts them (sign and payload kept).
    if (d >= kOverflow) return std::numeric_limits<float>::infinity();
    if (d <= -kOverflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// Each of the four choices adds one of two distinct bits, so the sum never carries. A textured
// face with flags 9 (bits 0 and 3 set) gives 0x2000 + 0x02 + 0x04 + 0x1000 = 0x3006.
std::int32_t face_record_flags(const Face& face) {
    const auto bit = [&](int n) { return ((face.flags >> n) & 1) != 0; };
    return (face.textured() ? 0x2000 : 0x4000) + (bit(0) ? 0x02 : 0x01) + (bit(3) ? 0x04 : 0x40) +
           (bit(4) ? 0x0800 : 0x1000);
}

namespace {

LoadError parse_into(ByteReader& r, Model& m) {
    const std::int32_t n = r.i32();
    if (!r.ok()) return LoadError::truncated;
    if (n < 0) return LoadError::negative_count;
    // Tested before the resize, so a huge count in a short file ends as truncated instead of a
    // huge allocation; 100 faces need 4800 bytes.
    if (!r.can_hold(static_cast<std::uint64_t>(n), kFaceBlockSize)) return LoadError::truncated;
    m.faces.resize(static_cast<std::size_t>(n));
    for (auto& f : m.faces) {
        for (auto& p : f.point) p = r.i32();
        f.colour = r.i32();
        f.texture_mode = r.i32();
        f.flags = r.i32();
        for (auto& corner : f.uv)
            for (auto& c : corner) c = r.i32();
    }

    const std::int32_t count = r.i32();
    if (!r.ok()) return LoadError::truncated;
    if (count < 0) return LoadError::negative_count;
    if (!r.can_hold(static_cast<std::uint64_t>(count), kPointBlockSize)) return LoadError::truncated;
    m.points.resize(static_cast<std::size_t>(count));
    for (auto& p : m.points) {
        p.x = r.f64();
        p.y = r.f64();
        p.z = r.f64();
        r.skip(8);
    }

    m.texture = r.fixed_string(kTextureNameSize);
    if (!r.ok()) return LoadError::truncated;

    // Indices can be checked only now, because the faces precede the point count in the file. With
    // no points, any face fails.
    for (const auto& f : m.faces)
        for (const auto p : f.point)
            if (p < 0 || static_cast<std::size_t>(p) >= m.points.size()) return LoadError::point_index;
    return LoadError::none;
}

}  // namespace

LoadError parse(std::span<const std::uint8_t> bytes, Model& out) {
    out = Model{};
    ByteReader r(bytes);
    const LoadError e = parse_into(r, out);
    if (e != LoadError::none) out = Model{};
    return e;
}

}  // namespace vexo::bvn
