// The reference host's model: one table per record kind, plus the edit mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "vexo_plugin/messages.hpp"
#include "vexo_plugin/records.hpp"

namespace vexo::host {

// Every table but the animations: plain copies, freely copyable (test inputs and
// expectations are Tables).
struct Tables {
    std::vector<PointRecord> points;
    std::vector<FaceRecord> faces;
    std::vector<NormalRecord> normals;
    std::vector<DimensionRecord> dimensions;
    std::vector<ConnectionRecord> connections;
    std::vector<BindingRecord> bindings;
    std::vector<TextureFaceRecord> texture_faces;
    std::vector<TextureNameRecord> texture_names;
    std::vector<ObjectRecord> objects;
};

// The table of one record type (every type but AnimationRecord).
template <class Record>
std::vector<Record>& TableOf(Tables& t) {
    if constexpr (std::is_same_v<Record, PointRecord>) return t.points;
    else if constexpr (std::is_same_v<Record, FaceRecord>) return t.faces;
    else if constexpr (std::is_same_v<Record, NormalRecord>) return t.normals;
    else if constexpr (std::is_same_v<Record, DimensionRecord>) return t.dimensions;
    else if constexpr (std::is_same_v<Record, ConnectionRecord>) return t.connections;
    else if constexpr (std::is_same_v<Record, BindingRecord>) return t.bindings;
    else if constexpr (std::is_same_v<Record, TextureFaceRecord>) return t.texture_faces;
    else if constexpr (std::is_same_v<Record, TextureNameRecord>) return t.texture_names;
    else {
        static_assert(std::is_same_v<Record, ObjectRecord>, "animations are an AnimationTable");
        return t.objects;
    }
}
template <class Record>
const std::vector<Record>& TableOf(const Tables& t) {
    return TableOf<Record>(const_cast<Tables&>(t));
}

// The animation table. The host owns the blocks every record points to (vertex block,
// extra block): a set request hands them over, and they are freed through shared_free
// when the table is replaced or destroyed. A block that several records share is freed
// once. Move-only.
class AnimationTable {
public:
    AnimationTable() = default;
    AnimationTable(AnimationTable&& other) noexcept;
    AnimationTable& operator=(AnimationTable&& other) noexcept;
    AnimationTable(const AnimationTable&) = delete;
    AnimationTable& operator=(const AnimationTable&) = delete;
    ~AnimationTable();

    // Takes over `count` records and the blocks they point to; the old blocks are freed.
    void Replace(const AnimationRecord* records, std::size_t count);
    void Clear() noexcept;

    const std::vector<AnimationRecord>& records() const noexcept { return records_; }
    std::size_t size() const noexcept { return records_.size(); }

    // Position `index` (x, y, z) of frame `frame` of animation `a`; bounds are the caller's.
    const float* Vertex(std::size_t a, int frame, int index) const noexcept;

private:
    std::vector<AnimationRecord> records_;
};

struct Model : Tables {
    AnimationTable animations;
    int edit_mode = EDIT_MODE_POINTS;
};

// The smallest table sizes that the indices of some tables need, a negative index needing
// more than any table can hold, and whether every connection but the first comes after
// its parent. A table is summarised in one pass when it arrives; the invariants are then
// decided against the table sizes at the end of the run without reading it again.
struct IndexNeeds {
    std::uint64_t points = 0;
    std::uint64_t faces = 0;
    std::uint64_t texture_names = 0;
    std::uint64_t connections = 0;
    bool parents_first = true;

    void Merge(const IndexNeeds& other) noexcept;
    // Whether the tables are large enough for every index: exactly when CheckInvariants
    // finds nothing, for the tables that were summarised.
    bool MetBy(const Tables& tables) const noexcept;
};

IndexNeeds NeedsOf(std::span<const FaceRecord> faces) noexcept;
IndexNeeds NeedsOf(std::span<const NormalRecord> normals) noexcept;
IndexNeeds NeedsOf(std::span<const DimensionRecord> dimensions) noexcept;
IndexNeeds NeedsOf(std::span<const BindingRecord> bindings) noexcept;
IndexNeeds NeedsOf(std::span<const TextureFaceRecord> texture_faces) noexcept;
IndexNeeds NeedsOf(std::span<const ConnectionRecord> connections) noexcept;
// Points, texture names and objects hold no indices.
template <class Record>
IndexNeeds NeedsOf(std::span<const Record>) noexcept {
    return {};
}
// Every table merged.
IndexNeeds NeedsOf(const Tables& tables) noexcept;

// The invariants between tables that every delivered and every set table keeps:
// point indices (faces, normals, dimensions, bindings) below the point count; face and
// texture indices of texture faces below the face and texture-name counts; connection
// indices of bindings below the connection count; every connection but the first after
// its parent. Returns one readable line per violation, empty when the tables are sound.
std::vector<std::string> CheckInvariants(const Tables& tables);

}  // namespace vexo::host
