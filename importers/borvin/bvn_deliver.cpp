/*
 * Turns a Borvin model file into host records. Import has the file loaded and parsed into a Model,
 * BuildRecords copies that into four record arrays, and Deliver hands the arrays to the host and
 * then signals the end of the import. All records are built before the first send, so a file that
 * fails to load or an array that cannot grow leaves the host with nothing.
 */
#include "bvn_deliver.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include "vexo_import/load_model.hpp"
#include "vexo_plugin/host_link.hpp"
#include "vexo_plugin/record_array.hpp"
#include "vexo_plugin/win32.hpp"

namespace vexo::bvn {

using plugin::RecordArray;

namespace {

constexpr import::LoadFailureBox kLoadFailure{"error loading *.bvn file", "3ds Import", MB_OK | MB_ICONERROR};

// The four tables of one import, created in the order points, faces, texture faces,
// texture names.
struct Tables {
    RecordArray points{plugin::kKindPoints};
    RecordArray faces{plugin::kKindFaces};
    RecordArray texture_faces{plugin::kKindTextureFaces};
    RecordArray texture_names{plugin::kKindTextureNames};
};

// Appends every record of the model; throws std::bad_alloc where an array cannot hold them.
void BuildRecords(const Model& model, Tables& t) {
    for (std::size_t i = 0; i < model.faces.size(); ++i) {
        const Face& f = model.faces[i];
        if (f.textured()) {
            TextureFaceRecord tex{};
            // The format holds one texture name, so every textured face refers to record 0, the
            // single name appended at the end.
            tex.texture = 0;
            // The zero-based position in t.faces: that table starts empty and gains one record per
            // model face, textured or not.
            tex.face = static_cast<std::int32_t>(i);
            std::memcpy(tex.uv, f.uv, sizeof tex.uv);
            t.texture_faces.AddOrThrow(tex);
        }
        FaceRecord face{};
        std::memcpy(face.point, f.point, sizeof face.point);
        face.flags = face_record_flags(f);
        face.colour = f.colour;
        t.faces.AddOrThrow(face);
    }
    for (const Point& p : model.points) {
        // The object field stays 0, as this import sends no object table.
        PointRecord rec{};
        rec.x = nearest_float(p.x);
        rec.y = nearest_float(p.y);
        rec.z = nearest_float(p.z);
        t.points.AddOrThrow(rec);
    }
    TextureNameRecord name{};
    std::memcpy(name.name, model.texture.data(), model.texture.size());  // at most 50 of 516 bytes
    t.texture_names.AddOrThrow(name);
}

void Deliver(plugin::HostLink& host, Tables& t) {
    host.Set(t.faces);
    host.Set(t.points);
    host.Set(t.texture_names);
    host.Set(t.texture_faces);
    for (RecordArray* a : {&t.points, &t.faces, &t.texture_names, &t.texture_faces}) a->Release();
    host.ImportDone();
}

}  // namespace

int Import(plugin::HostLink& host, const char* path) {
    FileBytes bytes;
    Model model;
    if (!import::LoadModel(path, bytes, model, &parse, kLoadFailure)) return 0;

    Tables t;
    BuildRecords(model, t);
    Deliver(host, t);
    return 1;
}

}  // namespace vexo::bvn
