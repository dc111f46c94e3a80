// Listing the model's tables.
#include "dump.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "vexo_common/cp1251.hpp"

namespace vexo::cli {

namespace {

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

std::string Hex(std::int32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(v));
    return text;
}

template <std::size_t N>
std::string Name(const char (&field)[N]) {
    return Cp1251ToUtf8(std::string(field, strnlen(field, N)));
}

template <class Table, class Line>
void List(std::ostream& out, const char* title, const Table& table, Line line) {
    out << title << ' ' << table.size() << '\n';
    for (std::size_t i = 0; i < table.size(); ++i) {
        out << "  " << i << ": ";
        line(table[i]);
        out << '\n';
    }
}

}  // namespace

void PrintSummary(const host::Model& m, std::ostream& out) {
    out << "points " << m.points.size() << ", faces " << m.faces.size() << ", normals " << m.normals.size()
        << ", dimensions " << m.dimensions.size() << ", connections " << m.connections.size() << ", bindings "
        << m.bindings.size() << ", texture faces " << m.texture_faces.size() << ", texture names "
        << m.texture_names.size() << ", objects " << m.objects.size() << ", animations " << m.animations.size()
        << '\n';
}

void PrintTables(const host::Model& m, std::ostream& out) {
    List(out, "points", m.points, [&](const PointRecord& p) {
        out << Number(p.x) << ' ' << Number(p.y) << ' ' << Number(p.z) << " object " << p.object << " selected "
            << p.selected;
    });
    List(out, "faces", m.faces, [&](const FaceRecord& f) {
        out << f.point[0] << ' ' << f.point[1] << ' ' << f.point[2] << " flags " << Hex(f.flags) << " colour "
            << Hex(f.colour);
    });
    List(out, "normals", m.normals, [&](const NormalRecord& n) {
        out << Number(n.x) << ' ' << Number(n.y) << ' ' << Number(n.z) << " point " << n.point;
    });
    List(out, "dimensions", m.dimensions,
         [&](const DimensionRecord& d) { out << d.point[0] << ' ' << d.point[1]; });
    List(out, "connections", m.connections, [&](const ConnectionRecord& c) {
        out << Number(c.x) << ' ' << Number(c.y) << ' ' << Number(c.z) << " parent " << c.parent;
    });
    List(out, "bindings", m.bindings,
         [&](const BindingRecord& b) { out << "connection " << b.connection << " point " << b.point; });
    List(out, "texture faces", m.texture_faces, [&](const TextureFaceRecord& t) {
        out << "texture " << t.texture << " face " << t.face;
        for (const auto& c : t.uv) out << " (" << c[0] << ',' << c[1] << ')';
    });
    List(out, "texture names", m.texture_names, [&](const TextureNameRecord& t) { out << '"' << Name(t.name) << '"'; });
    List(out, "objects", m.objects, [&](const ObjectRecord& o) { out << '"' << Name(o.name) << '"'; });
    List(out, "animations", m.animations.records(), [&](const AnimationRecord& a) {
        out << '"' << Name(a.name) << "\" frames " << a.frame_count << " vertices " << a.vertex_count;
    });
}

}  // namespace vexo::cli
