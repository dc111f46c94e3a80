// A small 3D Studio writer for fixtures, benchmarks and the bundled sample.
//
// A Chunk collects its data and sub-chunks and writes its own 6-byte header; length()
// overrides the written length so a test can build exactly the corrupt chunk it needs.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo::test3ds {

class Chunk {
public:
    explicit Chunk(std::uint16_t id) : id_(id) {}

    Chunk& u16(std::uint16_t v) {
        data_.push_back(static_cast<std::uint8_t>(v));
        data_.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    Chunk& u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        return u16(static_cast<std::uint16_t>(v >> 16));
    }
    Chunk& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    // The bytes and a terminating NUL.
    Chunk& str(std::string_view s) {
        data_.insert(data_.end(), s.begin(), s.end());
        data_.push_back(0);
        return *this;
    }
    Chunk& raw(std::string_view s) {
        data_.insert(data_.end(), s.begin(), s.end());
        return *this;
    }
    Chunk& add(const Chunk& sub) {
        auto b = sub.bytes();
        data_.insert(data_.end(), b.begin(), b.end());
        return *this;
    }
    // Writes this value as the chunk's length instead of the true one.
    Chunk& length(std::uint32_t v) {
        length_ = v;
        return *this;
    }

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        out.reserve(data_.size() + 6);
        std::uint32_t len = length_ ? *length_ : static_cast<std::uint32_t>(data_.size() + 6);
        out.push_back(static_cast<std::uint8_t>(id_));
        out.push_back(static_cast<std::uint8_t>(id_ >> 8));
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(len >> (8 * i)));
        out.insert(out.end(), data_.begin(), data_.end());
        return out;
    }

private:
    std::uint16_t id_;
    std::vector<std::uint8_t> data_;
    std::optional<std::uint32_t> length_;
};

using V3 = std::array<float, 3>;
using Tri = std::array<std::uint16_t, 3>;
using UV = std::array<float, 2>;

inline Chunk vertex_list(const std::vector<V3>& vs) {
    Chunk c(0x4110);
    c.u16(static_cast<std::uint16_t>(vs.size()));
    for (const V3& v : vs) c.f32(v[0]).f32(v[1]).f32(v[2]);
    return c;
}

// A face list; its sub-chunks (material groups) are added by the caller.
inline Chunk face_list(const std::vector<Tri>& fs) {
    Chunk c(0x4120);
    c.u16(static_cast<std::uint16_t>(fs.size()));
    for (const Tri& f : fs) c.u16(f[0]).u16(f[1]).u16(f[2]).u16(7);
    return c;
}

inline Chunk face_group(std::string_view material, const std::vector<std::uint16_t>& faces) {
    Chunk c(0x4130);
    c.str(material).u16(static_cast<std::uint16_t>(faces.size()));
    for (std::uint16_t f : faces) c.u16(f);
    return c;
}

inline Chunk mapping(const std::vector<UV>& uvs) {
    Chunk c(0x4140);
    c.u16(static_cast<std::uint16_t>(uvs.size()));
    for (const UV& t : uvs) c.f32(t[0]).f32(t[1]);
    return c;
}

// A named object holding one triangle mesh made of the given sub-chunks.
inline Chunk mesh_object(std::string_view name, std::initializer_list<Chunk> mesh_parts) {
    Chunk mesh(0x4100);
    for (const Chunk& p : mesh_parts) mesh.add(p);
    Chunk obj(0x4000);
    obj.str(name).add(mesh);
    return obj;
}

// A material; a null name or file leaves its chunk out.
inline Chunk material(const char* name, const char* file) {
    Chunk m(0xAFFF);
    if (name != nullptr) m.add(Chunk(0xA000).str(name));
    m.add(Chunk(0xA010).add(Chunk(0x0011).raw("\x80\x80\x80")));  // ambient colour, skipped by the importer
    if (file != nullptr) m.add(Chunk(0xA200).add(Chunk(0xA300).str(file)));
    return m;
}

// The main chunk holding one editor chunk with the given children.
inline std::vector<std::uint8_t> file(std::initializer_list<Chunk> editor_children) {
    Chunk editor(0x3D3D);
    editor.add(Chunk(0x3D3E).u32(3));  // mesh version
    for (const Chunk& c : editor_children) editor.add(c);
    Chunk main(0x4D4D);
    main.add(Chunk(0x0002).u32(3)).add(editor);
    return main.bytes();
}

inline std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace vexo::test3ds
