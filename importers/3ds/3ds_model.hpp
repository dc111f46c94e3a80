// The part of a 3D Studio file that a textured mesh needs, read into plain values.
//
// parse() is pure: bytes in, model out, no plug-in state touched. Everything the walk
// keeps from the file is here in file order; turning it into exchange records (axis
// exchange, point bases, object numbers, texel coordinates) is the delivery's work.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "vexo_importers/texture_placeholders.hpp"

namespace vexo::import3ds {

// Chunk identifiers the walk handles; every other chunk is skipped whole.
enum ChunkId : std::uint16_t {
    kMain = 0x4D4D,           // stepped into: its sub-chunks are top-level chunks
    kEditor = 0x3D3D,         // stepped into, as kMain
    kNamedObject = 0x4000,    // object name (to NUL), then sub-chunks
    kTriangleMesh = 0x4100,   // sub-chunks only
    kVertexList = 0x4110,     // u16 n, n x (f32 X, f32 Y, f32 Z)
    kFaceList = 0x4120,       // u16 n, n x (u16 a, b, c, flags), then sub-chunks of the mesh
    kFaceMaterial = 0x4130,   // material name (to NUL), u16 n, n x u16 face number
    kMappingCoords = 0x4140,  // u16 n, n x (f32 u, f32 v)
    kMaterial = 0xAFFF,       // sub-chunks only
    kMaterialName = 0xA000,   // name (to NUL)
    kTextureMap1 = 0xA200,    // stepped into: its sub-chunks belong to the material
    kMapFileName = 0xA300,    // file name (to NUL)
};

inline constexpr const char* kUnknownFileName = importers::kNoMapFileName;

struct Vertex {
    float x, y, z;  // file axes (Z up)
};

struct Face {
    std::uint16_t a, b, c;  // vertex numbers in the mesh's own vertex list
};

struct Uv {
    float u, v;
};

// One triangle mesh of a named object.
struct Mesh {
    std::string object_name;
    std::vector<Vertex> vertices;  // every vertex list of the mesh, in file order
    std::vector<Face> faces;       // every face list of the mesh, in file order
    std::vector<Uv> mapping;       // every mapping list of the mesh, in file order
    // Per face: the texture index of its texture face record, or kNoTexture for a face
    // that no material group of a grouped mesh lists. A mesh without groups maps every
    // face to texture 0.
    std::vector<std::int32_t> face_texture;
};

inline constexpr std::int32_t kNoTexture = -1;

// One entry of the name table; its position is the texture index.
struct NameEntry {
    std::string material;
    std::string texture;
};

struct Model {
    std::vector<Mesh> meshes;
    std::vector<NameEntry> names;
};

enum class LoadError {
    none,
    vertex_index,  // a face names a vertex its mesh does not have
};

// Walks the chunks of a whole file into out (cleared first). Never fails on truncation or
// unknown chunks: what could be read is kept. Fails only where a table would break the
// invariants; out is then left empty.
LoadError parse(std::span<const std::uint8_t> file, Model& out);

// A mapping coordinate scaled to texels: trunc(value), saturated to the int range, NaN 0.
// Inline: the delivery converts two per vertex.
inline std::int32_t texel(double value) {
    // Inside these bounds the conversion truncates toward zero and the result fits; outside
    // them, and for NaN, it would be undefined.
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<std::int32_t>(value);
    if (std::isnan(value)) return 0;
    return value < 0 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
}

}  // namespace vexo::import3ds
