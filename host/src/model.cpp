#include <algorithm>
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

std::vector<std::string> CheckInvariants(const Tables& t) {
    std::vector<std::string> out;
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
