// The point binder's work: bind every selected point to the connection whose middle is
// nearest, keep the first existing binding of every other point.
//
// Connections form a tree stored parents first; a connection is the segment from its
// parent's end to its own end. Record 0's vector is an absolute position, every other
// vector an offset from the parent's end. All arithmetic is single precision.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "vexo_plugin/records.hpp"

namespace vexo::bind {

struct Middle {
    float x, y, z;
};

// True when the tables can be walked safely and copying keeps the invariants: every
// connection after the first names a parent before itself, and every binding the run
// copies (the first binding of an unselected point) names an existing connection. The
// bindings the run drops (of selected points, of points that do not exist, and every
// binding after a point's first) are not checked, as nothing reads their fields.
bool tables_valid(std::span<const ConnectionRecord> connections, std::span<const BindingRecord> bindings,
                  std::span<const PointRecord> points);

// The middle of every connection. Turns the vectors of `connections` into absolute end
// positions in place, parents before children. Requires tables_valid.
std::vector<Middle> middle_points(std::span<ConnectionRecord> connections);

// The complete new binding table, ordered by point index. `middles` must not be empty.
std::vector<BindingRecord> bind_points(std::span<const PointRecord> points, std::span<const Middle> middles,
                                       std::span<const BindingRecord> bindings);

}  // namespace vexo::bind
