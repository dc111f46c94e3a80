// The two binary mesh formats, PLY and STL, little-endian.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "mesh_writers.hpp"
#include "point_normals.hpp"

namespace vexo::convert {

namespace {

// Appends the bytes of one field to the output, lowest byte first; a big-endian host reverses them
// to get there. The type of the argument alone sets the width in the file, so callers cast to the
// exact field type: a std::uint32_t of 1 adds 01 00 00 00, while a std::uint8_t adds one byte.
template <class T>
void Put(std::string& out, T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof value);
    if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof bytes);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// PLY declares its vertex properties once for the whole file, so a single textured material is
// enough to give s and t to every vertex, those of untextured parts too.
bool AnyTexture(const ExportMesh& mesh) {
    for (const MeshMaterial& m : mesh.materials) {
        if (m.texture >= 0) return true;
    }
    return false;
}

}  // namespace

std::string WritePly(const ExportMesh& mesh, std::string& bytes) {
    std::size_t vertices = 0;
    for (const MeshNode& node : mesh.nodes) {
        for (const MeshPart& part : node.parts) vertices += part.vertices.size();
    }
    // Checked on the total before anything is written, so `bytes` stays untouched on failure and
    // the running 32-bit `base` of the face loop cannot overflow.
    if (vertices > 0x7FFFFFFF) return "too many vertices for PLY's 32-bit indices";
    const bool uv = AnyTexture(mesh);
    bytes = "ply\nformat binary_little_endian 1.0\ncomment written by vexo\n";
    bytes += "element vertex " + std::to_string(vertices) + "\n";
    bytes += "property float x\nproperty float y\nproperty float z\n";
    bytes += "property float nx\nproperty float ny\nproperty float nz\n";
    if (uv) bytes += "property float s\nproperty float t\n";
    // The header announces the count ahead of the data, so mesh.triangles has to equal the number
    // of index triples the face loop writes. The order of the property lines is likewise the order
    // of the Put calls.
    bytes += "element face " + std::to_string(mesh.triangles) + "\n";
    bytes += "property list uchar int vertex_indices\n";
    bytes += "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
    for (const MeshNode& node : mesh.nodes) {
        for (const MeshPart& part : node.parts) {
            for (const MeshVertex& v : part.vertices) {
                for (const float c : v.position) Put(bytes, c);
                for (const float c : v.normal) Put(bytes, c);
                // PLY's t counts from the bottom of the image, as OBJ's v.
                if (uv) Put(bytes, v.uv[0]), Put(bytes, 1.0f - v.uv[1]);
            }
        }
    }
    // A part's indices count from its own first vertex, while PLY counts through the file. With
    // parts of 4 and 3 vertices, index 2 of the second part becomes 4 + 2 = 6. This holds only
    // while both loops visit nodes and parts in the same order.
    std::int32_t base = 0;
    for (const MeshNode& node : mesh.nodes) {
        for (const MeshPart& part : node.parts) {
            const MeshMaterial& m = mesh.materials[part.material];
            // Textured faces get white instead of the material's rgb, as the OBJ writer gives them
            // Kd 1 1 1.
            const bool white = m.texture >= 0;
            for (std::size_t i = 0; i < part.indices.size(); i += 3) {
                Put(bytes, std::uint8_t{3});
                for (std::size_t k = 0; k < 3; ++k) Put(bytes, base + static_cast<std::int32_t>(part.indices[i + k]));
                for (const std::uint8_t c : m.rgb) Put(bytes, white ? std::uint8_t{255} : c);
            }
            base += static_cast<std::int32_t>(part.vertices.size());
        }
    }
    return {};
}

std::string WriteStl(const ExportMesh& mesh, std::string& bytes) {
    if (mesh.triangles > 0xFFFFFFFFu) return "too many triangles for STL";
    // A binary STL's header must not begin with "solid", which marks the text form.
    std::string header = "binary STL written by vexo";
    // The header of a binary STL is exactly 80 bytes, with the triangle count straight after it; a
    // different length would shift everything a reader takes from the file.
    header.resize(80, ' ');
    bytes = header;
    Put(bytes, static_cast<std::uint32_t>(mesh.triangles));
    for (const MeshNode& node : mesh.nodes) {
        for (const MeshPart& part : node.parts) {
            for (std::size_t i = 0; i < part.indices.size(); i += 3) {
                const float* p[3];
                for (std::size_t k = 0; k < 3; ++k) p[k] = part.vertices[part.indices[i + k]].position;
                const auto at = [&](int k) { return Vec3{p[k][0], p[k][1], p[k][2]}; };
                // The facet normal comes from the corner positions, not from the vertex normals,
                // which STL has no room for. It is worked out in double and narrowed on writing; a
                // triangle without area gets 0 0 0.
                const Vec3 n = Normalized(AreaNormal(at(0), at(1), at(2)));
                Put(bytes, static_cast<float>(n.x)), Put(bytes, static_cast<float>(n.y)), Put(bytes, static_cast<float>(n.z));
                for (const float* corner : p) {
                    for (int k = 0; k < 3; ++k) Put(bytes, corner[k]);
                }
                // The attribute byte count, zero for no extra data. It closes a record of 12
                // floats and 2 bytes, 50 in all, with no padding between records.
                Put(bytes, std::uint16_t{0});
            }
        }
    }
    return {};
}

}  // namespace vexo::convert
