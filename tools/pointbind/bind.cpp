/*
 * Validates the connection and binding tables, computes connection middles and builds a new
 * binding table from them. The order of calls matters: tables_valid guards the indices that the
 * other two follow unchecked, and middle_points yields the middles that bind_points measures
 * against. The connection table is changed on the way, so a second middle_points call on it would
 * add the parents' positions again.
 */
#include "pointbind/bind.hpp"

#include <cmath>
#include <cstdint>

namespace vexo::bind {
namespace {

float distance(const PointRecord& p, const Middle& m) {
    const float dx = p.x - m.x;
    const float dy = p.y - m.y;
    const float dz = p.z - m.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Ties keep the lower index: a later connection wins only when strictly nearer.
std::int32_t nearest(const PointRecord& p, std::span<const Middle> middles) {
    std::int32_t best = 0;
    float best_distance = distance(p, middles[0]);
    for (std::size_t c = 1; c < middles.size(); ++c) {
        const float d = distance(p, middles[c]);
        if (d < best_distance) {
            best = static_cast<std::int32_t>(c);
            best_distance = d;
        }
    }
    return best;
}

// Position of the first binding of every point, -1 where there is none; bindings of
// points outside the table are skipped.
std::vector<std::int32_t> first_bindings(std::size_t point_count, std::span<const BindingRecord> bindings) {
    std::vector<std::int32_t> first(point_count, -1);
    for (std::size_t b = 0; b < bindings.size(); ++b) {
        const std::int32_t p = bindings[b].point;
        // The -1 test makes the earliest binding win: with three points, bindings of points 2, 2,
        // 0 give {2, -1, 0}.
        if (p >= 0 && static_cast<std::size_t>(p) < point_count && first[static_cast<std::size_t>(p)] == -1) {
            first[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(b);
        }
    }
    return first;
}

}  // namespace

bool tables_valid(std::span<const ConnectionRecord> connections, std::span<const BindingRecord> bindings,
                  std::span<const PointRecord> points) {
    for (std::size_t i = 1; i < connections.size(); ++i) {
        // Strictly smaller parents let one forward pass in middle_points find each parent's end
        // already absolute. Record 0's parent is not read there, so it goes unchecked.
        if (connections[i].parent >= i) return false;
    }
    const std::vector<std::int32_t> first = first_bindings(points.size(), bindings);
    for (std::size_t j = 0; j < points.size(); ++j) {
        // Must skip the same points for which bind_points copies nothing, or a binding that is
        // dropped could refuse the run.
        if (points[j].selected != 0 || first[j] == -1) continue;
        const std::int32_t c = bindings[static_cast<std::size_t>(first[j])].connection;
        if (c < 0 || static_cast<std::size_t>(c) >= connections.size()) return false;
    }
    return true;
}

std::vector<Middle> middle_points(std::span<ConnectionRecord> connections) {
    std::vector<Middle> middles(connections.size());
    if (connections.empty()) return middles;
    // Record 0 has no parent end to start from, so its own position serves as its middle.
    middles[0] = {connections[0].x, connections[0].y, connections[0].z};
    for (std::size_t i = 1; i < connections.size(); ++i) {
        const ConnectionRecord& parent = connections[connections[i].parent];
        ConnectionRecord& c = connections[i];
        // Needs c while it is still an offset, so it comes before the update: parent end 10 and
        // offset 4 give middle 12, then end 14.
        middles[i] = {parent.x + 0.5f * c.x, parent.y + 0.5f * c.y, parent.z + 0.5f * c.z};
        c.x = parent.x + c.x;
        c.y = parent.y + c.y;
        c.z = parent.z + c.z;
    }
    return middles;
}

std::vector<BindingRecord> bind_points(std::span<const PointRecord> points, std::span<const Middle> middles,
                                       std::span<const BindingRecord> bindings) {
    // First binding of every point, found in one pass instead of a scan per point.
    const std::vector<std::int32_t> first = first_bindings(points.size(), bindings);
    std::vector<BindingRecord> out;
    // Each point adds at most one record, so the output never outgrows this.
    out.reserve(points.size());
    for (std::size_t j = 0; j < points.size(); ++j) {
        if (points[j].selected != 0) {
            out.push_back(BindingRecord{0, nearest(points[j], middles), static_cast<std::int32_t>(j)});
        } else if (first[j] != -1) {
            out.push_back(bindings[static_cast<std::size_t>(first[j])]);
        }
    }
    return out;
}

}  // namespace vexo::bind
