// Model tables to JSON and back. Each record type is described once, as a list of named
// fields at their byte offsets; the writer and the reader both walk that list, so a field
// cannot be written without being read. Reserved bytes are written only where they are not
// zero, so a model file stays readable and still keeps every byte.
#include "model_json.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "float_text.hpp"
#include "vexo_common/cp1251.hpp"
#include "utf8.hpp"
#include "vexo_plugin/shared_heap.hpp"
#include "vexo_common/byte_reader.hpp"

namespace vexo::convert {

namespace {

using nlohmann::json;

// The reader compares this string exactly with the "format" key before it looks at any table, so
// changing it makes every file already written unreadable.
constexpr const char* kFormatName = "vexo model";
// Only this one version is accepted, older and newer numbers alike are refused. A change to the
// field lists that makes existing files read differently or fail calls for a new number and for
// reading code that tells the two apart.
constexpr int kFormatVersion = 1;
// Deep enough for the format (model, table, record, field, pair of coordinates).
constexpr int kMaxDepth = 5;

// How a field's bytes are laid out in the record and shown in JSON. FieldBytes, WriteFields and
// ReadField each switch on it, so a new kind needs a case in all three. A kind missing from
// FieldBytes counts as 0 bytes, which IsZero takes for zero, and a reserved field of that kind
// would silently never be written.
enum class Kind {
    kFloat,   // IEEE single
    kInt,     // signed 32-bit
    kUint16,  // unsigned 16-bit
    kInts,    // `count` signed 32-bit values, as an array
    kPairs,   // `count` pairs of signed 32-bit values, as an array of arrays
    kName,    // `count` bytes of NUL-terminated Windows-1251 text
    kBytes,   // `count` bytes the host keeps, as hexadecimal
};

// One entry of a record's description. Nothing checks `kind` and `count` against the member at
// `offset`: they alone decide how many bytes are copied, so a wrong kind reads or overwrites the
// neighbouring members.
struct Field {
    const char* name;
    std::size_t offset;
    Kind kind;
    std::size_t count = 1;
    bool reserved = false;  // written only when not zero; zero when absent
};

// The names here are the JSON keys themselves, so renaming one changes the file format. The order
// of the entries sets the order of the output only; reading looks fields up by key and takes them
// in any order.
constexpr Field kPointFields[] = {
    {"x", offsetof(PointRecord, x), Kind::kFloat},
    {"y", offsetof(PointRecord, y), Kind::kFloat},
    {"z", offsetof(PointRecord, z), Kind::kFloat},
    {"object", offsetof(PointRecord, object), Kind::kInt},
    {"selected", offsetof(PointRecord, selected), Kind::kInt},
    {"reserved", offsetof(PointRecord, reserved), Kind::kInt, 1, true},
};
constexpr Field kFaceFields[] = {
    {"points", offsetof(FaceRecord, point), Kind::kInts, 3},
    {"flags", offsetof(FaceRecord, flags), Kind::kInt},
    {"colour", offsetof(FaceRecord, colour), Kind::kInt},
};
constexpr Field kNormalFields[] = {
    {"x", offsetof(NormalRecord, x), Kind::kFloat},
    {"y", offsetof(NormalRecord, y), Kind::kFloat},
    {"z", offsetof(NormalRecord, z), Kind::kFloat},
    {"point", offsetof(NormalRecord, point), Kind::kInt},
    {"reserved0", offsetof(NormalRecord, reserved0), Kind::kInt, 1, true},
    {"reserved1", offsetof(NormalRecord, reserved1), Kind::kInt, 1, true},
};
constexpr Field kDimensionFields[] = {
    {"points", offsetof(DimensionRecord, point), Kind::kInts, 2},
};
// The byte fields take their count from the member with sizeof, so they follow a change in its
// size. Files that hold such a field in the old size are then refused, because ReadField wants
// exactly `count` bytes.
constexpr Field kConnectionFields[] = {
    {"x", offsetof(ConnectionRecord, x), Kind::kFloat},
    {"y", offsetof(ConnectionRecord, y), Kind::kFloat},
    {"z", offsetof(ConnectionRecord, z), Kind::kFloat},
    {"parent", offsetof(ConnectionRecord, parent), Kind::kUint16},
    {"host0", offsetof(ConnectionRecord, host0), Kind::kBytes, sizeof ConnectionRecord{}.host0, true},
    {"host1", offsetof(ConnectionRecord, host1), Kind::kBytes, sizeof ConnectionRecord{}.host1, true},
    {"host2", offsetof(ConnectionRecord, host2), Kind::kBytes, sizeof ConnectionRecord{}.host2, true},
};
constexpr Field kBindingFields[] = {
    {"connection", offsetof(BindingRecord, connection), Kind::kInt},
    {"point", offsetof(BindingRecord, point), Kind::kInt},
    {"reserved", offsetof(BindingRecord, reserved), Kind::kInt, 1, true},
};
constexpr Field kTextureFaceFields[] = {
    {"texture", offsetof(TextureFaceRecord, texture), Kind::kInt},
    {"face", offsetof(TextureFaceRecord, face), Kind::kInt},
    {"uv", offsetof(TextureFaceRecord, uv), Kind::kPairs, 3},
    {"reserved", offsetof(TextureFaceRecord, reserved), Kind::kInt, 1, true},
};
// The count is the whole array including the terminator, so the longest name that can be given as
// text is one byte shorter.
constexpr Field kTextureNameFields[] = {
    {"name", offsetof(TextureNameRecord, name), Kind::kName, sizeof TextureNameRecord{}.name},
    {"reserved", offsetof(TextureNameRecord, reserved), Kind::kInts, 2, true},
};
constexpr Field kObjectFields[] = {
    {"name", offsetof(ObjectRecord, name), Kind::kName, sizeof ObjectRecord{}.name},
};
// The blocks of an animation record are written as its "frames"; the pointers are not fields.
constexpr Field kAnimationFields[] = {
    {"name", offsetof(AnimationRecord, name), Kind::kName, sizeof AnimationRecord{}.name},
    {"frame_count", offsetof(AnimationRecord, frame_count), Kind::kUint16},
    {"vertex_count", offsetof(AnimationRecord, vertex_count), Kind::kInt},
    {"fixed", offsetof(AnimationRecord, fixed), Kind::kUint16},
    {"reserved", offsetof(AnimationRecord, reserved), Kind::kInt, 1, true},
};

// Calls `f(name, table, fields)` for every table but the animations, in file order.
template <class Tables, class F>
void ForEachTable(Tables& t, F&& f) {
    // `Tables` is deduced, so one list serves the writer with a const model and the reader with
    // tables to fill. `f` is called with a different record type each time and therefore has to be
    // generic. ReadModelJson also checks the top-level keys against these names, so a table added
    // here is written, read and recognised at once.
    f("points", t.points, std::span<const Field>(kPointFields));
    f("faces", t.faces, std::span<const Field>(kFaceFields));
    f("normals", t.normals, std::span<const Field>(kNormalFields));
    f("dimensions", t.dimensions, std::span<const Field>(kDimensionFields));
    f("connections", t.connections, std::span<const Field>(kConnectionFields));
    f("bindings", t.bindings, std::span<const Field>(kBindingFields));
    f("texture_faces", t.texture_faces, std::span<const Field>(kTextureFaceFields));
    f("texture_names", t.texture_names, std::span<const Field>(kTextureNameFields));
    f("objects", t.objects, std::span<const Field>(kObjectFields));
}

// The size of the field inside the record, used to test whether all of a reserved field is zero.
// `count` matters only for the array, name and byte kinds: three pairs, as in "uv", make 8 * 3 =
// 24 bytes.
std::size_t FieldBytes(const Field& f) {
    switch (f.kind) {
        case Kind::kFloat:
        case Kind::kInt: return 4;
        case Kind::kUint16: return 2;
        case Kind::kInts: return 4 * f.count;
        case Kind::kPairs: return 8 * f.count;
        case Kind::kName:
        case Kind::kBytes: return f.count;
    }
    return 0;
}

// Copying with memcpy avoids reading through a cast pointer, which would break the aliasing rules
// and could be misaligned.
template <class T>
T Load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The argument's type decides how many bytes are written, so callers must pass exactly the type of
// the member.
template <class T>
void Store(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Output is in lower case; HexDigit reads both cases.
constexpr char kHexDigits[] = "0123456789abcdef";

// Two digits for each byte in memory order, high half first: the bytes 0x0a 0xff give "0aff".
std::string Hex(const unsigned char* p, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += kHexDigits[p[i] >> 4];
        s += kHexDigits[p[i] & 15];
    }
    return s;
}

// ---- Writing ----

// The shortest text that reads back as the same float; a value that is not a finite number
// as its bits, which JSON numbers cannot hold.
void WriteFloat(std::string& out, float v) {
    // Infinity becomes "0x7f800000", and a NaN keeps its sign and payload bits. The quotes make it
    // a JSON string, which is how ReadFloat tells bits from an ordinary number.
    if (!std::isfinite(v)) {
        char bits[16];
        // to_chars writes no terminator, so the string is built from the pair of pointers. 32 bits
        // need at most 8 digits, which the buffer holds with room to spare.
        const auto [end, ec] = std::to_chars(bits, bits + sizeof bits, std::bit_cast<std::uint32_t>(v), 16);
        out += "\"0x" + std::string(bits, end) + '"';
    } else if (v == 0 && std::signbit(v)) {
        out += "-0.0";  // "-0" would read back as the integer 0
    } else {
        AppendFloat(out, v);
    }
}

// A name field is written as text when it is Windows-1251 text followed only by zeros, and
// otherwise as its bytes ("name_bytes"), so that any field reads back as it was.
void WriteName(std::string& out, const Field& f, const unsigned char* p) {
    // The search stops at the end of the field, so a name that fills it without a terminator gives
    // null here and is written as bytes.
    const auto* nul = static_cast<const unsigned char*>(std::memchr(p, 0, f.count));
    const bool plain = nul != nullptr && std::all_of(nul, p + f.count, [](unsigned char c) { return c == 0; }) &&
                       std::find(p, nul, 0x98) == nul;  // the one byte without a character
    if (plain) {
        out += '"' + std::string(f.name) + "\":";
        // Dumping through the JSON library adds the quotes and escapes quotes, backslashes and
        // control characters in the name.
        out += json(Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(p), nul - p))).dump();
        return;
    }
    // Zeros at the end are dropped because the reader starts from a zeroed record and puts them
    // back. A field holding "AB", NUL, "C" and then zeros is written as "41420043"; the NUL in the
    // middle is kept.
    std::size_t used = f.count;
    while (used > 0 && p[used - 1] == 0) --used;
    out += '"' + std::string(f.name) + "_bytes\":\"" + Hex(p, used) + '"';
}

bool IsZero(const unsigned char* p, std::size_t n) {
    return std::all_of(p, p + n, [](unsigned char c) { return c == 0; });
}

// The fields of a record after its opening brace; the caller closes it.
void WriteFields(std::string& out, const unsigned char* record, std::span<const Field> fields) {
    // The brace is left open so that WriteModelJson can add "frames" to an animation record before
    // closing it; WriteRecord closes it at once for the other tables.
    out += '{';
    bool first = true;
    for (const Field& f : fields) {
        const unsigned char* p = record + f.offset;
        // Skipping comes before the comma is written, so a left-out field leaves no stray comma
        // behind. ReadRecord accepts the absence of exactly these fields.
        if (f.reserved && IsZero(p, FieldBytes(f))) continue;
        if (!first) out += ',';
        first = false;
        // Names go first because WriteName chooses its own key, "name" or "name_bytes", while the
        // other kinds share the key written below.
        if (f.kind == Kind::kName) {
            WriteName(out, f, p);
            continue;
        }
        out += '"' + std::string(f.name) + "\":";
        switch (f.kind) {
            case Kind::kFloat: WriteFloat(out, Load<float>(p)); break;
            case Kind::kInt: out += std::to_string(Load<std::int32_t>(p)); break;
            case Kind::kUint16: out += std::to_string(Load<std::uint16_t>(p)); break;
            case Kind::kInts:
                out += '[';
                for (std::size_t i = 0; i < f.count; ++i) {
                    out += (i ? "," : "") + std::to_string(Load<std::int32_t>(p + 4 * i));
                }
                out += ']';
                break;
            case Kind::kPairs:
                out += '[';
                for (std::size_t i = 0; i < f.count; ++i) {
                    // A pair takes 8 bytes, so the last of three pairs has its values at bytes 16
                    // and 20 of the field.
                    out += (i ? ",[" : "[") + std::to_string(Load<std::int32_t>(p + 8 * i)) + ',' +
                           std::to_string(Load<std::int32_t>(p + 8 * i + 4)) + ']';
                }
                out += ']';
                break;
            case Kind::kBytes: out += '"' + Hex(p, f.count) + '"'; break;
            case Kind::kName: break;
        }
    }
}

void WriteRecord(std::string& out, const unsigned char* record, std::span<const Field> fields) {
    WriteFields(out, record, fields);
    out += '}';
}

// Puts one record on each line. An empty table is still written, as "[]". The caller has to pass
// the field list that belongs to `Record`, since the record is handled as plain bytes from here on
// and the compiler cannot notice a mismatch.
template <class Record>
void WriteTable(std::ostream& os, const char* name, const std::vector<Record>& table, std::span<const Field> fields) {
    os << " \"" << name << "\": [";
    std::string line;
    for (std::size_t i = 0; i < table.size(); ++i) {
        line.clear();
        WriteRecord(line, reinterpret_cast<const unsigned char*>(&table[i]), fields);
        os << (i ? ",\n  " : "\n  ") << line;
    }
    os << (table.empty() ? "]" : "\n ]");
}

// ---- Reading ----

// A reading failure: where in the file (a JSON path such as "faces[3].points[1]") and what.
struct Bad {
    // ReadModelJson joins the two as "where: what" for the error text.
    std::string where, what;
};

// Leaves the whole reading at once from any depth. `Bad` does not derive from std::exception, so a
// handler for that type will not catch it; ReadModelJson has one of its own.
[[noreturn]] void Refuse(const std::string& where, const std::string& what) { throw Bad{where, what}; }

// Accepts integers only, so 3.0 is refused as well as 3.5. `lo` and `hi` are both allowed values,
// and `hi` must not be negative, because it is converted to unsigned for the first comparison.
std::int64_t WholeNumber(const json& v, const std::string& where, std::int64_t lo, std::int64_t hi) {
    std::int64_t n = 0;
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // Compared before the conversion to signed: 18446744073709551615 would otherwise turn into
        // -1 and pass as a valid 32-bit value.
        if (u > static_cast<std::uint64_t>(hi)) Refuse(where, "out of range " + std::to_string(lo) + " to " + std::to_string(hi));
        n = static_cast<std::int64_t>(u);
    } else if (v.is_number_integer()) {
        n = v.get<std::int64_t>();
    } else {
        Refuse(where, "needs a whole number");
    }
    if (n < lo || n > hi) Refuse(where, "out of range " + std::to_string(lo) + " to " + std::to_string(hi));
    return n;
}

std::int32_t Int32(const json& v, const std::string& where) {
    return static_cast<std::int32_t>(
        WholeNumber(v, where, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Gives -1 for any other character, which ReadHex tests for.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

float ReadFloat(const json& v, const std::string& where) {
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        std::uint32_t bits = 0;
        // At most 8 digits after the prefix, so the value always fits 32 bits; "0x" alone is too
        // short. Text without the prefix takes the ready-made error result below and ends in the
        // same refusal as bad digits.
        const bool hex = s.size() > 2 && s.size() <= 10 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
        const auto [end, ec] = hex ? std::from_chars(s.data() + 2, s.data() + s.size(), bits, 16)
                                   : std::from_chars_result{s.data(), std::errc::invalid_argument};
        // The parser stops quietly at the first character it cannot use, so "0x7fg" is caught only
        // by checking that it reached the end.
        if (ec != std::errc() || end != s.data() + s.size()) {
            Refuse(where, "needs a number, or a float's bits as \"0x\" and up to 8 hexadecimal digits");
        }
        return std::bit_cast<float>(bits);
    }
    if (!v.is_number()) Refuse(where, "needs a number");
    const double d = v.get<double>();
    // From halfway between the largest float and the next power of two on, a double rounds
    // to infinity.
    if (std::fabs(d) >= 0x1.ffffffp127) Refuse(where, "too large for a float");
    return static_cast<float>(d);
}

// `most` is an upper limit and not the required size: the "_bytes" form of a name may be shorter
// than its field, while ReadField checks the exact size of byte fields itself. An empty string
// gives no bytes.
std::vector<unsigned char> ReadHex(const json& v, const std::string& where, std::size_t most) {
    if (!v.is_string()) Refuse(where, "needs hexadecimal bytes as a string");
    const std::string& s = v.get_ref<const std::string&>();
    // The length has to be even before the loop starts, since each step reads two characters.
    if (s.size() % 2 != 0 || s.size() / 2 > most) {
        Refuse(where, "needs an even number of hexadecimal digits, at most " + std::to_string(2 * most));
    }
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < s.size(); i += 2) {
        const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) Refuse(where, "holds a character that is not a hexadecimal digit");
        bytes.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return bytes;
}

// UTF-8 text to Windows-1251 bytes; a character the code page lacks, a NUL or text that is
// not UTF-8 is refused.
std::string Utf8ToCp1251(const std::string& text, const std::string& where) {
    std::string out;
    // `len` is set by the decoding in the body and then used as the step, so the loop moves on by
    // whole characters. A length of 0 means failure and is refused at once; otherwise the loop
    // would never advance.
    for (std::size_t i = 0, len = 0; i < text.size(); i += len) {
        char32_t c = 0;
        if ((len = DecodeUtf8(text, i, c)) == 0) Refuse(where, "is not UTF-8 text");
        // A NUL is refused although it is a valid character, because it would end the name early
        // and hide whatever follows it.
        const int byte = c == 0 ? -1 : cp1251_detail::Encode(c);
        if (byte < 0) Refuse(where, "holds a character that Windows-1251 text cannot (use \"_bytes\" for raw bytes)");
        out += static_cast<char>(byte);
    }
    return out;
}

// Has to be called before elements are taken by index, because indexing a const JSON array past
// its end is not checked. The size must match exactly, neither shorter nor longer.
const json& Array(const json& v, const std::string& where, std::size_t size) {
    if (!v.is_array() || v.size() != size) Refuse(where, "needs an array of " + std::to_string(size));
    return v;
}

// Writes one value to `p`, the field's place in a record that is already zeroed. For names this
// matters, as only the characters are copied and the rest of the field is left as it is.
void ReadField(const json& v, const Field& f, const std::string& where, unsigned char* p) {
    switch (f.kind) {
        case Kind::kFloat: Store(p, ReadFloat(v, where)); break;
        case Kind::kInt: Store(p, Int32(v, where)); break;
        // The cast sets the width of the store: without it the 64-bit result would be written
        // whole, over the six bytes after the field.
        case Kind::kUint16: Store(p, static_cast<std::uint16_t>(WholeNumber(v, where, 0, 0xFFFF))); break;
        case Kind::kInts:
            Array(v, where, f.count);
            for (std::size_t i = 0; i < f.count; ++i) {
                Store(p + 4 * i, Int32(v[i], where + "[" + std::to_string(i) + "]"));
            }
            break;
        case Kind::kPairs:
            Array(v, where, f.count);
            for (std::size_t i = 0; i < f.count; ++i) {
                const std::string at = where + "[" + std::to_string(i) + "]";
                Array(v[i], at, 2);
                Store(p + 8 * i, Int32(v[i][0], at + "[0]"));
                Store(p + 8 * i + 4, Int32(v[i][1], at + "[1]"));
            }
            break;
        case Kind::kName: {
            if (!v.is_string()) Refuse(where, "needs a text");
            const std::string bytes = Utf8ToCp1251(v.get_ref<const std::string&>(), where);
            // Equality is refused too, so at least one zero byte always remains as the terminator.
            // A name that fills the field completely can only be given as "_bytes".
            if (bytes.size() >= f.count) Refuse(where, "is longer than " + std::to_string(f.count - 1) + " bytes");
            std::memcpy(p, bytes.data(), bytes.size());
            break;
        }
        case Kind::kBytes: {
            const std::vector<unsigned char> bytes = ReadHex(v, where, f.count);
            // Byte fields are written in full with their trailing zeros, so a shorter value here
            // means a damaged or wrongly edited file.
            if (bytes.size() != f.count) Refuse(where, "needs " + std::to_string(f.count) + " bytes");
            std::memcpy(p, bytes.data(), bytes.size());
            break;
        }
    }
}

// Fills the record at `record` (zeroed) from the object `v`; every key must be a field.
void ReadRecord(const json& v, std::span<const Field> fields, const std::string& where, unsigned char* record,
                std::span<const char* const> extra_keys = {}) {
    if (!v.is_object()) Refuse(where, "needs an object");
    for (const auto& item : v.items()) {
        // A reference, not a structured binding: clang 14 cannot capture those in a lambda.
        const std::string& key = item.key();
        const auto known = [&](const Field& f) {
            return key == f.name || (f.kind == Kind::kName && key == std::string(f.name) + "_bytes");
        };
        if (std::none_of(fields.begin(), fields.end(), known) &&
            std::find(extra_keys.begin(), extra_keys.end(), key) == extra_keys.end()) {
            Refuse(where, "has an unknown field \"" + key + "\"");
        }
    }
    for (const Field& f : fields) {
        const std::string at = where + "." + f.name;
        unsigned char* p = record + f.offset;
        if (f.kind == Kind::kName && v.contains(std::string(f.name) + "_bytes")) {
            if (v.contains(f.name)) Refuse(where, "has both \"" + std::string(f.name) + "\" and its \"_bytes\" form");
            const std::vector<unsigned char> bytes = ReadHex(v[std::string(f.name) + "_bytes"], at + "_bytes", f.count);
            std::memcpy(p, bytes.data(), bytes.size());
        } else if (v.contains(f.name)) {
            ReadField(v[f.name], f, at, p);
        } else if (!f.reserved) {
            Refuse(where, "lacks the field \"" + std::string(f.name) + "\"");
        }
    }
}

template <class Record>
void ReadTable(const json& doc, const char* name, std::vector<Record>& table, std::span<const Field> fields) {
    // A table that is absent counts as empty, so a file written by hand needs only the tables it
    // uses.
    if (!doc.contains(name)) return;
    const json& rows = doc[name];
    if (!rows.is_array()) Refuse(name, "needs an array of records");
    table.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // ReadRecord relies on a zeroed record: absent reserved fields and the unused end of a
        // name are never written.
        table[i] = Record{};
        ReadRecord(rows[i], fields, std::string(name) + "[" + std::to_string(i) + "]",
                   reinterpret_cast<unsigned char*>(&table[i]));
    }
}

// Blocks from shared_alloc must go back through shared_free and not through delete, hence a
// deleter of its own.
struct FreeShared {
    void operator()(void* block) const noexcept { shared_free(block); }
};
using SharedBlock = std::unique_ptr<void, FreeShared>;

// Animation records with their blocks, owned here until the model takes them over.
struct Animations {
    // The pointers in these records refer to `blocks` but do not own them. If reading fails, the
    // blocks free themselves and the records are simply dropped.
    std::vector<AnimationRecord> records;
    // Two for each record that has frames, none for the others.
    std::vector<SharedBlock> blocks;
};

// Never returns null. The block is zeroed, which ReadAnimations relies on for the parts it does
// not fill. The bad_alloc is not among the exceptions ReadModelJson handles, so it reaches that
// function's caller.
SharedBlock Allocate(std::size_t bytes) {
    SharedBlock block(shared_alloc(bytes));
    if (!block) throw std::bad_alloc();
    std::memset(block.get(), 0, bytes);
    return block;
}

// The vertex block is as large as the frames the file holds (plus the one spare position an
// importer leaves), never as large as a count claims.
void ReadAnimations(const json& doc, Animations& out) {
    if (!doc.contains("animations")) return;
    const json& rows = doc["animations"];
    if (!rows.is_array()) Refuse("animations", "needs an array of records");
    static constexpr const char* kFramesKey[] = {"frames"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string where = "animations[" + std::to_string(i) + "]";
        AnimationRecord r{};
        ReadRecord(rows[i], kAnimationFields, where, reinterpret_cast<unsigned char*>(&r), kFramesKey);
        // Must come before the conversion to size_t below, where -1 would become an enormous
        // count.
        if (r.vertex_count < 0) Refuse(where + ".vertex_count", "must not be negative");
        // Without "frames" both pointers stay null, which matches the writer: it leaves the key
        // out when there is no vertex block. An empty array is different and still gets its
        // blocks.
        if (rows[i].contains("frames")) {
            const json& frames = rows[i]["frames"];
            Array(frames, where + ".frames", r.frame_count);
            const std::size_t per_frame = 3 * static_cast<std::size_t>(r.vertex_count);
            // Every frame's length is checked before anything is allocated, so the size below
            // rests on numbers really present in the file.
            for (std::size_t k = 0; k < frames.size(); ++k) {
                Array(frames[k], where + ".frames[" + std::to_string(k) + "]", per_frame);
            }
            // For 2 frames of 4 vertices, `per_frame` is 12 and the block holds 2 * 12 + 3 = 27
            // floats, 108 bytes. The last three stay zero.
            SharedBlock vertices = Allocate((frames.size() * per_frame + 3) * sizeof(float));
            auto* v = static_cast<float*>(vertices.get());
            for (std::size_t k = 0; k < frames.size(); ++k) {
                for (std::size_t j = 0; j < per_frame; ++j) {
                    *v++ = ReadFloat(frames[k][j],
                                     where + ".frames[" + std::to_string(k) + "][" + std::to_string(j) + "]");
                }
            }
            // Taken from the block again, because `v` now points past the last value read.
            r.vertices = static_cast<float*>(vertices.get());
            out.blocks.push_back(std::move(vertices));
            SharedBlock extra = Allocate(12);
            r.extra = extra.get();
            out.blocks.push_back(std::move(extra));
        }
        out.records.push_back(r);
    }
}

// Text nested deeper than the format goes is refused before parsing, so it never costs
// the parser's memory; brackets inside strings do not count.
bool NestedTooDeep(std::span<const std::uint8_t> text) {
    // Working on single bytes is enough: in UTF-8 the bytes of a longer character are all 0x80 or
    // above, so none can be mistaken for a quote, a backslash or a bracket.
    int depth = 0;
    bool in_string = false, escaped = false;
    for (const std::uint8_t c : text) {
        if (in_string) {
            // A character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string and an escaped backslash does not escape the quote after it.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // The fifth level is allowed and the sixth is refused. Animations use all five: model,
            // "animations", record, "frames" and one frame.
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            // Whether brackets match in kind or number is left to the parser.
            --depth;
        }
    }
    return false;
}

}  // namespace

// Streams the model record by record and never holds the whole text in memory. The top-level keys
// are "format", "version", the tables and last "animations", which needs code of its own because
// its frames lie in separate blocks behind pointers.
void WriteModelJson(const host::Model& model, std::ostream& os) {
    os << "{\n \"format\": \"" << kFormatName << "\",\n \"version\": " << kFormatVersion;
    ForEachTable(model, [&](const char* name, const auto& table, std::span<const Field> fields) {
        os << ",\n";
        WriteTable(os, name, table, fields);
    });
    os << ",\n \"animations\": [";
    const auto& records = model.animations.records();
    std::string line;
    for (std::size_t a = 0; a < records.size(); ++a) {
        const AnimationRecord& r = records[a];
        line.clear();
        WriteFields(line, reinterpret_cast<const unsigned char*>(&r), kAnimationFields);
        os << (a ? ",\n  " : "\n  ") << line;
        // With no vertex block there is nothing to list, so the record is closed without "frames".
        if (r.vertices == nullptr || r.vertex_count < 0) {
            os << '}';
            continue;
        }
        os << ",\"frames\":[";
        for (int f = 0; f < r.frame_count; ++f) {
            line.clear();
            // A frame is one flat array of 3 * vertex_count numbers, not an array of triples: the
            // y of vertex 1 is element 3 * 1 + 1 = 4. ReadAnimations counts the same way, and
            // triples would exceed the depth limit.
            for (int i = 0; i < r.vertex_count; ++i) {
                const float* v = model.animations.Vertex(a, f, i);
                for (int k = 0; k < 3; ++k) {
                    if (i || k) line += ',';
                    WriteFloat(line, v[k]);
                }
            }
            os << (f ? ",\n   [" : "\n   [") << line << ']';
        }
        os << "]}";
    }
    os << (records.empty() ? "]\n}\n" : "\n ]\n}\n");
}

bool ReadModelJson(std::span<const std::uint8_t> text, host::Model& model, std::string& error) {
    try {
        if (NestedTooDeep(text)) {
            error = "values nested deeper than a vexo model's (" + std::to_string(kMaxDepth) + " levels)";
            return false;
        }
        const json doc = json::parse(text.begin(), text.end());
        if (!doc.is_object() || !doc.contains("format") || doc["format"] != kFormatName) {
            error = "not a vexo model: the top object needs \"format\": \"" + std::string(kFormatName) + "\"";
            return false;
        }
        if (!doc.contains("version") || doc["version"] != kFormatVersion) {
            error = "version " + (doc.contains("version") ? doc["version"].dump() : std::string("(none)")) +
                    " of the vexo model format is not known (this program reads version " +
                    std::to_string(kFormatVersion) + ")";
            return false;
        }
        for (const auto& item : doc.items()) {
            const std::string& key = item.key();
            bool known = key == "format" || key == "version" || key == "animations";
            const host::Tables names;
            ForEachTable(names, [&](const char* name, auto&, std::span<const Field>) { known = known || key == name; });
            if (!known) Refuse(key, "is not a table of the model");
        }
        host::Tables tables;
        ForEachTable(tables, [&](const char* name, auto& table, std::span<const Field> fields) {
            ReadTable(doc, name, table, fields);
        });
        Animations animations;
        ReadAnimations(doc, animations);
        if (const auto violations = host::CheckInvariants(tables); !violations.empty()) {
            error = "the tables do not fit together: " + violations.front();
            if (violations.size() > 1) error += " (and " + std::to_string(violations.size() - 1) + " more)";
            return false;
        }
        static_cast<host::Tables&>(model) = std::move(tables);
        model.animations.Replace(animations.records.data(), animations.records.size());
        for (SharedBlock& block : animations.blocks) static_cast<void>(block.release());  // the model's now
        return true;
    } catch (const Bad& bad) {
        error = bad.where + ": " + bad.what;
    } catch (const json::exception& e) {
        error = std::string("not valid JSON: ") + e.what();
    }
    return false;
}

// Goes by the extension alone and never opens the file. Case does not matter, so "Ship.JSON"
// counts; a file named just ".json" does not, as std::filesystem sees no extension in it.
bool IsModelJsonFile(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // The conversion to unsigned char is needed because tolower is undefined for negative values,
    // which a plain char outside ASCII may have.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".json";
}

bool LoadModelJsonFile(const std::filesystem::path& file, host::Model& model, std::string& error) {
    const auto bytes = read_whole_file(file.string().c_str());
    if (!bytes) {
        error = "cannot read " + file.string();
        return false;
    }
    if (!ReadModelJson(*bytes, model, error)) {
        // Puts the path in front of the reader's message, giving for example "ship.json:
        // faces[3].points[1]: needs a whole number".
        error = file.string() + ": " + error;
        return false;
    }
    return true;
}

}  // namespace vexo::convert
