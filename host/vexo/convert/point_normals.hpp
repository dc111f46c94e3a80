// The normals the renderer lights a model with, for models without a normals table: per
// point the area-weighted mean of the faces around it, and at each corner of a face that
// mean, or the face's own normal where the mean is more than 60 degrees off it (a crease).
#pragma once

#include <vector>

#include "vexo_host/model.hpp"

namespace vexo::convert {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// Unit length, or zero for the zero vector.
Vec3 Normalized(Vec3 v);

// Twice the area of the triangle times its unit normal (corners counter-clockwise about it).
Vec3 AreaNormal(Vec3 p0, Vec3 p1, Vec3 p2);

// A face whose three corners are points with finite positions.
bool HasFinitePoints(const FaceRecord& face, const std::vector<PointRecord>& points);

// The unit normal of a face with finite corners (corner order 0, 1, 2 counter-clockwise
// about it), zero for a face without area.
Vec3 FaceNormal(const FaceRecord& face, const std::vector<PointRecord>& points);

// Per point the unit mean of the normals of the faces with finite corners that use it,
// each weighted by its area; zero for points of no such face.
std::vector<Vec3> SmoothPointNormals(const host::Tables& model);

// The normal at one corner: `smooth` (the point's), unless it is more than 60 degrees
// off `face`, then `face`.
Vec3 CornerNormal(Vec3 smooth, Vec3 face);

}  // namespace vexo::convert
