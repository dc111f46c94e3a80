// Vexo Area: lays a flat rectangle under the model, bounding it in x and z at the height
// of its lowest point, with two dimension objects along two of its edges.
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "vexo_common/cp1251.hpp"
#include "vexo_plugin/frame.hpp"
#include "vexo_plugin/host_link.hpp"

namespace {

using vexo::DimensionRecord;
using vexo::FaceRecord;
using vexo::PointRecord;

constexpr char kLabel[] = "Vexo Area";
// "Vexo Area\nСоздает под моделью прямоуольник, ограничивающий ее по осям x и z, и
// устанавливает объекты - размеры.\nАвтор : Vexo\nVexo Software" ("прямоуольник" as
// the menu has always shown it).
constexpr auto kInfo = vexo::Cp1251(
    "Vexo Area\n"
    "Создает под моделью прямоуольник, ограничивающий ее по осям x и z, и устанавливает объекты - размеры.\n"
    "Автор : Vexo\n"
    "Vexo Software");

constexpr std::int32_t kRectangleFlags = 0x4905;
constexpr std::int32_t kRectangleColour = 0xFF0000;

struct Bounds {
    float min_x, min_y, min_z, max_x, max_z;
};

// Copied, never computed: each bound is a coordinate of an existing point.
Bounds BoundsOf(const vexo::plugin::Received<PointRecord>& points) {
    Bounds b{points[0].x, points[0].y, points[0].z, points[0].x, points[0].z};
    for (std::size_t i = 1; i < points.size(); ++i) {
        const PointRecord& p = points[i];
        if (p.x < b.min_x) b.min_x = p.x;
        if (p.x > b.max_x) b.max_x = p.x;
        if (p.y < b.min_y) b.min_y = p.y;
        if (p.z < b.min_z) b.min_z = p.z;
        if (p.z > b.max_z) b.max_z = p.z;
    }
    return b;
}

template <class Record>
std::vector<Record> CopyWithRoom(const vexo::plugin::Received<Record>& received, std::size_t extra) {
    std::vector<Record> out;
    out.reserve(received.size() + extra);
    out.assign(received.begin(), received.end());
    return out;
}

PointRecord Corner(float x, float y, float z) {
    PointRecord p{};
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

}  // namespace

const vexo::plugin::Description vexo::plugin::kDescription = {
    vexo::PLUGIN_TYPE_TOOL, kInfo, kInfo, kLabel, kLabel, /*keeps_module_handle=*/false};

int vexo::plugin::Run(HostLink& host, const char*) {
    auto faces = host.Get<FaceRecord>();
    if (faces.empty()) {
        ShowNoFaces();
        return 1;
    }
    auto points = host.Get<PointRecord>();
    auto dimensions = host.Get<DimensionRecord>();
    // Faces without points break the tables' invariants: there is nothing to bound, and
    // the four new indices must fit the point index field.
    if (points.empty()) throw std::runtime_error("faces without points");
    if (points.count() > std::numeric_limits<std::int32_t>::max() - 4) throw std::length_error("too many points");

    const Bounds b = BoundsOf(points);
    const std::int32_t p = points.count();

    auto new_faces = CopyWithRoom(faces, 2);
    new_faces.push_back(FaceRecord{{p, p + 1, p + 2}, kRectangleFlags, kRectangleColour});
    new_faces.push_back(FaceRecord{{p, p + 2, p + 3}, kRectangleFlags, kRectangleColour});

    auto new_points = CopyWithRoom(points, 4);
    new_points.push_back(Corner(b.min_x, b.min_y, b.max_z));
    new_points.push_back(Corner(b.max_x, b.min_y, b.max_z));
    new_points.push_back(Corner(b.max_x, b.min_y, b.min_z));
    new_points.push_back(Corner(b.min_x, b.min_y, b.min_z));

    auto new_dimensions = CopyWithRoom(dimensions, 2);
    new_dimensions.push_back(DimensionRecord{{p, p + 1}});      // extent in x, at the greatest z
    new_dimensions.push_back(DimensionRecord{{p + 1, p + 2}});  // extent in z, at the greatest x

    host.Set(new_faces);
    host.Set(new_points);
    host.Set(new_dimensions);
    return 1;
}
