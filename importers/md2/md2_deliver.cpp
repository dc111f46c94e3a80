#include "md2_deliver.hpp"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "vexo_import/load_model.hpp"
#include "vexo_plugin/host_link.hpp"
#include "vexo_plugin/record_array.hpp"
#include "vexo_plugin/shared_heap.hpp"
#include "vexo_plugin/win32.hpp"

namespace vexo::md2 {

using plugin::RecordArray;

float TexCoordScale(std::int32_t size) { return size <= 0 ? 0.0f : static_cast<float>(256.0 / static_cast<double>(size)); }

std::int32_t ScaleTexCoord(std::int16_t c, float scale) {
    // |c| <= 32768 and 0 <= scale <= 256, so the product fits an int and the conversion
    // truncates it toward zero.
    return static_cast<std::int32_t>(static_cast<double>(c) * static_cast<double>(scale));
}

std::int32_t ScaleTexCoord(std::int16_t c, std::int32_t size) { return ScaleTexCoord(c, TexCoordScale(size)); }

namespace {

// Owned by the host window, unlike the other importers' boxes.
import::LoadFailureBox LoadFailure(const plugin::HostLink& host) {
    return {"Error loading *.mod file", "Plugin", MB_OK | MB_ICONERROR, host.window()};
}

// Blocks from the shared heap that are ours until the host takes them with 1248.
class SharedBlocks {
public:
    SharedBlocks() = default;
    SharedBlocks(const SharedBlocks&) = delete;
    SharedBlocks& operator=(const SharedBlocks&) = delete;
    ~SharedBlocks() {
        for (void* b : blocks_) shared_free(b);
    }

    // Room to hold `n` blocks without another allocation; throws std::bad_alloc.
    void Reserve(std::size_t n) { blocks_.reserve(n); }

    // A block the caller fills completely before it leaves; throws std::bad_alloc.
    void* Allocate(std::size_t bytes) {
        if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 2);
        void* b = shared_alloc(bytes);
        if (b == nullptr) throw std::bad_alloc();
        blocks_.push_back(b);
        return b;
    }

    void HandedOver() noexcept { blocks_.clear(); }

private:
    std::vector<void*> blocks_;
};

// Point records and vertex blocks hold (x, z, -y) of the decoded vertex.
constexpr AxisOrder kHostAxes{{0, 2, 1}, {false, false, true}};

void DecodeInHostAxes(const Model& m, std::size_t f, float* out) { m.decode_frame(f, out, kHostAxes); }

struct Tables {
    // Created in the order points, faces, texture faces, texture names, animations.
    RecordArray points{plugin::kKindPoints};
    RecordArray faces{plugin::kKindFaces};
    RecordArray texture_faces{plugin::kKindTextureFaces};
    RecordArray texture_names{plugin::kKindTextureNames};
    RecordArray animations{plugin::kKindAnimations};
    SharedBlocks blocks;
};

// Appends every record of `records` to `array`; throws std::bad_alloc where it cannot.
template <class Record>
void AddAllOrThrow(RecordArray& array, const std::vector<Record>& records) {
    if (array.record_size() != sizeof(Record) || !array.AddRange(records.data(), records.size()))
        throw std::bad_alloc();
}

// Appends every record of the model and fills the animation blocks; throws std::bad_alloc
// where an array or a block cannot be had.
void BuildRecords(const Model& m, Tables& t) {
    TextureNameRecord name{};
    std::memcpy(name.name, kTextureName, sizeof kTextureName);
    t.texture_names.AddOrThrow(name);

    // Records are built here and appended to their arrays in one go each.
    const float su = TexCoordScale(m.skin_width);
    const float sv = TexCoordScale(m.skin_height);
    std::vector<FaceRecord> faces(m.triangles.size());
    std::vector<TextureFaceRecord> texture_faces(m.triangles.size());
    for (std::size_t i = 0; i < m.triangles.size(); ++i) {
        const Triangle& tri = m.triangles[i];
        FaceRecord& face = faces[i];
        TextureFaceRecord& tex = texture_faces[i];
        tex.texture = 0;
        tex.face = static_cast<std::int32_t>(i);
        for (int k = 0; k < 3; ++k) {
            face.point[k] = tri.vertex[k];
            tex.uv[k][0] = ScaleTexCoord(tri.st[k].s, su);
            tex.uv[k][1] = ScaleTexCoord(tri.st[k].t, sv);
        }
        face.flags = kFaceFlags;
        face.colour = kFaceColour;
    }
    AddAllOrThrow(t.faces, faces);
    AddAllOrThrow(t.texture_faces, texture_faces);

    if (m.frame_count() != 0) {
        std::vector<float> first(3 * m.vertex_count);
        DecodeInHostAxes(m, 0, first.data());
        std::vector<PointRecord> points(m.vertex_count);
        for (std::size_t v = 0; v < m.vertex_count; ++v) {
            points[v].x = first[3 * v];
            points[v].y = first[3 * v + 1];
            points[v].z = first[3 * v + 2];
        }
        AddAllOrThrow(t.points, points);
    }

    t.blocks.Reserve(2 * m.animations.size());  // a vertex block and an extra block each
    for (const Animation& a : m.animations) {
        AnimationRecord rec{};
        const std::size_t len = a.name.size() < kAnimationNameLength ? a.name.size() : kAnimationNameLength;
        std::memcpy(rec.name, a.name.data(), len);
        rec.frame_count = static_cast<std::uint16_t>(a.frame_count);
        rec.fixed = kAnimationFixed;
        rec.vertex_count = static_cast<std::int32_t>(m.vertex_count);
        // frame_count x vertex_count positions and room for one more (left zero). Their
        // count is bounded by the file's bytes (4 per position); the check covers the
        // byte size on 32-bit targets.
        const std::size_t positions = a.frame_count * m.vertex_count;
        if (positions >= SIZE_MAX / (3 * sizeof(float))) throw std::bad_alloc();
        auto* block = static_cast<float*>(t.blocks.Allocate((positions + 1) * 3 * sizeof(float)));
        for (std::size_t f = 0; f < a.frame_count; ++f)
            DecodeInHostAxes(m, a.first_frame + f, block + 3 * f * m.vertex_count);
        std::memset(block + 3 * positions, 0, 3 * sizeof(float));
        rec.vertices = block;
        // Left unset by its meaning, but handed out zeroed rather than uninitialised.
        rec.extra = std::memset(t.blocks.Allocate(12), 0, 12);
        t.animations.AddOrThrow(rec);
    }
}

void Deliver(plugin::HostLink& host, Tables& t) {
    host.Set(t.faces);
    host.Set(t.points);
    host.Set(t.animations);
    // Accepted: the host now owns the vertex and extra blocks. It copied the records, so
    // the animation array itself is released with the others.
    t.blocks.HandedOver();
    host.Set(t.texture_names);
    host.Set(t.texture_faces);
}

}  // namespace

int Import(plugin::HostLink& host, const char* path) {
    FileBytes bytes;
    Model model;  // views `bytes`: the frames are decoded straight into their blocks
    if (!import::LoadModel(path, bytes, model, &parse, LoadFailure(host))) return 0;

    Tables t;
    BuildRecords(model, t);
    Deliver(host, t);
    return 1;
}

}  // namespace vexo::md2
