// Borvin tool model (.bvn) files: bytes -> plain model. Pure: no host, no file system.
//
// Layout (little-endian, no header): int32 N, N face blocks of twelve int32 (point
// indices 0-2, colour, texture mode, face flags, u/v of corners 0-2), int32 M, M point
// blocks of four doubles (x, y, z, one not read), then a 50-byte NUL-padded texture file
// name. Anything behind the name is not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vexo::bvn {

enum class LoadError {
    none,
    truncated,       // the file ends before what its counts announce (an empty file included)
    negative_count,  // the face or the point count is below zero
    point_index,     // a face names a point the point list does not have
};

inline constexpr std::size_t kFaceBlockSize = 48;
inline constexpr std::size_t kPointBlockSize = 32;
inline constexpr std::size_t kTextureNameSize = 50;

// Texture mode 1 marks an untextured face; every other value a textured one.
inline constexpr std::int32_t kUntexturedMode = 1;

struct Face {
    std::int32_t point[3];
    std::int32_t colour;
    std::int32_t texture_mode;
    std::int32_t flags;  // bits 0, 3 and 4 are used
    std::int32_t uv[3][2];

    [[nodiscard]] bool textured() const { return texture_mode != kUntexturedMode; }
};

struct Point {
    double x;
    double y;
    double z;
};

struct Model {
    std::vector<Face> faces;
    std::vector<Point> points;
    std::string texture;  // up to the first NUL of the 50-byte field, at most 50 characters
};

// Fills out (cleared first) or returns why the file is not a model; out is left
// empty on failure.
LoadError parse(std::span<const std::uint8_t> bytes, Model& out);

// The nearest single-precision value of d, without the undefined behaviour of a plain
// conversion of a value beyond the float range (those become infinities, as IEEE rounding
// gives them). A NaN stays a NaN of the same sign.
float nearest_float(double d);

// The face record's flags word composed from the block's texture mode and face flags.
std::int32_t face_record_flags(const Face& face);

}  // namespace vexo::bvn
