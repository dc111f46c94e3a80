/*
 * Turns a raw record into one line of text, driven by a table of field descriptors. DescribeFields
 * walks the descriptors in order and has Value print the bytes at each field's offset according to
 * its type, with single spaces between the parts. The style decides whether reserved fields and
 * stray bytes after a text are reported, and how text bytes are decoded.
 */
#include "vexo_host/record_text.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vexo_common/cp1251.hpp"

namespace vexo::host {

namespace {

template <class T>
T Read(const unsigned char* at) {
    // Copied bytewise because a field may lie at an address not aligned for T.
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

std::string Printed(const char* format, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string Value(const unsigned char* at, const RecordField& field, const RecordStyle& style) {
    switch (field.type) {
        // Nine significant digits are enough to read back the same float: 0.1f prints as
        // 0.100000001.
        case FieldType::kFloat: return Printed("%.9g", static_cast<double>(Read<float>(at)));
        case FieldType::kInt: return std::to_string(Read<std::int32_t>(at));
        case FieldType::kHex: return Printed("0x%x", Read<std::uint32_t>(at));
        case FieldType::kU16: return std::to_string(Read<std::uint16_t>(at));
        case FieldType::kCorner:
            return "(" + std::to_string(Read<std::int32_t>(at)) + "," + std::to_string(Read<std::int32_t>(at + 4)) + ")";
        case FieldType::kText: {
            const auto* chars = reinterpret_cast<const char*>(at);
            // A text may fill its field without a terminating zero, so the field size bounds the
            // search.
            const std::size_t length = strnlen(chars, field.size);
            const std::string_view bytes(chars, length);
            std::string s = "\"" + (style.text != nullptr ? style.text(bytes) : Cp1251ToUtf8(bytes)) + "\"";
            bool rest_zero = true;
            for (std::size_t i = length; i < field.size; ++i) rest_zero = rest_zero && at[i] == 0;
            if (style.full && !rest_zero) s += " (bytes after the text are not 0)";
            return s;
        }
    }
    return {};
}

}  // namespace

std::string DescribeFields(const void* record, std::span<const RecordField> fields, const RecordStyle& style) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    std::string out;
    for (const RecordField& field : fields) {
        if (field.reserved && !style.full) continue;
        if (!out.empty()) out += ' ';
        if (field.label[0] != '\0') out += std::string(field.label) + ' ';
        out += Value(bytes + field.offset, field, style);
    }
    return out;
}

}  // namespace vexo::host
