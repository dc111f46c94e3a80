// The chunk walk of a 3D Studio file.
//
// Each walk runs over the bytes its chunk holds (clamped to the file) while also counting
// the bytes the chunk declares. A chunk cut short, by the end of the file or by the end of
// its parent when it claims more than the parent has left, is read as far as it goes:
// whole records only, nothing invented. The walk then goes on after the parent, never
// into the parent's neighbours. Lengths are unsigned and checked against at least 6, so
// the position only ever moves forward and every walk ends.
#include "3ds_model.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The chunk's data length, clamped to what its parent still declares; false when the
// length is below the header's own, which ends the walk like the file's end.
bool data_length(const Extent& e, const Header& h, std::uint64_t& data) {
    if (h.length < kHeaderSize) return false;
    data = std::min(std::uint64_t{h.length} - kHeaderSize, e.declared);
    return true;
}

std::size_t held(const Extent& e, std::uint64_t data) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(data, e.r.remaining()));
}

// Moves past data bytes of the current chunk, returning a reader over what the file holds.
ByteReader take(Extent& e, std::uint64_t data) {
    e.declared -= data;
    return e.r.child(held(e, data));
}

// A list: a u16 count, then that many records of one size.
struct List {
    std::size_t announced;    // the count
    std::size_t whole;        // the records the body holds whole, at most the count
    const std::uint8_t* at;   // the first of them
};

// Reads a list's count and moves the body past the records it holds whole.
List whole_records(ByteReader& body, std::size_t size) {
    List l{body.u16(), 0, nullptr};
    l.whole = std::min(l.announced, body.remaining() / size);
    l.at = body.view(l.whole * size).data();
    return l;
}

// A face material group: its material's entry, and its face numbers (u16 each) in the file.
struct Group {
    std::int32_t material;
    List faces;
};

class Walker {
public:
    explicit Walker(Model& out) : out_(out) {}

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

    bool failed() const { return error_ != LoadError::none; }
    LoadError error() const { return error_; }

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
        std::vector<Group> groups;  // file order
        Header h;
        while (read_header(e, h)) {
            std::uint64_t data = 0;
            if (!data_length(e, h, data)) break;
            if (h.id == kFaceList) {
                // The faces, then the rest of the face list is walked as part of the mesh.
                ByteReader look = e.r;
                ByteReader body = look.child(held(e, data));
                const List l = whole_records(body, Face::kFileSize);
                m.faces.append(l.at, l.whole);
                if (body.ok() && l.whole == l.announced) {
                    take(e, body.offset());  // the rest of the face list stays to walk
                } else {
                    take(e, data);  // a count larger than its chunk: nothing more in it is trusted
                }
                continue;
            }
            ByteReader body = take(e, data);
            switch (h.id) {
                case kVertexList: {
                    const List l = whole_records(body, Vertex::kFileSize);
                    m.vertices.append(l.at, l.whole);
                    break;
                }
                case kFaceMaterial: {
                    std::string material = body.string_to_nul();
                    const std::int32_t index = lookup(material);
                    groups.push_back({index, whole_records(body, 2)});
                    break;
                }
                case kMappingCoords: {
                    const List l = whole_records(body, Uv::kFileSize);
                    m.mapping.append(l.at, l.whole);
                    break;
                }
                default:
                    break;
            }
        }
        finish(m, groups);
    }

    void finish(Mesh& m, const std::vector<Group>& groups) {
        if (!m.faces.empty() && highest_vertex(m.faces) >= m.vertices.size()) {
            error_ = LoadError::vertex_index;
            return;
        }
        // A face listed by several groups takes the material of the first one in file order.
        if (groups.empty()) {
            m.face_texture.assign(m.faces.size(), 0);
            m.textured_faces = m.faces.size();
        } else {
            m.face_texture.assign(m.faces.size(), kNoTexture);
            std::int32_t* texture = m.face_texture.data();
            const std::size_t faces = m.face_texture.size();
            std::size_t textured = 0;
            for (const Group& g : groups) {
                for (std::size_t i = 0; i < g.faces.whole; ++i) {
                    const std::uint16_t number = u16_at(g.faces.at + 2 * i);
                    if (number >= faces) continue;
                    // Without a branch on whether an earlier group listed the face.
                    const bool first = texture[number] == kNoTexture;
                    texture[number] = first ? g.material : texture[number];
                    textured += first ? 1 : 0;
                }
            }
            m.textured_faces = textured;
        }
        out_.meshes.push_back(std::move(m));
    }

    // The highest vertex number any face names (0 without faces), without a branch per face.
    static std::uint16_t highest_vertex(const FileList<Face>& faces) {
        std::uint16_t a = 0, b = 0, c = 0;
        for (const auto& run : faces.runs()) {
            const std::uint8_t* p = run.at;
            const std::uint8_t* const end = run.at + run.count * Face::kFileSize;
#if defined(__SSE2__)
            // Two faces per 16 bytes, every 16-bit lane maximised at once; the flags lanes
            // come along and are ignored. SSE2 compares signed lanes only, so the top bit is
            // flipped on the way in and out.
            const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
            __m128i top = flip;
            for (; end - p >= 16; p += 16) {
                top = _mm_max_epi16(top, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), flip));
            }
            alignas(16) std::uint16_t lanes[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(top, flip));
            a = std::max({a, lanes[0], lanes[4]});
            b = std::max({b, lanes[1], lanes[5]});
            c = std::max({c, lanes[2], lanes[6]});
#endif
            for (; p != end; p += Face::kFileSize) {
                a = std::max(a, u16_at(p));
                b = std::max(b, u16_at(p + 2));
                c = std::max(c, u16_at(p + 4));
            }
        }
        return std::max({a, b, c});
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
        out_.names[static_cast<std::size_t>(lookup(name))].texture = std::move(texture);
    }

    // The entry of a material name, appended (with the name as its texture) when new.
    std::int32_t lookup(const std::string& material) {
        auto [it, added] = index_.try_emplace(material, static_cast<std::int32_t>(out_.names.size()));
        if (added) out_.names.push_back({material, material});
        return it->second;
    }

    Model& out_;
    LoadError error_ = LoadError::none;
    std::unordered_map<std::string, std::int32_t> index_;
};

}  // namespace

LoadError parse(std::span<const std::uint8_t> file, Model& out) {
    out = Model{};
    Walker walker(out);
    walker.top_level(file);
    if (walker.failed()) out = Model{};
    return walker.error();
}

}  // namespace vexo::import3ds
