// The one text form of a record, built from its fields in the record catalogue: the
// values in layout order, separated by spaces, each behind its label where it has one.
//
//     DescribeRecord(point)        // "0.5 0 0 object 0 selected 1"
//     DescribeRecord(point, full)  // "0.5 0 0 object 0 reserved 0 selected 1"
//
// Floats print with nine significant digits (every float a distinct text), flags and
// colours as 0x..., texts quoted.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "vexo_plugin/record_catalogue.hpp"

namespace vexo::host {

struct RecordStyle {
    // Reserved fields too, and a note after a text whose field holds bytes behind the NUL.
    bool full = false;
    // How the bytes of a text field print; null: Windows-1251 converted to UTF-8.
    std::string (*text)(std::string_view bytes) = nullptr;
};

inline constexpr RecordStyle kFullRecord{true, nullptr};

// `record` holds the bytes the fields describe.
std::string DescribeFields(const void* record, std::span<const RecordField> fields, const RecordStyle& style);

template <class Record>
std::string DescribeRecord(const Record& record, const RecordStyle& style = {}) {
    return DescribeFields(&record, RecordInfo<Record>::fields, style);
}

}  // namespace vexo::host
