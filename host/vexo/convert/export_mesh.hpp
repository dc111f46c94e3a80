// The drawable part of a model as the mesh formats hold it: triangles grouped by object
// and by material, each corner a vertex with position, normal and texture coordinates.
// Every writer (glTF, OBJ, PLY, STL) reads this one form, so the choices below hold alike
// for all of them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vexo_host/model.hpp"

namespace vexo::convert {

// The model and what the renderer found for it.
struct ConvertInput {
    const host::Model& model;
    // Per face: the texture face record the renderer maps it with, or -1 (as the renderer's
    // TextureMappings gives it); faces beyond the span have none.
    std::span<const int> face_textures;
    // Per texture name record: the 256 x 256 24-bit texture block (blue, green, red texels,
    // top row first) that the renderer draws with, or null where none was found.
    std::span<char* const> textures;
    std::string name;  // the model's name, such as its file's stem (UTF-8)
};

inline constexpr int kTextureSide = 256;

struct MeshVertex {
    float position[3];
    float normal[3];  // unit length
    // Texture coordinates as fractions of the texture: texels / 256, v counted from the
    // top row of the image (as glTF counts; OBJ counts from the bottom).
    float uv[2];
    std::int32_t point;  // the point record it stands for (animations move it)
};

struct MeshPart {
    std::size_t material = 0;  // index into ExportMesh::materials
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle, corner order of the face
};

struct MeshNode {
    std::string name;  // UTF-8
    std::vector<MeshPart> parts;
};

struct MeshMaterial {
    std::string name;         // UTF-8, distinct among the materials
    std::int32_t texture = -1;  // texture name record whose block the faces show, or -1
    std::uint8_t rgb[3]{};    // the faces' colour where untextured
};

struct ExportMesh {
    std::vector<MeshNode> nodes;
    std::vector<MeshMaterial> materials;
    std::size_t triangles = 0;
    std::size_t skipped = 0;  // faces left out: a corner that is no finite point
};

// Groups the faces by the object of their first corner (objects in table order, then one
// node named `input.name` for faces of no object) and within a node by material: one per
// texture that a textured face shows, one per colour of the other faces (read as COLORREF,
// red in bits 0-7). A face shows its texture where `face_textures` names its record and the
// texture's block is there, exactly as the renderer draws it. Normals are the model's (the first normal record
// of the point) where it has them, else those the renderer lights with: the area-weighted
// mean of the faces around the point, the face's own normal at a corner more than 60
// degrees off it. Vertices are shared between faces where all their attributes agree.
// Objects without faces become nodes without parts.
ExportMesh BuildExportMesh(const ConvertInput& input);

}  // namespace vexo::convert
