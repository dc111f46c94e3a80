// The writers of each output format, from the export mesh to the bytes of the files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "export_mesh.hpp"

namespace vexo::convert {

// The rate at which glTF animations play the model's frames: Quake II's 10 frames a second,
// the rate MD2 animations were made for.
inline constexpr int kFramesPerSecond = 10;

// One file to write: its path and its bytes.
struct OutputFile {
    std::filesystem::path path;
    std::string bytes;
};

// glTF 2.0, binary (.glb) or text with the buffer embedded (.gltf): nodes, materials, the
// textures as PNG images, and the animations as morph targets, one target per frame and one
// glTF animation per animation record. Returns an empty string or what went wrong.
std::string WriteGltf(const ConvertInput& input, const ExportMesh& mesh, bool binary, std::string& bytes,
                      std::vector<std::string>& notes);

// Wavefront OBJ at `obj`, its materials in a .mtl file of the same name beside it, and each
// texture as a PNG image named after it (stem_1.png, ...).
std::string WriteObj(const ConvertInput& input, const ExportMesh& mesh, const std::filesystem::path& obj,
                     std::vector<OutputFile>& files);

// Binary little-endian PLY: vertices with normals (and texture coordinates where a texture
// is shown), faces with their colour.
std::string WritePly(const ExportMesh& mesh, std::string& bytes);

// Binary STL: triangles with their face normals.
std::string WriteStl(const ExportMesh& mesh, std::string& bytes);

}  // namespace vexo::convert
