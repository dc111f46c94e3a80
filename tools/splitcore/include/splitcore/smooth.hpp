// The soft splitter's placement of a new point: each end point of the edge is pushed
// along the edge turned about its normal, scaled by the smoothing factor, and the new
// point is the mean of the two pushed ends and the two ends themselves.
//
// Precision is part of the result: every named quantity (edge vector, unit edge, axis,
// angle, quaternion, matrix, rotated vector, side values, position) is stored as a float;
// the arithmetic inside one step runs in double. The angle adds 1.571 (a float), not pi/2.
#pragma once

#include "splitcore/split.hpp"
#include "vexo_plugin/records.hpp"

namespace vexo::smooth {

struct Quaternion {
    float w, x, y, z;  // w is the scalar part
};

struct Matrix3 {
    float m[9];  // row after row
};

// Divides v in place by its length, sqrt(x^2 + z^2 + y^2) rounded to float first.
void normalize(float v[3]) noexcept;
// Rotation by `angle` radians about (ax, ay, az), which need not be of unit length.
Quaternion set_quaternion(float angle, float ax, float ay, float az) noexcept;
Matrix3 quaternion_matrix(const Quaternion& q) noexcept;
// v <- m v, each row as r2 z + (x + r1)(y + r0) - r0 r1 - xy with xy a float shared by the rows.
void mul_vector(const Matrix3& m, float v[3]) noexcept;

// The edge vector from p to q turned about p's normal n. False, and `out` untouched, when
// the geometry is degenerate: a zero or non-finite edge, a normal parallel to the edge (no
// axis), a cosine outside -1..1, or any non-finite intermediate.
bool rotated(const split::Vec3& p, const split::Vec3& q, const NormalRecord& n, split::Vec3& out) noexcept;

// The side value of end point p: p + factor x rotated(p, q, n), or p itself when p has
// no normal, the rotation is degenerate or the result is not finite.
split::Vec3 side(const split::Vec3& p, const split::Vec3& q, const NormalRecord* n, float factor) noexcept;

// The new point on the edge a-e: ((SE + SA) + E + A) x 0.25 per coordinate.
split::Vec3 smoothed_point(const PointRecord& a, const PointRecord& e, const NormalRecord* na,
                           const NormalRecord* ne, float factor) noexcept;

// split::PlaceFn form; `context` addresses the float smoothing factor.
split::Vec3 place_smoothed(const PointRecord& a, const PointRecord& e, const NormalRecord* na,
                           const NormalRecord* ne, const void* context);

}  // namespace vexo::smooth
