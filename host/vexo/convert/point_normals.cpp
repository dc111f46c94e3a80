/*
 * Derives normals in double precision from the cross product of two triangle edges.
 * SmoothPointNormals adds the unnormalized products of the usable faces into one sum per point and
 * scales to unit length only at the end, which is what weights them by area; CornerNormal then
 * chooses between such a mean and the face's own normal. The functions that take a FaceRecord
 * index the points unchecked, so HasFinitePoints has to accept a face first.
 */
#include "point_normals.hpp"

#include <cmath>

namespace vexo::convert {

namespace {

constexpr double kCreaseCos = 0.5;  // cos 60 degrees

Vec3 Minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

Vec3 Position(const PointRecord& p) { return {p.x, p.y, p.z}; }

Vec3 AreaNormal(const FaceRecord& f, const std::vector<PointRecord>& points) {
    return AreaNormal(Position(points[f.point[0]]), Position(points[f.point[1]]), Position(points[f.point[2]]));
}

}  // namespace

Vec3 AreaNormal(Vec3 p0, Vec3 p1, Vec3 p2) { return Cross(Minus(p1, p0), Minus(p2, p0)); }

Vec3 Normalized(Vec3 v) {
    const double l = std::sqrt(Dot(v, v));
    const double k = 1.0 / l;
    // A length that overflowed or is NaN gives zero as well. For a zero length k is infinite, but
    // it is not used then.
    return l > 0 && std::isfinite(l) ? Vec3{v.x * k, v.y * k, v.z * k} : Vec3{};
}

bool HasFinitePoints(const FaceRecord& face, const std::vector<PointRecord>& points) {
    for (const std::int32_t p : face.point) {
        if (p < 0 || static_cast<std::size_t>(p) >= points.size()) return false;
        const PointRecord& r = points[p];
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) return false;
    }
    return true;
}

Vec3 FaceNormal(const FaceRecord& face, const std::vector<PointRecord>& points) {
    return Normalized(AreaNormal(face, points));
}

std::vector<Vec3> SmoothPointNormals(const host::Tables& model) {
    std::vector<Vec3> sums(model.points.size());
    for (const FaceRecord& f : model.faces) {
        // One bad corner would otherwise put NaN into the sums of the face's good corners, and so
        // spoil points that other faces share.
        if (!HasFinitePoints(f, model.points)) continue;
        const Vec3 n = AreaNormal(f, model.points);
        for (const std::int32_t p : f.point) sums[p] = {sums[p].x + n.x, sums[p].y + n.y, sums[p].z + n.z};
    }
    for (Vec3& n : sums) n = Normalized(n);
    return sums;
}

// Both vectors are unit length, so the dot product is the cosine of the angle: 45 degrees gives
// about 0.71 and keeps the mean, 90 degrees gives 0 and takes the face's normal. A zero mean also
// gives 0, so the face's normal stands in for it.
Vec3 CornerNormal(Vec3 smooth, Vec3 face) { return Dot(smooth, face) < kCreaseCos ? face : smooth; }

}  // namespace vexo::convert
