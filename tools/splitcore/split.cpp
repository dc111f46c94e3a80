#include "splitcore/split.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace vexo::split {
namespace {

constexpr std::uint64_t kEmptyKey = ~std::uint64_t{0};  // never a key: lo >= 0 keeps bit 63 clear

std::uint64_t edge_key(std::int32_t lo, std::int32_t hi) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(lo)) << 32) | static_cast<std::uint32_t>(hi);
}

std::uint64_t mix(std::uint64_t k) {
    k ^= k >> 30;
    k *= 0xBF58476D1CE4E5B9ull;
    k ^= k >> 27;
    k *= 0x94D049BB133111EBull;
    return k ^ (k >> 31);
}

bool in_range(std::int32_t index, std::size_t size) {
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

float mid(float a, float b) { return static_cast<float>((static_cast<double>(a) + b) * 0.5); }

// Integer texel midpoint, truncated toward zero; the sum is formed wide so that extreme
// corner values cannot overflow.
std::int32_t mid_texel(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>((static_cast<std::int64_t>(a) + b) / 2);
}

// Position of the first record of each key, -1 where there is none. Records whose key is
// outside the table are skipped (indices_valid has refused them already).
template <typename Record, typename Key>
std::vector<std::int32_t> first_occurrence(std::size_t table_size, std::span<const Record> records, Key key) {
    std::vector<std::int32_t> first(table_size, -1);
    for (std::size_t j = 0; j < records.size(); ++j) {
        const std::int32_t k = key(records[j]);
        if (in_range(k, table_size) && first[static_cast<std::size_t>(k)] == -1) {
            first[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(j);
        }
    }
    return first;
}

template <typename Record, typename Key>
int first_linear(std::span<const Record> records, std::int32_t wanted, Key key) {
    for (std::size_t j = 0; j < records.size(); ++j) {
        if (key(records[j]) == wanted) return static_cast<int>(j);
    }
    return -1;
}

int first_indexed(const std::vector<std::int32_t>& first, int wanted) {
    return in_range(wanted, first.size()) ? first[static_cast<std::size_t>(wanted)] : -1;
}

// How a face is divided, by which corners are selected (bit k = corner k). A piece lists
// three refs: 0-2 the face's corners, 3-5 the new points m01, m12, m20 (edge k runs from
// corner k to corner k + 1). A piece's texture corner codes follow from its refs.
struct Division {
    int new_points;
    int edges[3];  // the edges whose new points are made, in this order
    int pieces;
    int piece[4][3];
};

constexpr Division kKeep = {0, {}, 1, {{0, 1, 2}}};
constexpr Division kSplit01 = {1, {0}, 2, {{0, 3, 2}, {3, 1, 2}}};
constexpr Division kSplit12 = {1, {1}, 2, {{0, 1, 4}, {0, 4, 2}}};
constexpr Division kSplit20 = {1, {2}, 2, {{0, 1, 5}, {5, 1, 2}}};
constexpr Division kSplitAll = {3, {0, 1, 2}, 4, {{0, 3, 5}, {3, 1, 4}, {5, 4, 2}, {3, 4, 5}}};

constexpr Division kDivisions[8] = {kKeep, kKeep, kKeep, kSplit01, kKeep, kSplit20, kSplit12, kSplitAll};

constexpr int kRefCode[6] = {kCorner0, kCorner1, kCorner2, kMid01, kMid12, kMid20};

}  // namespace

bool indices_valid(const Received& in) noexcept {
    const std::size_t points = in.points.size();
    for (const FaceRecord& f : in.faces) {
        if (!in_range(f.point[0], points) || !in_range(f.point[1], points) || !in_range(f.point[2], points)) {
            return false;
        }
    }
    for (const NormalRecord& n : in.normals) {
        if (!in_range(n.point, points)) return false;
    }
    for (const BindingRecord& b : in.bindings) {
        if (!in_range(b.point, points)) return false;
    }
    // A mapping whose face index names no face is never looked up and never sent back, so
    // it is left out like every mapping after the first of a face, not refused.
    return true;
}

Vec3 midpoint(const PointRecord& a, const PointRecord& e) noexcept {
    return {mid(a.x, e.x), mid(a.y, e.y), mid(a.z, e.z)};
}

Vec3 place_midpoint(const PointRecord& a, const PointRecord& e, const NormalRecord*, const NormalRecord*,
                    const void*) {
    return midpoint(a, e);
}

void Run::EdgeIndex::reserve(std::size_t edges) {
    std::size_t capacity = 16;
    while (capacity < edges) capacity *= 2;
    if (capacity <= slots_.size()) return;
    slots_.assign(capacity, Slot{kEmptyKey, 0});
    used_ = 0;
}

void Run::EdgeIndex::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{kEmptyKey, 0});
    used_ = 0;
    for (const Slot& slot : old) {
        if (slot.key != kEmptyKey) find_or_insert(slot.key, slot.value);
    }
}

std::int32_t Run::EdgeIndex::find_or_insert(std::uint64_t key, std::int32_t fresh) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(mix(key)) & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.key == key) return slot.value;
        if (slot.key == kEmptyKey) {
            slot = Slot{key, fresh};
            ++used_;
            return fresh;
        }
    }
}

Run::Run(const Received& in, Lookup lookup) : in_(in), lookup_(lookup) {
    if (lookup_ == Lookup::Indexed) {
        first_normal_ = first_occurrence(in_.points.size(), in_.normals, [](const NormalRecord& r) { return r.point; });
        first_binding_ =
            first_occurrence(in_.points.size(), in_.bindings, [](const BindingRecord& r) { return r.point; });
        first_texture_face_ =
            first_occurrence(in_.faces.size(), in_.texture_faces, [](const TextureFaceRecord& r) { return r.face; });
    }
}

int Run::AddNewPoint(int a, int b) {
    const std::size_t point_count = in_.points.size();
    if (!in_range(a, point_count) || !in_range(b, point_count)) return -1;
    const Edge edge{std::min(a, b), std::max(a, b)};
    const auto fresh = static_cast<std::int32_t>(edges_.size());
    std::int32_t position = fresh;
    if (lookup_ == Lookup::Indexed) {
        position = edge_index_.find_or_insert(edge_key(edge.lo, edge.hi), fresh);
    } else {
        for (std::size_t k = 0; k < edges_.size(); ++k) {
            if (edges_[k].lo == edge.lo && edges_[k].hi == edge.hi) {
                position = static_cast<std::int32_t>(k);
                break;
            }
        }
    }
    if (position == fresh) edges_.push_back(edge);
    return static_cast<int>(point_count) + position;
}

int Run::FindTexConnect(int f) const {
    // Mappings of no face are not indexed (the division never asks for them); the rare
    // question about one is answered by the scan.
    if (lookup_ == Lookup::Indexed && in_range(f, first_texture_face_.size())) {
        return first_texture_face_[static_cast<std::size_t>(f)];
    }
    return first_linear(in_.texture_faces, f, [](const TextureFaceRecord& r) { return r.face; });
}

int Run::FindNormal(int p) const {
    if (lookup_ == Lookup::Indexed) return first_indexed(first_normal_, p);
    return first_linear(in_.normals, p, [](const NormalRecord& r) { return r.point; });
}

int Run::FindConnect(int p) const {
    if (lookup_ == Lookup::Indexed) return first_indexed(first_binding_, p);
    return first_linear(in_.bindings, p, [](const BindingRecord& r) { return r.point; });
}

void Run::AddTexConnect(int new_face, int source, int c0, int c1, int c2) {
    if (!in_range(source, in_.texture_faces.size())) return;
    const TextureFaceRecord& from = in_.texture_faces[static_cast<std::size_t>(source)];
    TextureFaceRecord record = from;
    record.face = new_face;
    const int codes[3] = {c0, c1, c2};
    for (int corner = 0; corner < 3; ++corner) {
        const auto from_corners = [&](int i, int j) {
            for (int axis = 0; axis < 2; ++axis) record.uv[corner][axis] = mid_texel(from.uv[i][axis], from.uv[j][axis]);
        };
        switch (codes[corner]) {
        case kCorner0:
        case kCorner1:
        case kCorner2:
            record.uv[corner][0] = from.uv[codes[corner]][0];
            record.uv[corner][1] = from.uv[codes[corner]][1];
            break;
        case kMid01: from_corners(0, 1); break;
        case kMid12: from_corners(1, 2); break;
        case kMid20: from_corners(2, 0); break;
        default: break;  // unknown code: the copied corner stays
        }
    }
    texture_faces.push_back(record);
}

void Run::divide_face(int i) {
    const FaceRecord& f = in_.faces[static_cast<std::size_t>(i)];
    const Division& division = kDivisions[selection_mask(f)];
    // refs 0-2: the corners; 3-5: m01, m12, m20, made in the order the division lists them.
    int ref[6] = {f.point[0], f.point[1], f.point[2], -1, -1, -1};
    for (int n = 0; n < division.new_points; ++n) {
        const int edge = division.edges[n];
        ref[3 + edge] = AddNewPoint(ref[edge], ref[(edge + 1) % 3]);
    }
    const int t = FindTexConnect(i);
    for (int n = 0; n < division.pieces; ++n) {
        const int* piece = division.piece[n];
        FaceRecord out = f;
        for (int k = 0; k < 3; ++k) out.point[k] = ref[piece[k]];
        faces.push_back(out);
        if (t != -1) {
            AddTexConnect(static_cast<int>(faces.size() - 1), t, kRefCode[piece[0]], kRefCode[piece[1]],
                          kRefCode[piece[2]]);
        }
    }
}

int Run::selection_mask(const FaceRecord& f) const {
    int mask = 0;
    for (int k = 0; k < 3; ++k) {
        if (in_.points[static_cast<std::size_t>(f.point[k])].selected != 0) mask |= 1 << k;
    }
    return mask;
}

void Run::divide_faces() {
    // Size everything exactly first: the pieces follow from the selection flags alone.
    std::size_t pieces = 0, textured_pieces = 0, edge_uses = 0;
    for (std::size_t i = 0; i < in_.faces.size(); ++i) {
        const Division& division = kDivisions[selection_mask(in_.faces[i])];
        pieces += static_cast<std::size_t>(division.pieces);
        edge_uses += static_cast<std::size_t>(division.new_points);
        if (lookup_ == Lookup::Indexed && FindTexConnect(static_cast<int>(i)) != -1) {
            textured_pieces += static_cast<std::size_t>(division.pieces);
        }
    }
    // Face and point indices travel as 32-bit ints.
    constexpr auto kMaxIndex = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (pieces > kMaxIndex || in_.points.size() + edge_uses > kMaxIndex) {
        throw std::length_error("model too large to divide");
    }
    faces.clear();
    texture_faces.clear();
    edges_.clear();
    faces.reserve(pieces);
    // At least one record of room, so that an empty mapping table still goes to the host
    // with the address of an array, like every other table.
    texture_faces.reserve(std::max<std::size_t>(textured_pieces, 1));
    edges_.reserve(edge_uses);
    if (lookup_ == Lookup::Indexed) edge_index_.reserve(edge_uses);
    for (std::size_t i = 0; i < in_.faces.size(); ++i) divide_face(static_cast<int>(i));
}

void Run::make_new_points(PlaceFn place, const void* context) {
    const std::size_t point_count = in_.points.size();
    points.assign(in_.points.begin(), in_.points.end());
    normals.assign(in_.normals.begin(), in_.normals.end());
    bindings.assign(in_.bindings.begin(), in_.bindings.end());
    points.reserve(point_count + edges_.size());
    normals.reserve(in_.normals.size() + edges_.size());
    bindings.reserve(in_.bindings.size() + edges_.size());
    for (std::size_t k = 0; k < edges_.size(); ++k) {
        const Edge edge = edges_[k];
        const auto q = static_cast<std::int32_t>(point_count + k);
        const PointRecord& a = in_.points[static_cast<std::size_t>(edge.lo)];
        const PointRecord& e = in_.points[static_cast<std::size_t>(edge.hi)];
        const int na_at = FindNormal(edge.lo);
        const int ne_at = FindNormal(edge.hi);
        const NormalRecord* na = na_at == -1 ? nullptr : &in_.normals[static_cast<std::size_t>(na_at)];
        const NormalRecord* ne = ne_at == -1 ? nullptr : &in_.normals[static_cast<std::size_t>(ne_at)];

        const Vec3 at = place(a, e, na, ne, context);
        PointRecord point{};
        point.x = at.x;
        point.y = at.y;
        point.z = at.z;
        point.object = a.object != 0 ? a.object : e.object;
        point.selected = 1;
        points.push_back(point);

        if (na != nullptr || ne != nullptr) {
            NormalRecord normal{};
            if (na != nullptr && ne != nullptr) {
                normal.x = mid(na->x, ne->x);
                normal.y = mid(na->y, ne->y);
                normal.z = mid(na->z, ne->z);
            } else {
                const NormalRecord& only = na != nullptr ? *na : *ne;
                normal.x = only.x;
                normal.y = only.y;
                normal.z = only.z;
            }
            normal.point = q;
            normals.push_back(normal);
        }

        int j = FindConnect(edge.lo);
        if (j == -1) j = FindConnect(edge.hi);
        if (j != -1) bindings.push_back(BindingRecord{0, in_.bindings[static_cast<std::size_t>(j)].connection, q});
    }
}

}  // namespace vexo::split
