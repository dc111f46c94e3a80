// Drawing a model: camera fitting, lighting, shade table and one Vexo_Main call per face.
#include "scene.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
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
using convert::Normalized;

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

bool Finite(const PointRecord& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool Drawable(const FaceRecord& f, const std::vector<PointRecord>& points) {
    return convert::HasFinitePoints(f, points);
}

struct Camera {
    Vec3 eye, right, up, forward;
    double focal = 1, cx = 0, cy = 0;
    double depth_scale = 1;  // depth = depth_scale / distance along the view axis
};

// A position or direction in viewing axes: y up. A model with z up turns about x, its +z
// becoming +y.
Vec3 ViewVector(Vec3 v, char up) { return up == 'z' ? Vec3{v.x, v.z, -v.y} : v; }
Vec3 ViewPosition(const PointRecord& p, char up) { return ViewVector(Vec3{p.x, p.y, p.z}, up); }

// The camera on a sphere about `centre` looking at it from `yaw` and `pitch`.
Camera Orbit(Vec3 centre, double radius, double yaw_degrees, double pitch_degrees) {
    const double yaw = yaw_degrees * kPi / 180.0;
    const double pitch = std::clamp(pitch_degrees, -89.0, 89.0) * kPi / 180.0;
    const Vec3 to_eye{std::cos(pitch) * std::sin(yaw), std::sin(pitch), -std::cos(pitch) * std::cos(yaw)};
    Camera c;
    c.eye = centre + to_eye * (radius / std::sin(kFieldOfView / 2));
    c.forward = to_eye * -1.0;
    // x to the right, y up, z away from the viewer at yaw 0.
    c.right = Normalized(Cross(Vec3{0, 1, 0}, c.forward));
    c.up = Cross(c.forward, c.right);
    return c;
}

struct Extent {
    double xmin = std::numeric_limits<double>::max(), xmax = -xmin, ymin = xmin, ymax = -xmin;
    double nearest = std::numeric_limits<double>::max();
};

// Where the points fall on the camera's image plane at distance 1.
Extent Measure(const Camera& c, const std::vector<Vec3>& points) {
    Extent e;
    for (const Vec3& p : points) {
        const Vec3 d = p - c.eye;
        const double z = Dot(d, c.forward);
        const double xn = Dot(d, c.right) / z, yn = Dot(d, c.up) / z;
        e.xmin = std::min(e.xmin, xn), e.xmax = std::max(e.xmax, xn);
        e.ymin = std::min(e.ymin, yn), e.ymax = std::max(e.ymax, yn);
        e.nearest = std::min(e.nearest, z);
    }
    return e;
}

// The largest scale at which the extent fills the image less its margins.
double FillingFocal(const Extent& e, const RenderSettings& s) {
    const double room_x = s.width * (1 - 2 * kMargin), room_y = s.height * (1 - 2 * kMargin);
    double focal = std::numeric_limits<double>::max();
    if (e.xmax - e.xmin > 0) focal = std::min(focal, room_x / (e.xmax - e.xmin));
    if (e.ymax - e.ymin > 0) focal = std::min(focal, room_y / (e.ymax - e.ymin));
    return focal == std::numeric_limits<double>::max() ? s.height : focal;  // a single point
}

// Orbits the centre of the framed points' bounds at a distance where their bounding sphere
// fits the field of view, then scales and shifts the projection so the projected points fill
// the image less its margins, centred; with several framing yaws, at the smallest scale any
// of those views needs.
Camera FitCamera(const std::vector<Vec3>& framed, const RenderSettings& s) {
    Vec3 lo{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
            std::numeric_limits<double>::max()};
    Vec3 hi = lo * -1.0;
    for (const Vec3& p : framed) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const Vec3 centre = (lo + hi) * 0.5;
    double radius = 0;
    for (const Vec3& p : framed) radius = std::max(radius, Length(p - centre));
    if (!(radius > 0) || !std::isfinite(radius)) radius = 1;

    Camera c = Orbit(centre, radius, s.yaw_degrees, s.pitch_degrees);
    const Extent e = Measure(c, framed);
    double focal = FillingFocal(e, s);
    for (const float yaw : s.framing_yaws) {
        focal = std::min(focal, FillingFocal(Measure(Orbit(centre, radius, yaw, s.pitch_degrees), framed), s));
    }
    const double zoom = std::isfinite(s.zoom) && s.zoom > 0 ? s.zoom : 1.0;
    c.focal = focal * zoom;
    c.cx = s.width / 2.0 - c.focal * (e.xmin + e.xmax) / 2;
    c.cy = s.height / 2.0 + c.focal * (e.ymin + e.ymax) / 2;
    c.depth_scale = kNearestDepth * e.nearest;
    return c;
}

RenderSettings Clamped(RenderSettings s) {
    s.width = std::clamp(s.width, kMinSide, kMaxSide);
    s.height = std::clamp(s.height, kMinSide, kMaxSide);
    if (s.up != 'z') s.up = 'y';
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

// The model as the camera sees it: every point in viewing axes and the camera fitted to
// the drawn points (or to the settings' framing points).
struct View {
    std::vector<Vec3> positions;
    std::vector<char> used;
    bool empty = true;  // nothing to frame
    Camera camera;
};

View Look(const host::Tables& model, const RenderSettings& s) {
    View v;
    v.used = UsedPoints(model);
    v.positions.reserve(model.points.size());
    for (const PointRecord& p : model.points) v.positions.push_back(ViewPosition(p, s.up));
    std::vector<Vec3> framed;
    if (s.framing && !s.framing->empty()) {
        for (const PointRecord& p : *s.framing) {
            if (Finite(p)) framed.push_back(ViewPosition(p, s.up));
        }
    } else {
        for (std::size_t i = 0; i < v.used.size(); ++i) {
            if (v.used[i]) framed.push_back(v.positions[i]);
        }
    }
    v.empty = framed.empty();
    if (!v.empty) v.camera = FitCamera(framed, s);
    return v;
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

constexpr int kLevels16 = 32;  // brightness levels of a 16-bit shade table

// What the 16-bit functions need for one layout, made once and kept: the shade table
// (entry [pixel * 32 + level]: the pixel at brightness level / 31) and each pixel widened to
// 24 bits. Making one sets Vexo_Main's colour mode, under the lock, so that pictures drawn
// on other threads in that layout meanwhile find it unchanged.
struct Palette16 {
    std::vector<std::uint16_t> shades;
    std::vector<std::int32_t> rgb;  // GetRGBColor of every pixel
};

std::mutex palette_lock;
PixelFormat colour_mode = PixelFormat::k555;  // the library starts in 5-5-5

const Palette16& SelectPalette(PixelFormat format) {
    static std::map<PixelFormat, Palette16> made;
    const std::lock_guard<std::mutex> hold(palette_lock);
    if (colour_mode != format) {
        InitColorWork(format == PixelFormat::k555 ? 15 : 16);
        colour_mode = format;
    }
    auto [it, fresh] = made.try_emplace(format);
    Palette16& p = it->second;
    if (fresh) {
        p.rgb.resize(65536);
        p.shades.resize(65536 * kLevels16);
        for (int pixel = 0; pixel < 65536; ++pixel) {
            const std::int32_t rgb = GetRGBColor(static_cast<std::uint16_t>(pixel));
            p.rgb[pixel] = rgb;
            const int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
            for (int l = 0; l < kLevels16; ++l) {
                p.shades[pixel * kLevels16 + l] =
                    GetWORDColor(b * l / (kLevels16 - 1), g * l / (kLevels16 - 1), r * l / (kLevels16 - 1));
            }
        }
    }
    return p;
}

// Texture blocks in the 16-bit form of the current colour mode, made from the 24-bit ones
// as they are first used.
class Textures16 {
public:
    char* Of(char* block24) {
        if (block24 == nullptr) return nullptr;
        auto [it, fresh] = blocks_.try_emplace(block24);
        if (fresh) it->second.reset(Create16BitTexture(block24));
        return it->second.get();
    }

private:
    struct Free {
        void operator()(char* block) const noexcept { std::free(block); }
    };
    std::map<char*, std::unique_ptr<char, Free>> blocks_;
};

// The faces the glass functions draw.
std::vector<char> GlassFaces(const std::vector<FaceRange>& ranges, std::size_t faces) {
    std::vector<char> glass(faces, 0);
    for (const FaceRange& r : ranges) {
        const long long first = std::max<long long>(r.first, 0);
        const long long last = std::min<long long>(r.last, static_cast<long long>(faces) - 1);
        for (long long i = first; i <= last; ++i) glass[static_cast<std::size_t>(i)] = 1;
    }
    return glass;
}

// Every edge of a drawable face once, as a pair of point indices, smaller first.
std::vector<std::pair<std::int32_t, std::int32_t>> Edges(const host::Tables& model) {
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    for (const FaceRecord& f : model.faces) {
        if (!Drawable(f, model.points)) continue;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = f.point[k], b = f.point[(k + 1) % 3];
            edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

constexpr Rgb kWireColour{230, 230, 230};

}  // namespace

Rgb Image::At(int x, int y) const noexcept {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bgr.data() + y * stride + 3 * static_cast<std::size_t>(x));
    return Rgb{p[2], p[1], p[0]};
}

Image Render(const host::Tables& model, const TextureSet& textures, const RenderSettings& s, RenderStats& stats) {
    const RenderSettings settings = Clamped(s);
    const int width = settings.width;
    const int height = settings.height;
    const bool wide = settings.format == PixelFormat::k24;
    const auto& points = model.points;
    const auto& faces = model.faces;
    stats = RenderStats{};
    stats.faces = static_cast<int>(faces.size());

    const View view = Look(model, settings);
    const auto& positions = view.positions;
    // Smooth normals: the area-weighted mean of the normals of the faces around each point.
    std::vector<Vec3> normals = convert::SmoothPointNormals(model);
    for (Vec3& n : normals) n = ViewVector(n, settings.up);
    const std::vector<int> mapping = TextureMappings(model);
    const std::vector<char> glass = GlassFaces(settings.glass, faces.size());

    // 24 bits: rows of 3 x width bytes padded to an even count; 16 bits: 2 x width bytes.
    const int padding = wide ? width % 2 : 0;
    const std::size_t stride = (wide ? 3 : 2) * static_cast<std::size_t>(width) + padding;
    const Palette16* palette = wide ? nullptr : &SelectPalette(settings.format);
    std::vector<char> colour(stride * height);
    const std::uint16_t background16 =
        wide ? 0 : GetWORDColor(settings.background.b, settings.background.g, settings.background.r);
    for (int y = 0; y < height; ++y) {
        char* row = colour.data() + y * stride;
        for (int x = 0; x < width; ++x) {
            if (wide) {
                row[3 * x] = static_cast<char>(settings.background.b);
                row[3 * x + 1] = static_cast<char>(settings.background.g);
                row[3 * x + 2] = static_cast<char>(settings.background.r);
            } else {
                std::memcpy(row + 2 * x, &background16, 2);
            }
        }
    }
    std::vector<std::int32_t> depth(static_cast<std::size_t>(width) * height, kFarthest);
    auto* depth_cells = reinterpret_cast<float*>(depth.data());
    std::vector<std::uint16_t> table24 = wide ? BuildShadeTable() : std::vector<std::uint16_t>();
    auto* table = wide ? table24.data() : const_cast<std::uint16_t*>(palette->shades.data());
    const double top_level = wide ? 255.0 : kLevels16 - 1;
    Textures16 textures16;
    const tagRECT viewport{0, 0, width, height};

    if (!view.empty) {
        const Camera& camera = view.camera;
        const Vec3 light = Normalized(camera.forward * -1.0 + camera.up * 0.5 - camera.right * 0.3);
        // Opaque faces first, glass over them, so that what lies behind the glass shows.
        for (const char pass : {0, 1}) {
            for (std::size_t i = 0; i < faces.size(); ++i) {
                const FaceRecord& f = faces[i];
                if (glass[i] != pass) continue;
                if (!Drawable(f, points)) {
                    ++stats.skipped;
                    continue;
                }
                Vec3 corner[3];
                for (int k = 0; k < 3; ++k) corner[k] = positions[f.point[k]];
                const Vec3 face_normal = ViewVector(convert::FaceNormal(f, points), settings.up);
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
                    shades[k] = static_cast<float>(std::clamp(lit * top_level, 0.0, top_level));
                }
                char* texture = nullptr;
                tagPOINT uv[3]{};
                if (mapping[i] >= 0) {
                    const TextureFaceRecord& t = model.texture_faces[mapping[i]];
                    texture = textures.Block(t.texture);
                    if (!wide) texture = textures16.Of(texture);
                    for (int k = 0; k < 3; ++k) uv[k] = tagPOINT{t.uv[k][0], t.uv[k][1]};
                }
                char* buffer = colour.data();
                const int flat = wide ? f.colour & 0xFFFFFF : GetWORDColor(f.colour & 0xFFFFFF);
                const auto draw = texture != nullptr
                                      ? (wide ? (pass ? DrawTexturedGouroGlassTriangle24 : DrawTexturedGouroTriangle24)
                                              : (pass ? DrawTexturedGouroGlassTriangle : DrawTexturedGouroTriangle))
                                      : nullptr;
                const auto draw_flat = wide ? (pass ? DrawGouroGlassTriangle24 : DrawGouroTriangle24)
                                            : (pass ? DrawGouroGlassTriangle : DrawGouroTriangle);
                if (draw != nullptr) {
                    draw(viewport, padding, table, shades, buffer, depth_cells, pixels, uv, depths, texture);
                    ++stats.textured;
                } else {
                    draw_flat(viewport, padding, table, shades, buffer, flat, depth_cells, pixels, depths);
                }
                ++stats.drawn;
            }
        }
        if (settings.wire || settings.selected_edges) {
            for (const auto& [a, b] : Edges(model)) {
                const bool selected = points[a].selected != 0 && points[b].selected != 0;
                if (!settings.wire && !(settings.selected_edges && selected)) continue;
                const tagPOINT p = Project(camera, positions[a]).pixel, q = Project(camera, positions[b]).pixel;
                if (settings.selected_edges && selected) {
                    if (wide) {
                        SelectedLine24(p.x, p.y, q.x, q.y, width, height, reinterpret_cast<_COLOR*>(colour.data()),
                                       depth_cells);
                    } else {
                        SelectedLine(p.x, p.y, q.x, q.y, width, height, reinterpret_cast<std::uint16_t*>(colour.data()),
                                     depth_cells);
                    }
                } else if (wide) {
                    Line24(p.x, p.y, q.x, q.y, width, height, reinterpret_cast<_COLOR*>(colour.data()), nullptr,
                           _COLOR{kWireColour.b, kWireColour.g, kWireColour.r});
                } else {
                    Line(p.x, p.y, q.x, q.y, width, height, reinterpret_cast<std::uint16_t*>(colour.data()), nullptr,
                         GetWORDColor(kWireColour.b, kWireColour.g, kWireColour.r));
                }
            }
        }
    } else {
        stats.skipped = stats.faces;
    }

    Image image;
    image.width = width;
    image.height = height;
    image.stride = 3 * static_cast<std::size_t>(width) + width % 2;
    if (wide) {
        image.bgr = std::move(colour);
    } else {
        // Widened as GetRGBColor widens, into the 24-bit layout the PNG writer takes.
        image.bgr.assign(image.stride * height, 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint16_t pixel = 0;
                std::memcpy(&pixel, colour.data() + y * stride + 2 * x, 2);
                const std::int32_t rgb = palette->rgb[pixel];
                char* out = image.bgr.data() + y * image.stride + 3 * static_cast<std::size_t>(x);
                out[0] = static_cast<char>(rgb & 255);
                out[1] = static_cast<char>((rgb >> 8) & 255);
                out[2] = static_cast<char>((rgb >> 16) & 255);
            }
        }
    }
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
    const View view = Look(model, settings);
    if (view.empty) return -1;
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
            const ScreenPoint sp = Project(view.camera, view.positions[f.point[k]]);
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
    const View view = Look(model, settings);
    if (view.empty) return out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!view.used[i]) continue;
        double z = 0;
        const ScreenXY xy = ProjectExact(view.camera, view.positions[i], z);
        if (z > 0) out[i] = xy;
    }
    return out;
}

std::int32_t NearestCorner(const host::Tables& model, const std::vector<ScreenXY>& at, int face, int x, int y) {
    const FaceRecord& f = model.faces[static_cast<std::size_t>(face)];
    std::int32_t point = f.point[0];
    double best = std::numeric_limits<double>::infinity();
    for (const std::int32_t p : f.point) {
        const double d = std::hypot(at[p].x - x, at[p].y - y);
        if (d < best) best = d, point = p;
    }
    return point;
}

}  // namespace vexo::cli
