// Faces to vertices and parts: materials, corner normals and texture coordinates.
#include "export_mesh.hpp"

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "vexo_common/cp1251.hpp"
#include "point_normals.hpp"

namespace vexo::convert {

namespace {

std::string Text(const char* field, std::size_t size) {
    // A name may fill its whole field without a terminating zero; strnlen keeps the read inside
    // the field.
    return Cp1251ToUtf8(std::string_view(field, strnlen(field, size)));
}

// The texture face record each face is drawn with where the texture's block is there,
// else -1.
std::vector<int> TexturedFaces(const ConvertInput& in) {
    const host::Tables& m = in.model;
    std::vector<int> mapping(m.faces.size(), -1);
    // Faces beyond the end of `face_textures` keep -1. An entry other than -1 promises a valid
    // record and a texture block that is not null, and the code that later indexes by it relies on
    // this without checking again.
    for (std::size_t f = 0; f < mapping.size() && f < in.face_textures.size(); ++f) {
        const int t = in.face_textures[f];
        if (t < 0 || static_cast<std::size_t>(t) >= m.texture_faces.size()) continue;
        const std::int32_t texture = m.texture_faces[t].texture;
        if (texture >= 0 && static_cast<std::size_t>(texture) < in.textures.size() && in.textures[texture] != nullptr) {
            mapping[f] = t;
        }
    }
    return mapping;
}

// The model's own normal of each point (the first record naming it), unit length, or zero
// where it has none that can be used.
std::vector<Vec3> ModelNormals(const host::Tables& m) {
    std::vector<Vec3> normals(m.points.size());
    std::vector<char> seen(m.points.size(), 0);
    for (const NormalRecord& n : m.normals) {
        if (n.point < 0 || static_cast<std::size_t>(n.point) >= m.points.size() || seen[n.point]) continue;
        // Marked before the value is tested: a first record with an infinite or NaN component
        // still uses up the point, which then falls back to the computed normal even if a later
        // record names it.
        seen[n.point] = 1;
        const Vec3 v{n.x, n.y, n.z};
        if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) normals[n.point] = Normalized(v);
    }
    return normals;
}

// An exact comparison is right here, because zero is the marker for "no usable normal", not the
// result of a measurement.
bool IsZero(const Vec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// Vertices of one part are shared where point, texture coordinates and normal agree; a
// corner that takes its face's normal is keyed by the face.
using VertexKey = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int64_t>;

// `index` gives each key's position in `part.vertices`; the two must grow together.
struct PartBuilder {
    MeshPart part;
    std::map<VertexKey, std::uint32_t> index;
};

}  // namespace

// One pass over the faces finds or creates the material, picks the node and adds three corners to
// the part for that pair. The parts are collected in maps beside the mesh and moved into its nodes
// at the end.
ExportMesh BuildExportMesh(const ConvertInput& input) {
    const host::Tables& m = input.model;
    ExportMesh mesh;
    const std::vector<int> mapping = TexturedFaces(input);
    const std::vector<Vec3> smooth = SmoothPointNormals(m);
    const std::vector<Vec3> own = ModelNormals(m);

    for (const ObjectRecord& o : m.objects) mesh.nodes.push_back({Text(o.name, sizeof o.name), {}});
    const std::size_t loose = mesh.nodes.size();  // the node of faces without an object
    mesh.nodes.push_back({input.name, {}});

    // The flag in the key keeps texture 5 and colour 5 apart.
    std::map<std::pair<bool, std::int64_t>, std::size_t> material_of;  // (textured, texture or colour)
    std::map<std::string, int> names;
    std::vector<std::map<std::size_t, PartBuilder>> parts(mesh.nodes.size());  // per node, by material

    for (std::size_t f = 0; f < m.faces.size(); ++f) {
        const FaceRecord& face = m.faces[f];
        // Later lookups use the face's point numbers without a range check, so this test must stay
        // ahead of them.
        if (!HasFinitePoints(face, m.points)) {
            ++mesh.skipped;
            continue;
        }
        const int t = mapping[f];
        const TextureFaceRecord* tf = t >= 0 ? &m.texture_faces[t] : nullptr;
        // The top byte is dropped, so colours that differ only there share a material.
        const std::uint32_t colour = static_cast<std::uint32_t>(face.colour) & 0xFFFFFF;
        const auto key = tf ? std::pair<bool, std::int64_t>(true, tf->texture) : std::pair<bool, std::int64_t>(false, colour);
        // The current size is the index the new material will get. This holds only while each
        // insertion is followed by exactly one push_back.
        auto [it, added] = material_of.emplace(key, mesh.materials.size());
        if (added) {
            MeshMaterial material;
            if (tf) {
                material.texture = tf->texture;
                material.name = Text(m.texture_names[tf->texture].name, sizeof m.texture_names[tf->texture].name);
            } else {
                // Colour 0x0080FF gives red 255, green 128, blue 0 and the name "colour FF8000".
                material.rgb[0] = static_cast<std::uint8_t>(colour);
                material.rgb[1] = static_cast<std::uint8_t>(colour >> 8);
                material.rgb[2] = static_cast<std::uint8_t>(colour >> 16);
                char hex[8];
                std::snprintf(hex, sizeof hex, "%02X%02X%02X", material.rgb[0], material.rgb[1], material.rgb[2]);
                material.name = std::string("colour ") + hex;
            }
            if (material.name.empty()) material.name = "texture";
            // The second material called "wall" becomes "wall (2)".
            if (const int n = ++names[material.name]; n > 1) material.name += " (" + std::to_string(n) + ")";
            mesh.materials.push_back(std::move(material));
        }

        // Object numbers count from 1. With two objects, 2 leads to node 1, while 0 or 3 leads to
        // the loose node at index 2.
        const std::int32_t object = m.points[face.point[0]].object;
        const std::size_t node =
            object >= 1 && static_cast<std::size_t>(object) <= m.objects.size() ? static_cast<std::size_t>(object - 1)
                                                                               : loose;
        PartBuilder& builder = parts[node][it->second];
        builder.part.material = it->second;

        const Vec3 face_normal = FaceNormal(face, m.points);
        for (int k = 0; k < 3; ++k) {
            const std::int32_t p = face.point[k];
            Vec3 n = own[p];
            // -1 means the corner uses a normal shared by the whole point, the model's own or the
            // smooth one. Any other normal is keyed by the face, so that the corner does not merge
            // with corners of other faces lit differently.
            std::int64_t normal_key = -1;
            if (IsZero(n)) {
                n = CornerNormal(smooth[p], face_normal);
                // Without a usable corner normal the smooth one is taken, and where that is zero
                // too a fixed unit vector, as the vertex format wants unit length.
                if (IsZero(n)) n = IsZero(smooth[p]) ? Vec3{0, 1, 0} : smooth[p];
                if (n.x != smooth[p].x || n.y != smooth[p].y || n.z != smooth[p].z) normal_key = static_cast<std::int64_t>(f);
            }
            // Zero for untextured faces, so leftover coordinates do not split their vertices.
            const std::int32_t u = tf ? tf->uv[k][0] : 0, v = tf ? tf->uv[k][1] : 0;
            auto [slot, fresh] = builder.index.emplace(VertexKey{p, u, v, normal_key},
                                                       static_cast<std::uint32_t>(builder.part.vertices.size()));
            if (fresh) {
                const PointRecord& point = m.points[p];
                // Texel 64 of 256 becomes 0.25; u and v are cast first so the division is not an
                // integer one.
                MeshVertex vertex{{point.x, point.y, point.z},
                                  {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)},
                                  {static_cast<float>(u) / kTextureSide, static_cast<float>(v) / kTextureSide},
                                  p};
                builder.part.vertices.push_back(vertex);
            }
            builder.part.indices.push_back(slot->second);
        }
        ++mesh.triangles;
    }
    for (std::size_t n = 0; n < parts.size(); ++n) {
        // The map yields materials in ascending index, so the parts follow the order in which
        // materials first appeared.
        for (auto& [material, builder] : parts[n]) mesh.nodes[n].parts.push_back(std::move(builder.part));
    }
    // An unused loose node is dropped, except in a model without objects, which thus keeps at
    // least one node. It is the last node, so the other indices stay valid.
    if (mesh.nodes[loose].parts.empty() && !m.objects.empty()) mesh.nodes.pop_back();
    return mesh;
}

}  // namespace vexo::convert
