// Small builders for the record tables of tool tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vexo_host/model.hpp"
#include "vexo_plugin/records.hpp"

namespace vexo::tooltest {

using host::Tables;

// Fills one record per call from plain arguments. Each builder sets every member it has no
// argument for to zero, or fills the whole record in order, so two records built from the same
// arguments agree member by member. That matters because same_bytes compares tables as raw memory
// rather than field by field.
inline PointRecord point(float x, float y, float z, int selected = 0) {
    PointRecord p{};
    p.x = x;
    p.y = y;
    p.z = z;
    p.selected = selected;
    return p;
}

inline FaceRecord face(int p0, int p1, int p2, int flags = 0x50C1, int colour = 0x9B9B9B) {
    return FaceRecord{{p0, p1, p2}, flags, colour};
}

inline NormalRecord normal(int point_index, float x, float y, float z) {
    NormalRecord n{};
    n.x = x;
    n.y = y;
    n.z = z;
    n.point = point_index;
    return n;
}

inline TextureFaceRecord texture_face(int face_index, int texture, std::array<std::array<int, 2>, 3> uv) {
    TextureFaceRecord t{};
    t.texture = texture;
    t.face = face_index;
    for (int k = 0; k < 3; ++k) {
        t.uv[k][0] = uv[static_cast<std::size_t>(k)][0];
        t.uv[k][1] = uv[static_cast<std::size_t>(k)][1];
    }
    return t;
}

inline ConnectionRecord connection(int parent, float x, float y, float z) {
    ConnectionRecord c{};
    // The cast keeps the low 16 bits: -1 is stored as 65535, and 65536 would wrap to 0.
    c.parent = static_cast<std::uint16_t>(parent);
    c.x = x;
    c.y = y;
    c.z = z;
    return c;
}

// Sizes are compared first, so memcmp stays inside both tables; two empty tables are equal without
// passing a possibly null data(). Being bytewise, it tells 0.0f from -0.0f.
template <typename Record>
bool same_bytes(const std::vector<Record>& a, const std::vector<Record>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Record)) == 0);
}

}  // namespace vexo::tooltest
