#include "bvn_deliver.hpp"

#include <cstring>

#include <vexo_common/byte_reader.hpp>

#include "vexo_plugin/host_link.hpp"
#include "vexo_plugin/record_array.hpp"
#include "vexo_plugin/win32.hpp"

namespace vexo::bvn {

using plugin::RecordArray;

namespace {

constexpr char kLoadError[] = "error loading *.bvn file";
constexpr char kLoadCaption[] = "3ds Import";

}  // namespace

int Import(plugin::HostLink& host, const char* path) {
    Model model;
    const auto bytes = read_whole_file(path);
    if (!bytes || parse(*bytes, model) != LoadError::none) {
        plugin::ShowMessage(kLoadError, kLoadCaption, MB_OK | MB_ICONERROR);
        return 0;
    }

    // Created in the order points, faces, texture faces, texture names.
    RecordArray points(plugin::kKindPoints);
    RecordArray faces(plugin::kKindFaces);
    RecordArray texture_faces(plugin::kKindTextureFaces);
    RecordArray texture_names(plugin::kKindTextureNames);

    for (std::size_t i = 0; i < model.faces.size(); ++i) {
        const Face& f = model.faces[i];
        if (f.textured()) {
            TextureFaceRecord tex{};
            tex.texture = 0;
            tex.face = static_cast<std::int32_t>(i);
            std::memcpy(tex.uv, f.uv, sizeof tex.uv);
            texture_faces.AddOrThrow(tex);
        }
        FaceRecord face{};
        std::memcpy(face.point, f.point, sizeof face.point);
        face.flags = face_record_flags(f);
        face.colour = f.colour;
        faces.AddOrThrow(face);
    }
    for (const Point& p : model.points) {
        PointRecord rec{};
        rec.x = NearestFloat(p.x);
        rec.y = NearestFloat(p.y);
        rec.z = NearestFloat(p.z);
        points.AddOrThrow(rec);
    }
    TextureNameRecord name{};
    std::memcpy(name.name, model.texture.data(), model.texture.size());  // at most 50 of 516 bytes
    texture_names.AddOrThrow(name);

    host.Set(faces);
    host.Set(points);
    host.Set(texture_names);
    host.Set(texture_faces);
    points.Release();
    faces.Release();
    texture_names.Release();
    texture_faces.Release();
    host.ImportDone();
    return 1;
}

}  // namespace vexo::bvn
