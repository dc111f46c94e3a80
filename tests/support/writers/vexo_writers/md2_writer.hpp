// Writes .md2 files from a plain description, in the layout the importer reads: header,
// skins, texture coordinates, triangles, frames, GL commands, with true offsets and frame
// size. Counts can be overridden to build impossible headers.
#pragma once

#include "vexo_writers/le_bytes.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexo::test::md2 {

struct Vertex {
    std::uint8_t x, y, z;
    std::uint8_t normal = 0;
};

struct Frame {
    std::array<float, 3> scale{1, 1, 1};
    std::array<float, 3> translate{0, 0, 0};
    std::string name;  // up to 16 bytes are written
    std::vector<Vertex> vertices;
};

struct Triangle {
    std::array<std::int16_t, 3> vertex;  // a, b, c as stored
    std::array<std::int16_t, 3> st;      // ta, tb, tc
};

struct File {
    std::int32_t skin_width = 256;
    std::int32_t skin_height = 256;
    std::vector<std::string> skins;
    std::vector<std::array<std::int16_t, 2>> st;
    std::vector<Triangle> triangles;
    std::vector<Frame> frames;
    std::vector<std::int32_t> gl_commands;
    // Header values written instead of the true ones.
    std::optional<std::int32_t> skin_count, vertex_count, st_count, triangle_count, frame_count;
};

inline std::int32_t count(std::size_t n) { return static_cast<std::int32_t>(n); }

inline std::vector<std::uint8_t> write(const File& f) {
    const std::size_t vertices = f.frames.empty() ? 0 : f.frames[0].vertices.size();
    const std::int32_t frame_size = count(40 + 4 * vertices);
    const std::int32_t ofs_skins = 68;
    const std::int32_t ofs_st = ofs_skins + count(64 * f.skins.size());
    const std::int32_t ofs_tris = ofs_st + count(4 * f.st.size());
    const std::int32_t ofs_frames = ofs_tris + count(12 * f.triangles.size());
    const std::int32_t ofs_gl = ofs_frames + frame_size * count(f.frames.size());
    const std::int32_t ofs_end = ofs_gl + count(4 * f.gl_commands.size());

    LeBytes b;
    b.field("IDP2", 4).i32(8).i32(f.skin_width).i32(f.skin_height).i32(frame_size);
    b.i32(f.skin_count.value_or(count(f.skins.size())));
    b.i32(f.vertex_count.value_or(count(vertices)));
    b.i32(f.st_count.value_or(count(f.st.size())));
    b.i32(f.triangle_count.value_or(count(f.triangles.size())));
    b.i32(count(f.gl_commands.size()));
    b.i32(f.frame_count.value_or(count(f.frames.size())));
    b.i32(ofs_skins).i32(ofs_st).i32(ofs_tris).i32(ofs_frames).i32(ofs_gl).i32(ofs_end);
    for (const auto& s : f.skins) b.field(s, 64);
    for (const auto& c : f.st) b.i16(c[0]).i16(c[1]);
    for (const auto& t : f.triangles) {
        for (auto v : t.vertex) b.i16(v);
        for (auto s : t.st) b.i16(s);
    }
    for (const auto& fr : f.frames) {
        for (float s : fr.scale) b.f32(s);
        for (float t : fr.translate) b.f32(t);
        b.field(fr.name, 16);
        for (const auto& v : fr.vertices) b.u8(v.x).u8(v.y).u8(v.z).u8(v.normal);
    }
    for (auto c : f.gl_commands) b.i32(c);
    return b.bytes;
}

// A textured quad of four vertices (two triangles) with the given frame names; frame k
// moves the vertices by k along x.
inline File quad(const std::vector<std::string>& frame_names) {
    File f;
    f.skins = {"quad.pcx"};
    f.st = {{0, 0}, {255, 0}, {255, 255}, {0, 255}};
    f.triangles = {{{0, 1, 2}, {0, 1, 2}}, {{0, 2, 3}, {0, 2, 3}}};
    for (std::size_t k = 0; k < frame_names.size(); ++k) {
        Frame fr;
        fr.scale = {0.5f, 0.25f, 2.0f};
        fr.translate = {static_cast<float>(k), -1.0f, 0.125f};
        fr.name = frame_names[k];
        fr.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 10, 1}, {0, 10, 1}};
        f.frames.push_back(fr);
    }
    return f;
}

}  // namespace vexo::test::md2
