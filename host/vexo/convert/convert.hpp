// Writing a model to a file whose format its name chooses: .glb, .gltf, .obj (with .mtl and
// PNG textures), .ply, .stl or .json (every table, without loss).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "export_mesh.hpp"

namespace vexo::convert {

// The file name extensions Convert writes, for messages: ".glb, .gltf, ...".
std::string WritableExtensions();

// True when Convert chooses a writer for `out` (extension in any letter case).
bool CanWrite(const std::filesystem::path& out);

// The name a model goes by in the files written: the stem of its file, as UTF-8 (a stem
// that is not UTF-8 read as Windows-1251, the plug-ins' code page).
std::string ModelName(const std::filesystem::path& file);

struct ConvertReport {
    std::vector<std::filesystem::path> written;  // every file, the one named first
    std::size_t triangles = 0;                   // triangles in a mesh format
    std::size_t skipped = 0;                     // faces a mesh format could not hold
    std::vector<std::string> notes;              // what the format left out
};

// Writes `input` to `out` (and the files it refers to), each replacing an older file only
// once complete. Returns an empty string or what went wrong.
std::string Convert(const ConvertInput& input, const std::filesystem::path& out, ConvertReport& report);

}  // namespace vexo::convert
