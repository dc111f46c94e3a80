// Drawing a model: camera fitting, lighting, shade table and one Vexo_Main call per face.
#include "scene.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <system_error>

#include "Vexo_Main.h"
#include "point_normals.hpp"

namespace vexo::cli {

namespace {

// Positions and normals as the model's writers compute them (point_normals.hpp).
using Vec3 = convert::Vec3;
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }

constexpr double kPi = 3.14159265358979323846;
constexpr double kFieldOfView = 40.0 * kPi / 180.0;
constexpr double kMargin = 0.05;          // of each image side, left free around the model
constexpr double kNearestDepth = 30000.0;  // 16.16 depth of the nearest point; cells hold up to 32767
// Brightness: ambient, plus a key light from the viewer's upper left, plus a fill light from
// the viewer, so that faces turned away from the key light keep their shape.
constexpr double kAmbient = 0.25;
constexpr double kKey = 0.5;
constexpr double kFill = 0.35;
constexpr std::int32_t kFarthest = std::numeric_limits<std::int32_t>::min();

Vec3 Position(const PointRecord& p) { return {p.x, p.y, p.z}; }
bool Drawable(const FaceRecord& f, const std::vector<PointRecord>& points) {
    return convert::HasFinitePoints(f, points);
}

struct Camera {
    Vec3 eye, right, up, forward;
    double focal = 1, cx = 0, cy = 0;
    double depth_scale = 1;  // depth = depth_scale / distance along the view axis
};

// Orbits the centre of the used points' bounds at a distance where the bounding sphere fits
// the field of view, then scales and shifts the projection so the projected points fill the
// image less its margins, centred.
Camera FitCamera(const std::vector<Vec3>& used, const RenderSettings& s) {
    Vec3 lo{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
            std::numeric_limits<double>::max()};
    Vec3 hi = lo * -1.0;
    for (const Vec3& p : used) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const Vec3 centre = (lo + hi) * 0.5;
    double radius = 0;
    for (const Vec3& p : used) radius = std::max(radius, Length(p - centre));
    if (!(radius > 0) || !std::isfinite(radius)) radius = 1;

    const double yaw = s.yaw_degrees * kPi / 180.0;
    const double pitch = std::clamp(static_cast<double>(s.pitch_degrees), -89.0, 89.0) * kPi / 180.0;
    const Vec3 to_eye{std::cos(pitch) * std::sin(yaw), std::sin(pitch), -std::cos(pitch) * std::cos(yaw)};
    Camera c;
    c.eye = centre + to_eye * (radius / std::sin(kFieldOfView / 2));
    c.forward = to_eye * -1.0;
    // x to the right, y up, z away from the viewer at yaw 0.
    c.right = Normalized(Cross(Vec3{0, 1, 0}, c.forward));
    c.up = Cross(c.forward, c.right);

    double xmin = std::numeric_limits<double>::max(), xmax = -xmin, ymin = xmin, ymax = -xmin;
    double nearest = std::numeric_limits<double>::max();
    for (const Vec3& p : used) {
        const Vec3 d = p - c.eye;
        const double z = Dot(d, c.forward);
        const double xn = Dot(d, c.right) / z, yn = Dot(d, c.up) / z;
        xmin = std::min(xmin, xn), xmax = std::max(xmax, xn);
        ymin = std::min(ymin, yn), ymax = std::max(ymax, yn);
        nearest = std::min(nearest, z);
    }
    const double room_x = s.width * (1 - 2 * kMargin), room_y = s.height * (1 - 2 * kMargin);
    const double ext_x = xmax - xmin, ext_y = ymax - ymin;
    double focal = std::numeric_limits<double>::max();
    if (ext_x > 0) focal = std::min(focal, room_x / ext_x);
    if (ext_y > 0) focal = std::min(focal, room_y / ext_y);
    if (focal == std::numeric_limits<double>::max()) focal = s.height;  // a single point
    const double zoom = std::isfinite(s.zoom) && s.zoom > 0 ? s.zoom : 1.0;
    c.focal = focal * zoom;
    c.cx = s.width / 2.0 - c.focal * (xmin + xmax) / 2;
    c.cy = s.height / 2.0 + c.focal * (ymin + ymax) / 2;
    c.depth_scale = kNearestDepth * nearest;
    return c;
}

RenderSettings Clamped(RenderSettings s) {
    s.width = std::clamp(s.width, kMinSide, kMaxSide);
    s.height = std::clamp(s.height, kMinSide, kMaxSide);
    return s;
}

// Which points a drawable face uses: the camera is fitted to these.
std::vector<char> UsedPoints(const host::Tables& model) {
    std::vector<char> used(model.points.size(), 0);
    for (const FaceRecord& f : model.faces) {
        if (!Drawable(f, model.points)) continue;
        for (const std::int32_t p : f.point) used[p] = 1;
    }
    return used;
}

std::vector<Vec3> UsedPositions(const host::Tables& model) {
    const std::vector<char> used = UsedPoints(model);
    std::vector<Vec3> positions;
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (used[i]) positions.push_back(Position(model.points[i]));
    }
    return positions;
}

struct ScreenPoint {
    tagPOINT pixel{};
    float depth = 0;
};

// The picture position of `p` (unrounded) and its distance along the view axis.
ScreenXY ProjectExact(const Camera& c, Vec3 p, double& z) {
    const Vec3 d = p - c.eye;
    z = Dot(d, c.forward);
    return {c.cx + c.focal * Dot(d, c.right) / z, c.cy - c.focal * Dot(d, c.up) / z};
}

ScreenPoint Project(const Camera& c, Vec3 p) {
    double z = 0;
    const ScreenXY xy = ProjectExact(c, p, z);
    ScreenPoint out;
    out.pixel.x = static_cast<std::int32_t>(std::lround(xy.x));
    out.pixel.y = static_cast<std::int32_t>(std::lround(xy.y));
    out.depth = static_cast<float>(c.depth_scale / z);
    return out;
}

// The 24-bit channel table: entry [channel * 256 + level] is the channel at brightness
// level / 255.
std::vector<std::uint16_t> BuildShadeTable() {
    std::vector<std::uint16_t> storage(65536 / 2);
    auto* bytes = reinterpret_cast<std::uint8_t*>(storage.data());
    for (int c = 0; c < 256; ++c) {
        for (int l = 0; l < 256; ++l) bytes[c * 256 + l] = static_cast<std::uint8_t>((c * l + 127) / 255);
    }
    return storage;
}

}  // namespace

Rgb Image::At(int x, int y) const noexcept {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bgr.data() + y * stride + 3 * static_cast<std::size_t>(x));
    return Rgb{p[2], p[1], p[0]};
}


Image Render(const host::Tables& model, const TextureSet& textures, const RenderSettings& s, RenderStats& stats) {
    const RenderSettings settings = Clamped(s);
    const int width = settings.width;
    const int height = settings.height;
    const auto& points = model.points;
    const auto& faces = model.faces;
    stats = RenderStats{};
    stats.faces = static_cast<int>(faces.size());

    // Smooth normals: the area-weighted mean of the normals of the faces around each point.
    const std::vector<Vec3> normals = convert::SmoothPointNormals(model);
    const std::vector<Vec3> used_positions = UsedPositions(model);

    const std::vector<int> mapping = TextureMappings(model);

    const int padding = width % 2;
    const std::size_t stride = 3 * static_cast<std::size_t>(width) + padding;
    std::vector<char> colour(stride * height);
    for (int y = 0; y < height; ++y) {
        char* row = colour.data() + y * stride;
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<char>(s.background.b);
            row[3 * x + 1] = static_cast<char>(s.background.g);
            row[3 * x + 2] = static_cast<char>(s.background.r);
        }
    }
    std::vector<std::int32_t> depth(static_cast<std::size_t>(width) * height, kFarthest);
    std::vector<std::uint16_t> table = BuildShadeTable();
    const tagRECT viewport{0, 0, width, height};

    if (!used_positions.empty()) {
        const Camera camera = FitCamera(used_positions, settings);
        const Vec3 light = Normalized(camera.forward * -1.0 + camera.up * 0.5 - camera.right * 0.3);
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const FaceRecord& f = faces[i];
            if (!Drawable(f, points)) {
                ++stats.skipped;
                continue;
            }
            Vec3 corner[3];
            for (int k = 0; k < 3; ++k) corner[k] = Position(points[f.point[k]]);
            const Vec3 face_normal = convert::FaceNormal(f, points);
            // Light the side that faces the camera.
            const double side = Dot(face_normal, camera.eye - corner[0]) < 0 ? -1.0 : 1.0;
            tagPOINT pixels[3];
            float depths[3], shades[3];
            for (int k = 0; k < 3; ++k) {
                const ScreenPoint sp = Project(camera, corner[k]);
                pixels[k] = sp.pixel;
                depths[k] = sp.depth;
                const Vec3 n = convert::CornerNormal(normals[f.point[k]], face_normal);
                const double lit = kAmbient + kKey * std::max(0.0, side * Dot(n, light)) +
                                   kFill * std::max(0.0, -side * Dot(n, camera.forward));
                shades[k] = static_cast<float>(std::clamp(lit * 255.0, 0.0, 255.0));
            }
            char* texture = nullptr;
            tagPOINT uv[3]{};
            if (mapping[i] >= 0) {
                const TextureFaceRecord& t = model.texture_faces[mapping[i]];
                texture = textures.Block(t.texture);
                for (int k = 0; k < 3; ++k) uv[k] = tagPOINT{t.uv[k][0], t.uv[k][1]};
            }
            auto* depth_cells = reinterpret_cast<float*>(depth.data());
            if (texture != nullptr) {
                DrawTexturedGouroTriangle24(viewport, padding, table.data(), shades, colour.data(), depth_cells, pixels,
                                            uv, depths, texture);
                ++stats.textured;
            } else {
                DrawGouroTriangle24(viewport, padding, table.data(), shades, colour.data(), f.colour & 0xFFFFFF,
                                    depth_cells, pixels, depths);
            }
            ++stats.drawn;
        }
    } else {
        stats.skipped = stats.faces;
    }

    Image image;
    image.width = width;
    image.height = height;
    image.stride = stride;
    image.bgr = std::move(colour);
    image.depth = std::move(depth);
    return image;
}

int PickFace(const host::Tables& model, const RenderSettings& s, const Image& drawn, int x, int y) {
    const RenderSettings settings = Clamped(s);
    if (drawn.width != settings.width || drawn.height != settings.height ||
        drawn.depth.size() != static_cast<std::size_t>(drawn.width) * drawn.height || x < 0 || y < 0 ||
        x >= drawn.width || y >= drawn.height) {
        return -1;
    }
    const std::vector<Vec3> used_positions = UsedPositions(model);
    if (used_positions.empty()) return -1;
    const Camera camera = FitCamera(used_positions, settings);
    const tagRECT viewport{0, 0, drawn.width, drawn.height};
    // TestTriangle only reads the depth buffer.
    auto* depth_cells = reinterpret_cast<float*>(const_cast<std::int32_t*>(drawn.depth.data()));
    int hit = -1;
    for (std::size_t i = 0; i < model.faces.size(); ++i) {
        const FaceRecord& f = model.faces[i];
        if (!Drawable(f, model.points)) continue;
        tagPOINT pixels[3];
        float depths[3];
        for (int k = 0; k < 3; ++k) {
            const ScreenPoint sp = Project(camera, Position(model.points[f.point[k]]));
            pixels[k] = sp.pixel;
            depths[k] = sp.depth;
        }
        if (TestTriangle(tagPOINT{x, y}, viewport, 0, nullptr, depth_cells, pixels, depths) != 0) {
            hit = static_cast<int>(i);
        }
    }
    return hit;
}

std::vector<ScreenXY> ProjectPoints(const host::Tables& model, const RenderSettings& s) {
    const RenderSettings settings = Clamped(s);
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    std::vector<ScreenXY> out(model.points.size(), ScreenXY{kNone, kNone});
    const std::vector<Vec3> used_positions = UsedPositions(model);
    if (used_positions.empty()) return out;
    const Camera camera = FitCamera(used_positions, settings);
    const std::vector<char> used = UsedPoints(model);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!used[i]) continue;
        double z = 0;
        const ScreenXY xy = ProjectExact(camera, Position(model.points[i]), z);
        if (z > 0) out[i] = xy;
    }
    return out;
}

}  // namespace vexo::cli
