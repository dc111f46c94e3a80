// Wavefront OBJ and MTL text. OBJ counts texture rows from the bottom of the image, so v
// is turned over; names lose what would end an OBJ line or word.
#include <cctype>
#include <cstdio>
#include <map>

#include "float_text.hpp"
#include "mesh_writers.hpp"
#include "vexo_png/png_writer.hpp"

namespace vexo::convert {

namespace {

// A name as one OBJ word: white space and control characters become '_'.
std::string Word(const std::string& name) {
    std::string w = name.empty() ? std::string("_") : name;
    for (char& c : w) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0x7F) c = '_';
    }
    return w;
}

void Line(std::string& out, const char* tag, std::initializer_list<float> values) {
    out += tag;
    for (const float v : values) {
        out += ' ';
        AppendFloat(out, v);
    }
    out += '\n';
}

}  // namespace

std::string WriteObj(const ConvertInput& input, const ExportMesh& mesh, const std::filesystem::path& obj,
                     std::vector<OutputFile>& files) {
    const std::string stem = obj.stem().string();
    std::filesystem::path mtl = obj;
    mtl.replace_extension(".mtl");

    // Materials, with each texture block written once as a PNG image.
    std::string materials = "# written by vexo\n";
    std::map<const char*, std::string> image_of;
    for (const MeshMaterial& m : mesh.materials) {
        materials += "\nnewmtl " + Word(m.name) + "\nKa 0 0 0\nKs 0 0 0\nillum 1\n";
        if (m.texture < 0) {
            Line(materials, "Kd", {m.rgb[0] / 255.0f, m.rgb[1] / 255.0f, m.rgb[2] / 255.0f});
            continue;
        }
        materials += "Kd 1 1 1\n";
        const char* block = input.textures[m.texture];
        auto [it, added] = image_of.emplace(block, stem + "_" + std::to_string(image_of.size() + 1) + ".png");
        if (added) {
            std::vector<unsigned char> png;
            const std::string error = png::encode_bgr24(
                kTextureSide, kTextureSide, reinterpret_cast<const unsigned char*>(block), 3 * kTextureSide, png);
            if (!error.empty()) return "cannot encode texture \"" + m.name + "\": " + error;
            files.push_back({obj.parent_path() / it->second, std::string(png.begin(), png.end())});
        }
        materials += "map_Kd " + it->second + '\n';
    }

    std::string text = "# written by vexo\nmtllib " + mtl.filename().string() + '\n';
    // OBJ numbers positions (and normals, one each) and texture coordinates from 1 through
    // the whole file, each kind on its own.
    std::size_t base = 1, uv_base = 1;
    for (const MeshNode& node : mesh.nodes) {
        text += "o " + Word(node.name) + '\n';
        for (const MeshPart& part : node.parts) {
            const bool textured = mesh.materials[part.material].texture >= 0;
            for (const MeshVertex& v : part.vertices) {
                Line(text, "v", {v.position[0], v.position[1], v.position[2]});
                if (textured) Line(text, "vt", {v.uv[0], 1.0f - v.uv[1]});
                Line(text, "vn", {v.normal[0], v.normal[1], v.normal[2]});
            }
            text += "usemtl " + Word(mesh.materials[part.material].name) + '\n';
            for (std::size_t i = 0; i < part.indices.size(); i += 3) {
                text += 'f';
                for (std::size_t k = 0; k < 3; ++k) {
                    const std::string n = std::to_string(base + part.indices[i + k]);
                    const std::string t = textured ? std::to_string(uv_base + part.indices[i + k]) : std::string();
                    text += ' ' + n + '/' + t + '/' + n;
                }
                text += '\n';
            }
            base += part.vertices.size();
            if (textured) uv_base += part.vertices.size();
        }
    }
    files.push_back({obj, std::move(text)});
    files.push_back({mtl, std::move(materials)});
    return {};
}

}  // namespace vexo::convert
