// One row per record type: the table's name, the get and set requests that carry it, the
// RecordArray kind code that builds it, and its fields in layout order. Everything else
// that maps a record to a code, a size or a text (the host link, the hosts, the record
// array, the printers) is derived from these rows, so adding a record means adding a row.
//
//     RecordInfo<FaceRecord>::set             // HM_SETFACES
//     SetCodeOfKind(kKindFaces)               // HM_SETFACES
//     VisitRecordOfCode(1227, [](auto tag) {  // tag: std::type_identity<FaceRecord>
//         using Record = typename decltype(tag)::type; ... });
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vexo_plugin/messages.hpp"
#include "vexo_plugin/records.hpp"

namespace vexo {

namespace plugin {
// Kind codes of the record array (0 = no array builds such records). Kinds 4, 8, 32, 64
// and 128 have a record size but no record type.
enum RecordKind : int {
    kKindNone = 0,
    kKindPoints = 1,
    kKindFaces = 2,
    kKind4 = 4,
    kKind8 = 8,
    kKindObjects = 16,
    kKind32 = 32,
    kKind64 = 64,
    kKind128 = 128,
    kKindBindings = 256,
    kKindTextureNames = 512,
    kKindTextureFaces = 1024,
    kKindAnimations = 2048,
};
}  // namespace plugin

// How a field prints. Pointers are not fields: their values mean nothing outside the run.
enum class FieldType : std::uint8_t {
    kFloat,   // 32-bit float
    kInt,     // 32-bit signed
    kHex,     // 32-bit, printed 0x...
    kU16,     // 16-bit unsigned
    kCorner,  // two 32-bit ints, printed (u,v)
    kText,    // NUL-terminated bytes filling `size`
};

struct RecordField {
    const char* label;  // printed before the value; empty for none
    std::size_t offset;
    FieldType type;
    std::size_t size;    // bytes (kText: the whole field)
    bool reserved;       // bytes no reader interprets: printed only in full listings
};

template <class Record>
struct RecordInfo;

#define VEXO_FIELD(R, member, label, type) \
    RecordField { label, offsetof(R, member), FieldType::type, sizeof(R::member), false }
#define VEXO_AT(R, member, extra, label, type) \
    RecordField { label, offsetof(R, member) + (extra), FieldType::type, 4, false }
#define VEXO_RESERVED(R, member, label) \
    RecordField { label, offsetof(R, member), FieldType::kInt, 4, true }
#define VEXO_RESERVED_AT(R, member, extra, label) \
    RecordField { label, offsetof(R, member) + (extra), FieldType::kInt, 4, true }

template <>
struct RecordInfo<PointRecord> {
    static constexpr const char* name = "points";
    static constexpr unsigned get = HM_GETPOINTS, set = HM_SETPOINTS;
    static constexpr int kind = plugin::kKindPoints;
    static constexpr RecordField fields[] = {
        VEXO_FIELD(PointRecord, x, "", kFloat),        VEXO_FIELD(PointRecord, y, "", kFloat),
        VEXO_FIELD(PointRecord, z, "", kFloat),        VEXO_FIELD(PointRecord, object, "object", kInt),
        VEXO_RESERVED(PointRecord, reserved, "reserved"), VEXO_FIELD(PointRecord, selected, "selected", kInt)};
};

template <>
struct RecordInfo<FaceRecord> {
    static constexpr const char* name = "faces";
    static constexpr unsigned get = HM_GETFACES, set = HM_SETFACES;
    static constexpr int kind = plugin::kKindFaces;
    static constexpr RecordField fields[] = {
        VEXO_AT(FaceRecord, point, 0, "", kInt), VEXO_AT(FaceRecord, point, 4, "", kInt),
        VEXO_AT(FaceRecord, point, 8, "", kInt), VEXO_FIELD(FaceRecord, flags, "flags", kHex),
        VEXO_FIELD(FaceRecord, colour, "colour", kHex)};
};

template <>
struct RecordInfo<NormalRecord> {
    static constexpr const char* name = "normals";
    static constexpr unsigned get = HM_GETNORMALS, set = HM_SETNORMALS;
    static constexpr int kind = plugin::kKindNone;
    static constexpr RecordField fields[] = {
        VEXO_FIELD(NormalRecord, x, "", kFloat),
        VEXO_FIELD(NormalRecord, y, "", kFloat),
        VEXO_FIELD(NormalRecord, z, "", kFloat),
        VEXO_RESERVED(NormalRecord, reserved0, "reserved"),
        VEXO_RESERVED(NormalRecord, reserved1, "reserved"),
        VEXO_FIELD(NormalRecord, point, "point", kInt)};
};

template <>
struct RecordInfo<DimensionRecord> {
    static constexpr const char* name = "dimensions";
    static constexpr unsigned get = HM_GETDIMENSIONS, set = HM_SETDIMENSIONS;
    static constexpr int kind = plugin::kKindNone;
    static constexpr RecordField fields[] = {VEXO_AT(DimensionRecord, point, 0, "", kInt),
                                             VEXO_AT(DimensionRecord, point, 4, "", kInt)};
};

// The host's own bytes of a connection are not listed: nothing reads them.
template <>
struct RecordInfo<ConnectionRecord> {
    static constexpr const char* name = "connections";
    static constexpr unsigned get = HM_GETCONNECTIONS, set = 0;
    static constexpr int kind = plugin::kKindNone;
    static constexpr RecordField fields[] = {
        VEXO_FIELD(ConnectionRecord, x, "", kFloat), VEXO_FIELD(ConnectionRecord, y, "", kFloat),
        VEXO_FIELD(ConnectionRecord, z, "", kFloat), VEXO_FIELD(ConnectionRecord, parent, "parent", kU16)};
};

template <>
struct RecordInfo<BindingRecord> {
    static constexpr const char* name = "bindings";
    static constexpr unsigned get = HM_GETBINDINGS, set = HM_SETBINDINGS;
    static constexpr int kind = plugin::kKindBindings;
    static constexpr RecordField fields[] = {VEXO_RESERVED(BindingRecord, reserved, "reserved"),
                                             VEXO_FIELD(BindingRecord, connection, "connection", kInt),
                                             VEXO_FIELD(BindingRecord, point, "point", kInt)};
};

template <>
struct RecordInfo<TextureFaceRecord> {
    static constexpr const char* name = "texture faces";
    static constexpr unsigned get = HM_GETTEXTUREFACES, set = HM_SETTEXTUREFACES;
    static constexpr int kind = plugin::kKindTextureFaces;
    static constexpr RecordField fields[] = {
        VEXO_RESERVED(TextureFaceRecord, reserved, "reserved"),
        VEXO_FIELD(TextureFaceRecord, texture, "texture", kInt),
        VEXO_FIELD(TextureFaceRecord, face, "face", kInt),
        RecordField{"", offsetof(TextureFaceRecord, uv), FieldType::kCorner, 8, false},
        RecordField{"", offsetof(TextureFaceRecord, uv) + 8, FieldType::kCorner, 8, false},
        RecordField{"", offsetof(TextureFaceRecord, uv) + 16, FieldType::kCorner, 8, false}};
};

template <>
struct RecordInfo<TextureNameRecord> {
    static constexpr const char* name = "texture names";
    static constexpr unsigned get = 0, set = HM_SETTEXTURENAMES;
    static constexpr int kind = plugin::kKindTextureNames;
    static constexpr RecordField fields[] = {VEXO_RESERVED_AT(TextureNameRecord, reserved, 0, "reserved"),
                                             VEXO_RESERVED_AT(TextureNameRecord, reserved, 4, "reserved"),
                                             VEXO_FIELD(TextureNameRecord, name, "", kText)};
};

template <>
struct RecordInfo<ObjectRecord> {
    static constexpr const char* name = "objects";
    static constexpr unsigned get = 0, set = HM_SETOBJECTS;
    static constexpr int kind = plugin::kKindObjects;
    static constexpr RecordField fields[] = {VEXO_FIELD(ObjectRecord, name, "", kText)};
};

template <>
struct RecordInfo<AnimationRecord> {
    static constexpr const char* name = "animations";
    static constexpr unsigned get = 0, set = HM_SETANIMATIONS;
    static constexpr int kind = plugin::kKindAnimations;
    static constexpr RecordField fields[] = {
        VEXO_FIELD(AnimationRecord, name, "", kText),
        VEXO_FIELD(AnimationRecord, frame_count, "frames", kU16),
        RecordField{"fixed", offsetof(AnimationRecord, fixed), FieldType::kU16, 2, true},
        VEXO_FIELD(AnimationRecord, vertex_count, "vertices", kInt),
        VEXO_RESERVED(AnimationRecord, reserved, "reserved")};
};

#undef VEXO_FIELD
#undef VEXO_AT
#undef VEXO_RESERVED
#undef VEXO_RESERVED_AT

// Calls fn(std::type_identity<Record>{}) for every record type, in table order.
template <class Fn>
constexpr void ForEachRecord(Fn&& fn) {
    fn(std::type_identity<PointRecord>{});
    fn(std::type_identity<FaceRecord>{});
    fn(std::type_identity<NormalRecord>{});
    fn(std::type_identity<DimensionRecord>{});
    fn(std::type_identity<ConnectionRecord>{});
    fn(std::type_identity<BindingRecord>{});
    fn(std::type_identity<TextureFaceRecord>{});
    fn(std::type_identity<TextureNameRecord>{});
    fn(std::type_identity<ObjectRecord>{});
    fn(std::type_identity<AnimationRecord>{});
}

// Calls fn(std::type_identity<Record>{}) for the record a get or set request carries;
// false for a code that carries none (1224, unknown codes).
template <class Fn>
constexpr bool VisitRecordOfCode(unsigned code, Fn&& fn) {
    bool found = false;
    ForEachRecord([&](auto tag) {
        using Info = RecordInfo<typename decltype(tag)::type>;
        if (!found && code != 0 && (code == Info::get || code == Info::set)) {
            found = true;
            fn(tag);
        }
    });
    return found;
}

// A get request (odd code) of some record type.
constexpr bool IsGetRequest(unsigned code) {
    bool get = false;
    ForEachRecord([&](auto tag) { get = get || (code != 0 && code == RecordInfo<typename decltype(tag)::type>::get); });
    return get;
}

// The name of the table a request carries ("points"), null for none.
constexpr const char* TableNameOfCode(unsigned code) {
    const char* name = nullptr;
    VisitRecordOfCode(code, [&](auto tag) { name = RecordInfo<typename decltype(tag)::type>::name; });
    return name;
}

namespace plugin {

// The set request that hands over an array of `kind`; 0 when no request carries it.
constexpr unsigned SetCodeOfKind(int kind) {
    unsigned code = 0;
    ForEachRecord([&](auto tag) {
        using Info = RecordInfo<typename decltype(tag)::type>;
        if (kind != kKindNone && Info::kind == kind) code = Info::set;
    });
    return code;
}

// Record size of a kind code in bytes; 0 for a code outside the table.
constexpr std::size_t RecordSizeOfKind(int kind) {
    switch (kind) {
        case kKind4: return 24;
        case kKind8: case kKind32: return 8;
        case kKind64: return 60;
        case kKind128: return 76;
        default: break;
    }
    std::size_t size = 0;
    ForEachRecord([&](auto tag) {
        using Record = typename decltype(tag)::type;
        if (kind != kKindNone && RecordInfo<Record>::kind == kind) size = sizeof(Record);
    });
    return size;
}

}  // namespace plugin

namespace catalogue_checks {

using namespace plugin;

template <class Record>
constexpr bool FieldsInside() {
    std::size_t end = 0;
    for (const RecordField& f : RecordInfo<Record>::fields) {
        if (f.offset < end || f.offset + f.size > sizeof(Record)) return false;
        end = f.offset + f.size;
    }
    return true;
}

constexpr bool RowsSound() {
    bool sound = true;
    ForEachRecord([&](auto tag) {
        using Record = typename decltype(tag)::type;
        using Info = RecordInfo<Record>;
        // A get request is odd; its set request, where there is one, the next code.
        sound = sound && (Info::get == 0 || Info::get % 2 == 1);
        sound = sound && (Info::set == 0 || Info::set % 2 == 0);
        sound = sound && (Info::get == 0 || Info::set == 0 || Info::set == Info::get + 1);
        sound = sound && (Info::get != 0 || Info::set != 0) && FieldsInside<Record>();
        // No two records share a request or a kind.
        ForEachRecord([&](auto other) {
            using Other = RecordInfo<typename decltype(other)::type>;
            if (std::is_same_v<Info, Other>) return;
            sound = sound && (Info::get == 0 || (Info::get != Other::get && Info::get != Other::set));
            sound = sound && (Info::set == 0 || (Info::set != Other::get && Info::set != Other::set));
            sound = sound && (Info::kind == kKindNone || Info::kind != Other::kind);
        });
    });
    return sound;
}

static_assert(RowsSound(), "every record has its own odd get / even set codes, its own kind and fields inside it");
static_assert(RecordSizeOfKind(kKindPoints) == 24 && RecordSizeOfKind(kKindFaces) == 20);
static_assert(RecordSizeOfKind(kKindObjects) == 104 && RecordSizeOfKind(kKindBindings) == 12);
static_assert(RecordSizeOfKind(kKindTextureNames) == 524 && RecordSizeOfKind(kKindTextureFaces) == 36);
static_assert(SetCodeOfKind(kKindAnimations) == HM_SETANIMATIONS && SetCodeOfKind(kKind4) == 0);

}  // namespace catalogue_checks

}  // namespace vexo
