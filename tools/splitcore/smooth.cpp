/*
 * Bends an edge's new point off the straight line according to the normals at its two ends. Each
 * end turns the vector to its opposite end about an axis square to its own normal, then steps
 * along the result by a factor; both stepped positions and both ends are averaged. An end whose
 * turn cannot be computed contributes its own position instead.
 */
#include "splitcore/smooth.hpp"

#include <cmath>

namespace vexo::smooth {
namespace {

using split::Vec3;

float f(double v) { return static_cast<float>(v); }

bool finite(float a, float b, float c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }
bool finite(const Vec3& v) { return finite(v.x, v.y, v.z); }

Vec3 position(const PointRecord& p) { return {p.x, p.y, p.z}; }

constexpr float kQuarterTurn = 1.571f;  // deliberately not pi/2: it lifts flat stretches a little

}  // namespace

// A zero vector gives 0/0 and leaves NaN in v, so callers must test the result.
void normalize(float v[3]) noexcept {
    const double x = v[0], y = v[1], z = v[2];
    const double length = f(std::sqrt(x * x + z * z + y * y));
    v[0] = f(x / length);
    v[1] = f(y / length);
    v[2] = f(z / length);
}

// The axis may have any non-zero length, because s divides it out and keeps the quaternion at unit
// length.
Quaternion set_quaternion(float angle, float ax, float ay, float az) noexcept {
    const double half = static_cast<double>(angle) / 2;
    const double x = ax, y = ay, z = az;
    const double s = std::sin(half) / std::sqrt(z * z + y * y + x * x);
    return {f(std::cos(half)), f(s * x), f(s * y), f(s * z)};
}

Matrix3 quaternion_matrix(const Quaternion& q) noexcept {
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    return {{
        f(w * w + x * x - y * y - z * z), f(2 * (x * y - w * z)), f(2 * (w * y + x * z)),
        f(2 * (x * y + w * z)), f(w * w - x * x + y * y - z * z), f(2 * (y * z - w * x)),
        f(2 * (x * z - w * y)), f(2 * (y * z + w * x)), f(w * w - x * x - y * y + z * z),
    }};
}

void mul_vector(const Matrix3& m, float v[3]) noexcept {
    const double x = v[0], y = v[1], z = v[2];
    const double xy = f(x * y);
    float result[3];
    for (int i = 0; i < 3; ++i) {
        const double r0 = m.m[3 * i], r1 = m.m[3 * i + 1], r2 = m.m[3 * i + 2];
        // Expands to r0 * x + r1 * y + r2 * z. With r0 = 2, r1 = 3, x = 4, y = 5 and z = 0 it is 7
        // * 7 - 6 - 20 = 23.
        result[i] = f(r2 * z + (x + r1) * (y + r0) - r0 * r1 - xy);
    }
    v[0] = result[0];
    v[1] = result[1];
    v[2] = result[2];
}

bool rotated(const Vec3& p, const Vec3& q, const NormalRecord& n, Vec3& out) noexcept {
    const float d[3] = {f(static_cast<double>(q.x) - p.x), f(static_cast<double>(q.y) - p.y),
                        f(static_cast<double>(q.z) - p.z)};
    if (!finite(d[0], d[1], d[2]) || (d[0] == 0 && d[1] == 0 && d[2] == 0)) return false;

    float u[3] = {d[0], d[1], d[2]};
    normalize(u);
    if (!finite(u[0], u[1], u[2])) return false;

    const double nx = n.x, ny = n.y, nz = n.z;
    // Normal cross edge direction, so a positive angle turns the edge further from the normal.
    const float cx = f(u[2] * ny - u[1] * nz);
    const float cy = f(u[0] * nz - u[2] * nx);
    const float cz = f(u[1] * nx - u[0] * ny);
    // A normal along the edge leaves no axis to turn about.
    if (!finite(cx, cy, cz) || (cx == 0 && cy == 0 && cz == 0)) return false;

    const double cosine = u[0] * nx + u[1] * ny + u[2] * nz;
    // The normal keeps its received length, so the cosine can leave the domain of acos; the
    // negated test also rejects NaN.
    if (!(cosine >= -1.0 && cosine <= 1.0)) return false;
    const float angle = f(std::acos(cosine) + static_cast<double>(kQuarterTurn));

    const Quaternion quaternion = set_quaternion(angle, cx, cy, cz);
    const Matrix3 matrix = quaternion_matrix(quaternion);
    // Turns the full edge vector, not the unit one, so the factor in side is a fraction of the
    // edge length.
    float v[3] = {d[0], d[1], d[2]};
    mul_vector(matrix, v);
    if (!finite(quaternion.w, quaternion.x, quaternion.y) || !std::isfinite(quaternion.z) ||
        !finite(v[0], v[1], v[2])) {
        return false;
    }
    out = {v[0], v[1], v[2]};
    return true;
}

Vec3 side(const Vec3& p, const Vec3& q, const NormalRecord* n, float factor) noexcept {
    Vec3 turned{};
    if (n == nullptr || !rotated(p, q, *n, turned)) return p;
    const double k = factor;
    const Vec3 s{f(p.x + k * turned.x), f(p.y + k * turned.y), f(p.z + k * turned.z)};
    return finite(s) ? s : p;
}

Vec3 smoothed_point(const PointRecord& a, const PointRecord& e, const NormalRecord* na, const NormalRecord* ne,
                    float factor) noexcept {
    const Vec3 pa = position(a), pe = position(e);
    const Vec3 sa = side(pa, pe, na, factor);
    const Vec3 se = side(pe, pa, ne, factor);
    // If both sides fall back to their ends, this is the midpoint: ends 0 and 10 give (10 + 0 + 10
    // + 0) * 0.25 = 5.
    const auto mean = [](double s_e, double s_a, double end, double start) { return f((((s_e + s_a) + end) + start) * 0.25); };
    return {mean(se.x, sa.x, pe.x, pa.x), mean(se.y, sa.y, pe.y, pa.y), mean(se.z, sa.z, pe.z, pa.z)};
}

// The context must point to a live float, the factor; it is read for each new point without a null
// check.
Vec3 place_smoothed(const PointRecord& a, const PointRecord& e, const NormalRecord* na, const NormalRecord* ne,
                    const void* context) {
    return smoothed_point(a, e, na, ne, *static_cast<const float*>(context));
}

}  // namespace vexo::smooth
