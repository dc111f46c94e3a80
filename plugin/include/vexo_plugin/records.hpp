// The records that travel between the host and the plug-ins, byte for byte.
//
// Every table crosses the boundary as a plain array of one of these records: the host
// delivers it for a get request, a plug-in hands it over with a set request. Bytes a
// layout does not name are explicit reserved members, zero in records a plug-in creates
// and copied unchanged in records it copies. Value-initialise (`Record r{};`) to zero them.
//
// Layouts are exact on 32-bit targets; on 64-bit builds only the two pointers of
// AnimationRecord widen.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexo {

struct PointRecord {
    float x;
    float y;  // vertical, up
    float z;
    std::int32_t object;  // 1-based object record number, 0 = none
    std::int32_t reserved;
    std::int32_t selected;  // non-zero = selected
};

struct FaceRecord {
    std::int32_t point[3];
    std::int32_t flags;
    std::int32_t colour;  // one byte per channel in bits 0-23
};

// Face flag bits the plug-ins compose; the host interprets them.
inline constexpr std::int32_t kFaceTextured = 0x2000;
inline constexpr std::int32_t kFaceColourOnly = 0x4000;

struct NormalRecord {
    float x;
    float y;
    float z;
    std::int32_t reserved0;
    std::int32_t reserved1;
    std::int32_t point;
};

struct DimensionRecord {
    std::int32_t point[2];
};

// Only the vector and the parent index are read by plug-ins; the rest belongs to the host.
struct ConnectionRecord {
    std::uint8_t host0[32];
    float x;  // record 0: absolute end position; others: offset from the parent's end
    float y;
    float z;
    std::uint8_t host1[12];
    std::uint16_t parent;  // not read for record 0
    std::uint8_t host2[18];
};

struct BindingRecord {
    std::int32_t reserved;
    std::int32_t connection;
    std::int32_t point;
};

struct TextureFaceRecord {
    std::int32_t reserved;
    std::int32_t texture;
    std::int32_t face;
    std::int32_t uv[3][2];  // corner k matches point index k of the face
};

struct TextureNameRecord {
    std::int32_t reserved[2];
    char name[516];  // NUL-terminated, rest zero
};

struct ObjectRecord {
    char name[104];  // NUL-terminated, rest zero
};

struct AnimationRecord {
    char name[36];  // at most 15 characters, rest zero
    std::uint16_t frame_count;
    std::uint16_t fixed;  // always 100
    std::int32_t vertex_count;
    std::int32_t reserved;
    // frame_count x vertex_count positions (x, y, z floats) plus room for one more;
    // owned by the host once the set request returns (shared heap).
    float* vertices;
    void* extra;  // separate 12-byte block, allocated and left unset (shared heap)
};

static_assert(sizeof(PointRecord) == 24);
static_assert(offsetof(PointRecord, x) == 0 && offsetof(PointRecord, y) == 4 && offsetof(PointRecord, z) == 8);
static_assert(offsetof(PointRecord, object) == 12 && offsetof(PointRecord, reserved) == 16);
static_assert(offsetof(PointRecord, selected) == 20);

static_assert(sizeof(FaceRecord) == 20);
static_assert(offsetof(FaceRecord, point) == 0 && offsetof(FaceRecord, flags) == 12);
static_assert(offsetof(FaceRecord, colour) == 16);

static_assert(sizeof(NormalRecord) == 24);
static_assert(offsetof(NormalRecord, x) == 0 && offsetof(NormalRecord, y) == 4 && offsetof(NormalRecord, z) == 8);
static_assert(offsetof(NormalRecord, reserved0) == 12 && offsetof(NormalRecord, reserved1) == 16);
static_assert(offsetof(NormalRecord, point) == 20);

static_assert(sizeof(DimensionRecord) == 8);
static_assert(offsetof(DimensionRecord, point) == 0);

static_assert(sizeof(ConnectionRecord) == 76);
static_assert(offsetof(ConnectionRecord, x) == 32 && offsetof(ConnectionRecord, y) == 36);
static_assert(offsetof(ConnectionRecord, z) == 40 && offsetof(ConnectionRecord, parent) == 56);

static_assert(sizeof(BindingRecord) == 12);
static_assert(offsetof(BindingRecord, reserved) == 0 && offsetof(BindingRecord, connection) == 4);
static_assert(offsetof(BindingRecord, point) == 8);

static_assert(sizeof(TextureFaceRecord) == 36);
static_assert(offsetof(TextureFaceRecord, reserved) == 0 && offsetof(TextureFaceRecord, texture) == 4);
static_assert(offsetof(TextureFaceRecord, face) == 8 && offsetof(TextureFaceRecord, uv) == 12);

static_assert(sizeof(TextureNameRecord) == 524);
static_assert(offsetof(TextureNameRecord, reserved) == 0 && offsetof(TextureNameRecord, name) == 8);

static_assert(sizeof(ObjectRecord) == 104);

static_assert(offsetof(AnimationRecord, name) == 0 && offsetof(AnimationRecord, frame_count) == 36);
static_assert(offsetof(AnimationRecord, fixed) == 38 && offsetof(AnimationRecord, vertex_count) == 40);
static_assert(offsetof(AnimationRecord, reserved) == 44 && offsetof(AnimationRecord, vertices) == 48);
static_assert(sizeof(void*) == 4 ? (offsetof(AnimationRecord, extra) == 52 && sizeof(AnimationRecord) == 56)
                                 : (offsetof(AnimationRecord, extra) == 56 && sizeof(AnimationRecord) == 64));

}  // namespace vexo
