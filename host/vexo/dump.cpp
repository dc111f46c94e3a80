// Listing the model's tables.
#include "dump.hpp"

#include <type_traits>

#include "vexo_host/record_text.hpp"
#include "vexo_plugin/record_catalogue.hpp"

namespace vexo::cli {

namespace {

template <class Table>
void List(std::ostream& out, const char* title, const Table& table) {
    out << title << ' ' << table.size() << '\n';
    for (std::size_t i = 0; i < table.size(); ++i) out << "  " << i << ": " << host::DescribeRecord(table[i]) << '\n';
}

// Calls fn(name, table) for every table of the model, in catalogue order.
template <class Fn>
void ForEachTable(const host::Model& m, Fn&& fn) {
    // The tag carries only a record type, and the lambda is compiled once for each, so `fn` has to
    // be generic to take every table type.
    ForEachRecord([&](auto tag) {
        using Record = typename decltype(tag)::type;
        // Animation records are reached through the model's animations object instead of TableOf.
        // With if constexpr, TableOf is not instantiated for AnimationRecord.
        if constexpr (std::is_same_v<Record, AnimationRecord>) {
            fn(RecordInfo<Record>::name, m.animations.records());
        } else {
            fn(RecordInfo<Record>::name, host::TableOf<Record>(m));
        }
    });
}

}  // namespace

void PrintSummary(const host::Model& m, std::ostream& out) {
    // Empty for the first table and ", " from then on, so the line neither starts nor ends with a
    // comma.
    const char* separator = "";
    ForEachTable(m, [&](const char* name, const auto& table) {
        out << separator << name << ' ' << table.size();
        separator = ", ";
    });
    out << '\n';
}

void PrintTables(const host::Model& m, std::ostream& out) {
    ForEachTable(m, [&](const char* name, const auto& table) { List(out, name, table); });
}

}  // namespace vexo::cli
