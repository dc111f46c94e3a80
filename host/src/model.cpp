#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <sstream>
#include <utility>

#include "vexo_host/model.hpp"
#include "vexo_plugin/shared_heap.hpp"

namespace vexo::host {

namespace {

// The distinct blocks the records point to, sorted.
std::vector<void*> Blocks(const std::vector<AnimationRecord>& records) {
    std::vector<void*> blocks;
    blocks.reserve(2 * records.size());
    for (const auto& r : records) {
        if (r.vertices != nullptr) blocks.push_back(r.vertices);
        if (r.extra != nullptr) blocks.push_back(r.extra);
    }
    std::sort(blocks.begin(), blocks.end(), std::less<>());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    return blocks;
}

// What `records` need of the tables their N index fields point into: one more than the
// largest index of each field read as unsigned (a negative index reads as 2^31 or more),
// 0 without records. One running maximum per field, so that a pass over a large table
// is N short dependency chains rather than one long one.
template <std::size_t N, class Record, class Indices>
std::array<std::uint64_t, N> Needs(std::span<const Record> records, Indices indices) noexcept {
    std::array<std::uint32_t, N> top{};
    for (const Record& r : records) {
        const std::array<std::int32_t, N> index = indices(r);
        for (std::size_t k = 0; k < N; ++k) top[k] = std::max(top[k], static_cast<std::uint32_t>(index[k]));
    }
    std::array<std::uint64_t, N> need{};
    if (!records.empty()) {
        for (std::size_t k = 0; k < N; ++k) need[k] = std::uint64_t{top[k]} + 1;
    }
    return need;
}

// Whether a table of `size` records holds every index below `need`. Valid indices need
// at most 2^31, negative ones more, so clamping the size to 2^31 keeps them apart even
// for a table larger than any 32-bit index reaches.
constexpr bool Holds(std::size_t size, std::uint64_t need) noexcept {
    return need <= std::min<std::uint64_t>(size, std::uint64_t{1} << 31);
}

}  // namespace

AnimationTable::AnimationTable(AnimationTable&& other) noexcept : records_(std::exchange(other.records_, {})) {}

AnimationTable& AnimationTable::operator=(AnimationTable&& other) noexcept {
    if (this != &other) {
        Clear();
        records_ = std::exchange(other.records_, {});
    }
    return *this;
}

AnimationTable::~AnimationTable() { Clear(); }

void AnimationTable::Replace(const AnimationRecord* records, std::size_t count) {
    std::vector<AnimationRecord> next(records, records + count);
    const std::vector<void*> keep = Blocks(next);
    for (void* block : Blocks(records_)) {
        if (!std::binary_search(keep.begin(), keep.end(), block, std::less<>())) shared_free(block);
    }
    records_ = std::move(next);
}

void AnimationTable::Clear() noexcept {
    for (void* block : Blocks(records_)) shared_free(block);
    records_.clear();
}

const float* AnimationTable::Vertex(std::size_t a, int frame, int index) const noexcept {
    const AnimationRecord& r = records_[a];
    return r.vertices + (static_cast<std::size_t>(frame) * static_cast<std::size_t>(r.vertex_count) +
                         static_cast<std::size_t>(index)) * 3;
}

void IndexNeeds::Merge(const IndexNeeds& other) noexcept {
    points = std::max(points, other.points);
    faces = std::max(faces, other.faces);
    texture_names = std::max(texture_names, other.texture_names);
    connections = std::max(connections, other.connections);
    parents_first = parents_first && other.parents_first;
}

bool IndexNeeds::MetBy(const Tables& t) const noexcept {
    return Holds(t.points.size(), points) && Holds(t.faces.size(), faces) &&
           Holds(t.texture_names.size(), texture_names) && Holds(t.connections.size(), connections) &&
           parents_first;
}

IndexNeeds NeedsOf(std::span<const FaceRecord> faces) noexcept {
    const auto need = Needs<3>(faces, [](const FaceRecord& f) { return std::array{f.point[0], f.point[1], f.point[2]}; });
    IndexNeeds needs;
    needs.points = std::max({need[0], need[1], need[2]});
    return needs;
}

IndexNeeds NeedsOf(std::span<const NormalRecord> normals) noexcept {
    IndexNeeds needs;
    needs.points = Needs<1>(normals, [](const NormalRecord& n) { return std::array{n.point}; })[0];
    return needs;
}

IndexNeeds NeedsOf(std::span<const DimensionRecord> dimensions) noexcept {
    const auto need = Needs<2>(dimensions, [](const DimensionRecord& d) { return std::array{d.point[0], d.point[1]}; });
    IndexNeeds needs;
    needs.points = std::max(need[0], need[1]);
    return needs;
}

IndexNeeds NeedsOf(std::span<const BindingRecord> bindings) noexcept {
    const auto need = Needs<2>(bindings, [](const BindingRecord& b) { return std::array{b.point, b.connection}; });
    IndexNeeds needs;
    needs.points = need[0];
    needs.connections = need[1];
    return needs;
}

IndexNeeds NeedsOf(std::span<const TextureFaceRecord> texture_faces) noexcept {
    const auto need =
        Needs<2>(texture_faces, [](const TextureFaceRecord& f) { return std::array{f.face, f.texture}; });
    IndexNeeds needs;
    needs.faces = need[0];
    needs.texture_names = need[1];
    return needs;
}

IndexNeeds NeedsOf(std::span<const ConnectionRecord> connections) noexcept {
    IndexNeeds needs;
    // The parent index of the first connection is never read.
    for (std::size_t i = 1; i < connections.size(); ++i) {
        needs.parents_first = needs.parents_first && connections[i].parent < i;
    }
    return needs;
}

IndexNeeds NeedsOf(const Tables& t) noexcept {
    IndexNeeds needs = NeedsOf(t.faces);
    needs.Merge(NeedsOf(t.normals));
    needs.Merge(NeedsOf(t.dimensions));
    needs.Merge(NeedsOf(t.bindings));
    needs.Merge(NeedsOf(t.texture_faces));
    needs.Merge(NeedsOf(t.connections));
    return needs;
}

std::vector<std::string> CheckInvariants(const Tables& t) {
    std::vector<std::string> out;
    // The one pass that finds nothing in sound tables; only unsound ones are walked to
    // name every violation.
    if (NeedsOf(t).MetBy(t)) return out;
    // The test inline, the report out of line: tables of many records are checked on every run.
    const auto report = [&out](const char* table, std::size_t record, const char* field, long long value,
                               std::size_t limit, const char* limit_table) {
        std::ostringstream s;
        s << table << " " << record << ": " << field << " " << value << " is outside the " << limit << " "
          << limit_table;
        out.push_back(s.str());
    };
    const auto check = [&report](const char* table, std::size_t record, const char* field, long long value,
                                 std::size_t limit, const char* limit_table) {
        if (value < 0 || static_cast<unsigned long long>(value) >= limit) [[unlikely]]
            report(table, record, field, value, limit, limit_table);
    };
    const std::size_t p = t.points.size();
    for (std::size_t i = 0; i < t.faces.size(); ++i) {
        for (int k = 0; k < 3; ++k) check("face", i, "point index", t.faces[i].point[k], p, "points");
    }
    for (std::size_t i = 0; i < t.normals.size(); ++i) check("normal", i, "point index", t.normals[i].point, p, "points");
    for (std::size_t i = 0; i < t.dimensions.size(); ++i) {
        for (int k = 0; k < 2; ++k) check("dimension", i, "point index", t.dimensions[i].point[k], p, "points");
    }
    for (std::size_t i = 0; i < t.bindings.size(); ++i) {
        check("binding", i, "point index", t.bindings[i].point, p, "points");
        check("binding", i, "connection index", t.bindings[i].connection, t.connections.size(), "connections");
    }
    for (std::size_t i = 0; i < t.texture_faces.size(); ++i) {
        check("texture face", i, "face index", t.texture_faces[i].face, t.faces.size(), "faces");
        check("texture face", i, "texture index", t.texture_faces[i].texture, t.texture_names.size(), "texture names");
    }
    for (std::size_t i = 1; i < t.connections.size(); ++i) {
        // The parent must come first: index below the connection's own.
        check("connection", i, "parent index", t.connections[i].parent, i, "connections before it");
    }
    return out;
}

}  // namespace vexo::host
