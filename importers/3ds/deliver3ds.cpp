#include "deliver3ds.hpp"

#include <algorithm>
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

void BuildRecords(const Model& model, std::int32_t& object_counter, Tables& t) {
    for (const Mesh& mesh : model.meshes) {
        const auto point_base = static_cast<std::int32_t>(t.points.GetCount());
        const auto first_face = static_cast<std::int32_t>(t.faces.GetCount());

        ObjectRecord object{};
        put_text(object.name, object_name(mesh.object_name, object_counter));
        // The counter is process-wide and never reset; it wraps rather than overflows.
        object_counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(object_counter) + 1u);
        t.objects.AddOrThrow(object);
        const std::int32_t object_number = t.objects.GetCount();

        for (const Vertex& v : mesh.vertices) {
            PointRecord p{};
            p.x = v.x;  // the file's Z is up; the host's y is
            p.y = v.z;
            p.z = v.y;
            p.object = object_number;
            t.points.AddOrThrow(p);
        }

        for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
            const Face& f = mesh.faces[i];
            FaceRecord r{};
            r.point[0] = point_base + f.a;
            r.point[1] = point_base + f.b;
            r.point[2] = point_base + f.c;
            r.flags = mesh.face_texture[i] == kNoTexture ? kFaceFlags : kTexturedFaceFlags;
            r.colour = kFaceColour;
            t.faces.AddOrThrow(r);
        }

        for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
            if (mesh.face_texture[i] == kNoTexture) continue;
            const Face& f = mesh.faces[i];
            TextureFaceRecord r{};
            r.texture = mesh.face_texture[i];
            r.face = first_face + static_cast<std::int32_t>(i);
            const std::uint16_t corner[3] = {f.a, f.b, f.c};
            for (int k = 0; k < 3; ++k) {
                if (corner[k] >= mesh.mapping.size()) continue;
                const Uv& uv = mesh.mapping[corner[k]];
                r.uv[k][0] = texel(static_cast<double>(uv.u) * 255.0);
                r.uv[k][1] = texel(255.0 - static_cast<double>(uv.v) * 255.0);
            }
            t.texture_faces.AddOrThrow(r);
        }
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
