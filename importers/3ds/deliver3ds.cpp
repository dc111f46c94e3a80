#include "deliver3ds.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <vexo_common/byte_reader.hpp>

namespace vexo::import3ds {
namespace {

// Copies text into a fixed field, cut so that the field always ends in a NUL; the rest
// of the field is left as it was (zero in a value-initialised record).
template <std::size_t N>
void put_text(char (&field)[N], const std::string& text) {
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// "%s %i" of the object name and the counter, as wsprintfA writes it.
std::string object_name(const std::string& name, std::int32_t number) {
    return name + ' ' + std::to_string(number);
}

}  // namespace

// Appends n records filled in place (see RecordArray::AddEach); throws std::bad_alloc
// where the array cannot hold them.
template <class Record, class Fill>
void AddEachOrThrow(plugin::RecordArray& array, std::size_t n, Fill&& fill) {
    if (!array.AddEach<Record>(n, fill)) throw std::bad_alloc();
}

// Faces of the mesh that get a texture face record.
std::size_t TexturedFaces(const Mesh& mesh) {
    return mesh.faces.size() -
           static_cast<std::size_t>(std::count(mesh.face_texture.begin(), mesh.face_texture.end(), kNoTexture));
}

void BuildRecords(const Model& model, std::int32_t& object_counter, Tables& t) {
    // Every table grows once, to what it will hold, rather than once per mesh.
    std::size_t points = 0, faces = 0, textured = 0;
    for (const Mesh& mesh : model.meshes) {
        points += mesh.vertices.size();
        faces += mesh.faces.size();
        textured += TexturedFaces(mesh);
    }
    if (!t.points.Reserve(points) || !t.faces.Reserve(faces) || !t.objects.Reserve(model.meshes.size()) ||
        !t.texture_faces.Reserve(textured) || !t.texture_names.Reserve(std::max<std::size_t>(1, model.names.size())))
        throw std::bad_alloc();

    std::vector<std::array<std::int32_t, 2>> texels;
    for (const Mesh& mesh : model.meshes) {
        const auto point_base = static_cast<std::int32_t>(t.points.GetCount());
        const auto first_face = static_cast<std::int32_t>(t.faces.GetCount());

        ObjectRecord object{};
        put_text(object.name, object_name(mesh.object_name, object_counter));
        // The counter is process-wide and never reset; it wraps rather than overflows.
        object_counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(object_counter) + 1u);
        t.objects.AddOrThrow(object);
        const std::int32_t object_number = t.objects.GetCount();

        // Each table is appended to in one go per mesh: one growth at most, records
        // written in place.
        const Vertex* vertex = mesh.vertices.data();
        AddEachOrThrow<PointRecord>(t.points, mesh.vertices.size(), [&](PointRecord& p) {
            p.x = vertex->x;  // the file's Z is up; the host's y is
            p.y = vertex->z;
            p.z = vertex->y;
            p.object = object_number;
            ++vertex;
        });

        const Face* face = mesh.faces.data();
        const std::int32_t* texture = mesh.face_texture.data();
        AddEachOrThrow<FaceRecord>(t.faces, mesh.faces.size(), [&](FaceRecord& r) {
            r.point[0] = point_base + face->a;
            r.point[1] = point_base + face->b;
            r.point[2] = point_base + face->c;
            r.flags = *texture == kNoTexture ? kFaceFlags : kTexturedFaceFlags;
            r.colour = kFaceColour;
            ++face;
            ++texture;
        });

        // Each vertex's texel coordinates once, not once per corner; a vertex beyond the
        // mapping list has 0, 0.
        texels.assign(std::max(mesh.mapping.size(), mesh.vertices.size()), {0, 0});
        for (std::size_t v = 0; v < mesh.mapping.size(); ++v) {
            const Uv& uv = mesh.mapping[v];
            texels[v] = {texel(static_cast<double>(uv.u) * 255.0), texel(255.0 - static_cast<double>(uv.v) * 255.0)};
        }
        std::size_t next = 0;
        AddEachOrThrow<TextureFaceRecord>(t.texture_faces, TexturedFaces(mesh), [&](TextureFaceRecord& r) {
            while (mesh.face_texture[next] == kNoTexture) ++next;
            const Face& f = mesh.faces[next];
            r.texture = mesh.face_texture[next];
            r.face = first_face + static_cast<std::int32_t>(next);
            std::memcpy(r.uv[0], texels[f.a].data(), sizeof r.uv[0]);
            std::memcpy(r.uv[1], texels[f.b].data(), sizeof r.uv[1]);
            std::memcpy(r.uv[2], texels[f.c].data(), sizeof r.uv[2]);
            ++next;
        });
    }

    if (model.names.empty()) {
        TextureNameRecord r{};
        put_text(r.name, kUnknownFileName);
        t.texture_names.AddOrThrow(r);
    }
    for (const NameEntry& entry : model.names) {
        TextureNameRecord r{};
        put_text(r.name, entry.texture);
        t.texture_names.AddOrThrow(r);
    }
}

namespace {

// The file's bytes, or nothing when it cannot be opened or held in memory: both are the
// file's failure to load, not the run's.
std::optional<std::vector<std::uint8_t>> read_file(const char* path) {
    try {
        return read_whole_file(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

int Import(plugin::HostLink& host, const char* path, std::int32_t& object_counter) {
    auto bytes = read_file(path);
    ParseResult parsed;
    if (bytes) parsed = parse(*bytes);
    if (!bytes || parsed.error != ParseError::none) {
        plugin::ShowMessage("error loading 3ds file", "3ds Import", MB_ICONERROR);
        return 0;
    }
    bytes.reset();

    Tables t;
    for (const plugin::RecordArray* a : {&t.points, &t.faces, &t.objects, &t.texture_names, &t.texture_faces}) {
        if (!a->valid()) throw std::bad_alloc();
    }
    BuildRecords(parsed.model, object_counter, t);
    parsed = ParseResult{};

    host.Set(t.faces);
    host.Set(t.points);
    host.Set(t.texture_names);
    host.Set(t.objects);
    host.Set(t.texture_faces);
    for (plugin::RecordArray* a : {&t.points, &t.faces, &t.objects, &t.texture_names, &t.texture_faces}) {
        a->Release();
    }
    host.ImportDone();
    return 1;
}

}  // namespace vexo::import3ds
