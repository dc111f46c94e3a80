#include "3ds_deliver.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vexo_import/load_model.hpp"
#include "vexo_plugin/record_array.hpp"

namespace vexo::import3ds {
namespace {

constexpr import::LoadFailureBox kLoadFailure{"error loading 3ds file", "3ds Import", MB_ICONERROR};

// The five tables of one import, created in the order the importer has always used.
struct Tables {
    plugin::RecordArray points{plugin::kKindPoints};
    plugin::RecordArray faces{plugin::kKindFaces};
    plugin::RecordArray objects{plugin::kKindObjects};
    plugin::RecordArray texture_names{plugin::kKindTextureNames};
    plugin::RecordArray texture_faces{plugin::kKindTextureFaces};
};

// Copies text into a fixed field, cut so that the field always ends in a NUL; the rest
// of the field is left as it was (zero in a value-initialised record).
template <std::size_t N>
void PutText(char (&field)[N], const std::string& text) {
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// "%s %i" of the object name and the counter, as wsprintfA writes it.
std::string ObjectName(const std::string& name, std::int32_t number) {
    return name + ' ' + std::to_string(number);
}

using Texel = std::array<std::int32_t, 2>;

// Writes the face records of one mesh, whose points start at point_base, from the face
// list's bytes (a, b, c, flags). SSE2 widens the three corners and adds the base at once
// and writes the first 16 bytes in one store.
class FaceWriter {
public:
    explicit FaceWriter(std::int32_t point_base) : point_base_(point_base) {}

    void Put(FaceRecord& out, const std::uint8_t* in, std::int32_t flags) const {
#if defined(__SSE2__)
        const __m128i corners = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)), _mm_setzero_si128());
        const __m128i first = _mm_or_si128(_mm_and_si128(_mm_add_epi32(corners, base_), corners_only_),
                                           _mm_set_epi32(flags, 0, 0, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&out), first);
        out.colour = kFaceColour;
#else
        const Face f = Face::read(in);
        out = FaceRecord{{point_base_ + f.a, point_base_ + f.b, point_base_ + f.c}, flags, kFaceColour};
#endif
    }

private:
    std::int32_t point_base_;
#if defined(__SSE2__)
    __m128i base_ = _mm_set_epi32(0, point_base_, point_base_, point_base_);
    __m128i corners_only_ = _mm_set_epi32(0, -1, -1, -1);
#endif
};

// Writes the texture face record of face `number` (its bytes at `in`) with the texel
// coordinates of its three corners. SSE2 assembles the 36 bytes in two 16-byte stores
// and one 4-byte store.
inline void PutTextureFace(TextureFaceRecord& out, const std::uint8_t* in, const Texel* texels, std::int32_t texture,
                           std::int32_t number) {
    const Texel& a = texels[u16_at(in)];
    const Texel& b = texels[u16_at(in + 2)];
    const Texel& c = texels[u16_at(in + 4)];
#if defined(__SSE2__)
    const __m128i ta = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a.data()));
    const __m128i bc = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b.data())),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.data())));
    auto* bytes = reinterpret_cast<unsigned char*>(&out);
    // reserved, texture, face, u of a; then v of a, u and v of b, u of c; then v of c.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes),
                     _mm_or_si128(_mm_set_epi32(0, number, texture, 0), _mm_slli_si128(ta, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 16), _mm_or_si128(_mm_srli_si128(ta, 4), _mm_slli_si128(bc, 4)));
    out.uv[2][1] = c[1];
#else
    out = TextureFaceRecord{0, texture, number, {{a[0], a[1]}, {b[0], b[1]}, {c[0], c[1]}}};
#endif
}

// Where one mesh's records start in the tables.
struct Place {
    std::int32_t point_base;
    std::int32_t first_face;
    std::size_t first_textured;
    std::int32_t object_number;
};

// Writes the point, face and texture face records of one mesh at the given places,
// decoded from the file list run by list run; texels is scratch space.
void WriteMesh(const Mesh& mesh, const Place& place, PointRecord* points, FaceRecord* faces, TextureFaceRecord* textured,
               std::vector<Texel>& texels) {
    for (const auto& run : mesh.vertices.runs()) {
        for (std::size_t i = 0; i < run.count; ++i) {
            const Vertex v = run[i];
            *points++ = PointRecord{v.x, v.z, v.y, place.object_number, 0, 0};  // the host's y is the file's Z, up
        }
    }

    // Each vertex's texel coordinates once, not once per corner; a vertex beyond the
    // mapping list has 0, 0. Every vertex number a face names is below the vertex count.
    texels.resize(mesh.vertices.size());
    std::size_t v = 0;
    for (const auto& run : mesh.mapping.runs()) {
        const std::size_t n = std::min(run.count, texels.size() - v);
        texel_pairs(run.at, n, texels.data() + v);
        v += n;
    }
    std::fill(texels.begin() + static_cast<std::ptrdiff_t>(v), texels.end(), Texel{0, 0});

    // The face records and, for each face with a texture, its texture face record, in one
    // pass over each face list; textured_faces counts the faces with a texture.
    const std::int32_t* texture = mesh.face_texture.data();
    auto number = place.first_face;
    std::size_t left = mesh.textured_faces;
    const FaceWriter face_writer(place.point_base);
    for (const auto& run : mesh.faces.runs()) {
        for (std::size_t i = 0; i < run.count; ++i) {
            const std::uint8_t* in = run.at + i * Face::kFileSize;
            const std::int32_t index = texture[i];
            face_writer.Put(*faces++, in, index == kNoTexture ? kFaceFlags : kTexturedFaceFlags);
            if (index == kNoTexture || left == 0) continue;
            PutTextureFace(*textured++, in, texels.data(), index, number + static_cast<std::int32_t>(i));
            --left;
        }
        texture += run.count;
        number += static_cast<std::int32_t>(run.count);
    }
}

// Appends every record of the model; throws std::bad_alloc when an array cannot hold them.
void BuildRecords(const Model& model, std::int32_t& object_counter, Tables& t) {
    std::vector<Place> places;
    places.reserve(model.meshes.size());
    std::size_t points = 0, faces = 0, textured = 0;
    for (const Mesh& mesh : model.meshes) {
        places.push_back({static_cast<std::int32_t>(points), static_cast<std::int32_t>(faces), textured,
                          static_cast<std::int32_t>(places.size() + 1)});
        points += mesh.vertices.size();
        faces += mesh.faces.size();
        textured += mesh.textured_faces;
    }
    if (!t.objects.Reserve(model.meshes.size()) || !t.texture_names.Reserve(std::max<std::size_t>(1, model.names.size())))
        throw std::bad_alloc();

    for (const Mesh& mesh : model.meshes) {
        ObjectRecord object{};
        PutText(object.name, ObjectName(mesh.object_name, object_counter));
        // The counter is process-wide and never reset; it wraps rather than overflows.
        object_counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(object_counter) + 1u);
        t.objects.AddOrThrow(object);
    }

    // Each table grows once, to what it will hold. The meshes are written last to first,
    // so that the first meshes' records, which the host copies first, are the ones most
    // recently written and still in the cache.
    // The writing below must not throw: the texel scratch space is allocated first.
    std::size_t most_vertices = 0;
    for (const Mesh& mesh : model.meshes) most_vertices = std::max(most_vertices, mesh.vertices.size());
    std::vector<Texel> texels;
    texels.reserve(most_vertices);
    bool built = false;
    t.points.Append<PointRecord>(points, [&](PointRecord* point_out) {
        t.faces.Append<FaceRecord>(faces, [&](FaceRecord* face_out) {
            built = t.texture_faces.Append<TextureFaceRecord>(textured, [&](TextureFaceRecord* texture_out) {
                for (std::size_t m = model.meshes.size(); m-- > 0;) {
                    const Place& p = places[m];
                    WriteMesh(model.meshes[m], p, point_out + p.point_base, face_out + p.first_face,
                              texture_out + p.first_textured, texels);
                }
                return textured;
            });
            return built ? faces : 0;
        });
        return built ? points : 0;
    });
    if (!built) throw std::bad_alloc();

    if (model.names.empty()) {
        TextureNameRecord r{};
        PutText(r.name, kUnknownFileName);
        t.texture_names.AddOrThrow(r);
    }
    for (const NameEntry& entry : model.names) {
        TextureNameRecord r{};
        PutText(r.name, entry.texture);
        t.texture_names.AddOrThrow(r);
    }
}

void Deliver(plugin::HostLink& host, Tables& t) {
    host.Set(t.faces);
    host.Set(t.points);
    host.Set(t.texture_names);
    host.Set(t.objects);
    host.Set(t.texture_faces);
    for (plugin::RecordArray* a : {&t.points, &t.faces, &t.objects, &t.texture_names, &t.texture_faces}) {
        a->Release();
    }
    host.ImportDone();
}

}  // namespace

int Import(plugin::HostLink& host, const char* path, std::int32_t& object_counter) {
    FileBytes bytes;
    Model model;
    if (!import::LoadModel(path, bytes, model, &parse, kLoadFailure)) return 0;

    Tables t;
    BuildRecords(model, object_counter, t);
    model = Model{};  // views into bytes
    bytes = {};
    Deliver(host, t);
    return 1;
}

}  // namespace vexo::import3ds
