#include "3ds_deliver.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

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

// Appends every record of the model; throws std::bad_alloc when an array cannot hold them.
void BuildRecords(const Model& model, std::int32_t& object_counter, Tables& t) {
    // Every table grows once, to what it will hold, rather than once per mesh.
    std::size_t points = 0, faces = 0, textured = 0;
    for (const Mesh& mesh : model.meshes) {
        points += mesh.vertices.size();
        faces += mesh.faces.size();
        textured += mesh.textured_faces;
    }
    if (!t.points.Reserve(points) || !t.faces.Reserve(faces) || !t.objects.Reserve(model.meshes.size()) ||
        !t.texture_faces.Reserve(textured) || !t.texture_names.Reserve(std::max<std::size_t>(1, model.names.size())))
        throw std::bad_alloc();

    std::vector<std::array<std::int32_t, 2>> texels;
    for (const Mesh& mesh : model.meshes) {
        const auto point_base = static_cast<std::int32_t>(t.points.GetCount());
        const auto first_face = static_cast<std::int32_t>(t.faces.GetCount());

        ObjectRecord object{};
        PutText(object.name, ObjectName(mesh.object_name, object_counter));
        // The counter is process-wide and never reset; it wraps rather than overflows.
        object_counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(object_counter) + 1u);
        t.objects.AddOrThrow(object);
        const std::int32_t object_number = t.objects.GetCount();

        // Each table is appended to in one go per mesh, its records decoded from the file
        // and written in place.
        auto vertex = mesh.vertices.begin();
        t.points.AddEachOrThrow<PointRecord>(mesh.vertices.size(), [&](PointRecord& p) {
            const Vertex v = *vertex++;
            p.x = v.x;  // the file's Z is up; the host's y is
            p.y = v.z;
            p.z = v.y;
            p.object = object_number;
        });

        auto face = mesh.faces.begin();
        const std::int32_t* texture = mesh.face_texture.data();
        t.faces.AddEachOrThrow<FaceRecord>(mesh.faces.size(), [&](FaceRecord& r) {
            const Face f = *face++;
            r.point[0] = point_base + f.a;
            r.point[1] = point_base + f.b;
            r.point[2] = point_base + f.c;
            r.flags = *texture++ == kNoTexture ? kFaceFlags : kTexturedFaceFlags;
            r.colour = kFaceColour;
        });

        // Each vertex's texel coordinates once, not once per corner; a vertex beyond the
        // mapping list has 0, 0. Every vertex number a face names is below the vertex count.
        texels.assign(mesh.vertices.size(), {0, 0});
        std::size_t v = 0;
        for (auto uv = mesh.mapping.begin(); uv != mesh.mapping.end() && v < texels.size(); ++uv, ++v) {
            const Uv pair = *uv;
            texels[v] = {texel(static_cast<double>(pair.u) * 255.0), texel(255.0 - static_cast<double>(pair.v) * 255.0)};
        }
        face = mesh.faces.begin();
        std::size_t number = 0;
        t.texture_faces.AddEachOrThrow<TextureFaceRecord>(mesh.textured_faces, [&](TextureFaceRecord& r) {
            // textured_faces counts the faces with a texture, so this stops inside the mesh.
            while (mesh.face_texture[number] == kNoTexture) {
                ++number;
                ++face;
            }
            const Face f = *face;
            r.texture = mesh.face_texture[number];
            r.face = first_face + static_cast<std::int32_t>(number);
            std::memcpy(r.uv[0], texels[f.a].data(), sizeof r.uv[0]);
            std::memcpy(r.uv[1], texels[f.b].data(), sizeof r.uv[1]);
            std::memcpy(r.uv[2], texels[f.c].data(), sizeof r.uv[2]);
            ++number;
            ++face;
        });
    }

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
    std::vector<std::uint8_t> bytes;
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
