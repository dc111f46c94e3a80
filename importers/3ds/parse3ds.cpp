// The chunk walk of a 3D Studio file.
//
// Each walk runs over the bytes its chunk holds (clamped to the file) while also counting
// the bytes the chunk declares, so that a truncated file is read as far as it goes and a
// sub-chunk that claims more than its parent ends that walk instead of running on into
// the parent's neighbours. Lengths are unsigned and checked against at least 6, so the
// position only ever moves forward and every walk ends.
#include "model3ds.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <vexo_common/byte_reader.hpp>

namespace vexo::import3ds {
namespace {

constexpr std::uint64_t kHeaderSize = 6;

// The unwalked part of a chunk: the bytes the file holds of it, and the count its
// length declares (never smaller than what is held).
struct Extent {
    ByteReader r;
    std::uint64_t declared;
};

struct Header {
    std::uint16_t id = 0;
    std::uint32_t length = 0;
};

// False at the end of the walk: no room for a header in the chunk or in the file.
bool read_header(Extent& e, Header& h) {
    if (e.declared < kHeaderSize || e.r.remaining() < kHeaderSize) return false;
    h.id = e.r.u16();
    h.length = e.r.u32();
    e.declared -= kHeaderSize;
    return true;
}

// The chunk's data length, or false when the length is impossible (below the header or
// beyond what the parent still declares): such a chunk ends the walk like the file's end.
bool data_length(const Extent& e, const Header& h, std::uint64_t& data) {
    if (h.length < kHeaderSize) return false;
    data = std::uint64_t{h.length} - kHeaderSize;
    return data <= e.declared;
}

std::size_t held(const Extent& e, std::uint64_t data) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(data, e.r.remaining()));
}

// Moves past data bytes of the current chunk, returning a reader over what the file holds.
ByteReader take(Extent& e, std::uint64_t data) {
    e.declared -= data;
    return e.r.child(held(e, data));
}

// The most bytes a list needs after its name: the count and 65535 vertices of 12 bytes.
constexpr std::size_t kMaxListBytes = 2 + 65535 * 12;

// A list chunk cut by the end of the file still yields every record its count announces
// (as far as its length allows): the bytes the file no longer holds read as zeros. `store`
// holds the padded copy; a chunk the file holds whole is read in place.
ByteReader padded(ByteReader held_bytes, std::uint64_t data, std::vector<std::uint8_t>& store) {
    if (held_bytes.size() >= data) return held_bytes;
    store.assign(static_cast<std::size_t>(std::min<std::uint64_t>(data, held_bytes.size() + kMaxListBytes)), 0);
    std::copy(held_bytes.bytes().begin(), held_bytes.bytes().end(), store.begin());
    return ByteReader(store);
}

// Room for `extra` more items, growing at least geometrically: a mesh may hold thousands
// of short lists, and reserving each one's exact size would copy the table every time.
template <class T>
void make_room(std::vector<T>& v, std::size_t extra) {
    if (v.capacity() - v.size() < extra) v.reserve(std::max(v.size() + extra, 2 * v.capacity()));
}

class Walker {
public:
    explicit Walker(ParseResult& out) : out_(out) {}

    void top_level(std::span<const std::uint8_t> file) {
        // The file itself bounds the top level; its chunks may only be cut short by its end.
        Extent e{ByteReader(file), std::numeric_limits<std::uint64_t>::max()};
        Header h;
        while (read_header(e, h)) {
            // The main and editor chunks are stepped into without using their lengths.
            if (h.id == kMain || h.id == kEditor) continue;
            std::uint64_t data = 0;
            if (!data_length(e, h, data)) return;
            ByteReader body = take(e, data);
            if (h.id == kNamedObject) {
                std::string name = body.string_to_nul();
                named_object(name, Extent{body, data - body.offset()});
            } else if (h.id == kMaterial) {
                material(Extent{body, data});
            }
        }
    }

    bool failed() const { return out_.error != ParseError::none; }

private:
    void named_object(const std::string& name, Extent e) {
        Header h;
        while (!failed() && read_header(e, h)) {
            std::uint64_t data = 0;
            if (!data_length(e, h, data)) return;
            ByteReader body = take(e, data);
            if (h.id == kTriangleMesh) mesh(name, Extent{body, data});
        }
    }

    void mesh(const std::string& name, Extent e) {
        Mesh m;
        m.object_name = name;
        std::vector<std::vector<std::uint16_t>> groups;  // face numbers per group, file order
        std::vector<std::int32_t> group_material;
        Header h;
        while (read_header(e, h)) {
            std::uint64_t data = 0;
            if (!data_length(e, h, data)) break;
            if (h.id == kFaceList) {
                // The faces, then the rest of the face list is walked as part of the mesh.
                ByteReader look = e.r;
                std::vector<std::uint8_t> store;
                ByteReader body = padded(look.child(held(e, data)), data, store);
                std::uint16_t n = body.u16();
                std::size_t fit = std::min<std::size_t>(n, body.remaining() / 8);
                make_room(m.faces, fit);
                for (std::size_t i = 0; i < fit; ++i) {
                    Face f{body.u16(), body.u16(), body.u16()};
                    body.u16();  // face flags: not used
                    m.faces.push_back(f);
                }
                if (body.ok() && fit == n) {
                    take(e, body.offset());  // the rest of the face list stays to walk
                } else {
                    take(e, data);  // a count larger than its chunk: nothing more in it is trusted
                }
                continue;
            }
            std::vector<std::uint8_t> store;
            ByteReader body = take(e, data);
            if (h.id == kVertexList || h.id == kFaceMaterial || h.id == kMappingCoords) body = padded(body, data, store);
            switch (h.id) {
                case kVertexList: {
                    std::uint16_t n = body.u16();
                    std::size_t fit = std::min<std::size_t>(n, body.remaining() / 12);
                    make_room(m.vertices, fit);
                    for (std::size_t i = 0; i < fit; ++i) {
                        float x = body.f32(), y = body.f32(), z = body.f32();
                        m.vertices.push_back({x, y, z});
                    }
                    break;
                }
                case kFaceMaterial: {
                    std::string material = body.string_to_nul();
                    group_material.push_back(lookup(material));
                    std::uint16_t n = body.u16();
                    std::size_t fit = std::min<std::size_t>(n, body.remaining() / 2);
                    std::vector<std::uint16_t>& list = groups.emplace_back();
                    list.reserve(fit);
                    for (std::size_t i = 0; i < fit; ++i) list.push_back(body.u16());
                    break;
                }
                case kMappingCoords: {
                    std::uint16_t n = body.u16();
                    std::size_t fit = std::min<std::size_t>(n, body.remaining() / 8);
                    make_room(m.mapping, fit);
                    for (std::size_t i = 0; i < fit; ++i) {
                        float u = body.f32(), v = body.f32();
                        m.mapping.push_back({u, v});
                    }
                    break;
                }
                default:
                    break;
            }
        }
        finish(m, groups, group_material);
    }

    void finish(Mesh& m, const std::vector<std::vector<std::uint16_t>>& groups,
                const std::vector<std::int32_t>& group_material) {
        const std::size_t nv = m.vertices.size();
        for (const Face& f : m.faces) {
            if (f.a >= nv || f.b >= nv || f.c >= nv) {
                out_.error = ParseError::face_vertex_out_of_range;
                return;
            }
        }
        // A face listed by several groups takes the material of the first one in file order.
        m.face_texture.assign(m.faces.size(), groups.empty() ? 0 : kNoTexture);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            for (std::uint16_t number : groups[g]) {
                if (number < m.face_texture.size() && m.face_texture[number] == kNoTexture) {
                    m.face_texture[number] = group_material[g];
                }
            }
        }
        out_.model.meshes.push_back(std::move(m));
    }

    void material(Extent e) {
        std::string name;
        std::string texture = kUnknownFileName;
        Header h;
        while (read_header(e, h)) {
            std::uint64_t data = 0;
            if (!data_length(e, h, data)) break;
            if (h.id == kTextureMap1) continue;  // its sub-chunks belong to the material walk
            ByteReader body = take(e, data);
            if (h.id == kMaterialName) {
                name = body.string_to_nul();
            } else if (h.id == kMapFileName) {
                texture = body.string_to_nul();
            }
        }
        out_.model.names[static_cast<std::size_t>(lookup(name))].texture = std::move(texture);
    }

    // The entry of a material name, appended (with the name as its texture) when new.
    std::int32_t lookup(const std::string& material) {
        auto [it, added] = index_.try_emplace(material, static_cast<std::int32_t>(out_.model.names.size()));
        if (added) out_.model.names.push_back({material, material});
        return it->second;
    }

    ParseResult& out_;
    std::unordered_map<std::string, std::int32_t> index_;
};

}  // namespace

ParseResult parse(std::span<const std::uint8_t> file) {
    ParseResult result;
    Walker walker(result);
    walker.top_level(file);
    if (walker.failed()) result.model = Model{};
    return result;
}

std::int32_t texel(double value) {
    if (std::isnan(value)) return 0;
    double t = std::trunc(value);
    if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(t);
}

}  // namespace vexo::import3ds
