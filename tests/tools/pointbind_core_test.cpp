// The point binder's middle points and nearest-connection search over in-memory tables.
#include <gtest/gtest.h>

#include <vector>

#include "pointbind/bind.hpp"
#include "tool_tables.hpp"

namespace vexo::bind {
namespace {

using tooltest::connection;
using tooltest::point;
using tooltest::same_bytes;

// Root at the origin, a segment up to (0, 2, 0), then one across to (2, 2, 0).
std::vector<ConnectionRecord> chain() {
    // The arguments are the parent's index and the offset from the parent's end. The third entry
    // hangs on connection 1, so its end is (0, 2, 0) + (2, 0, 0) = (2, 2, 0).
    return {connection(0, 0, 0, 0), connection(0, 0, 2, 0), connection(1, 2, 0, 0)};
}

TEST(PointBindMiddles, ChildrenReadTheirParentsAbsoluteEnd) {
    std::vector<ConnectionRecord> c = chain();
    const std::vector<Middle> m = middle_points(c);
    ASSERT_EQ(m.size(), 3u);
    // Middle 2 is the parent's end (0, 2, 0) plus half of (2, 0, 0), which is (1, 2, 0). Had the
    // parent's end been left out, it would be (1, 0, 0).
    const float expected[3][3] = {{0, 0, 0}, {0, 1, 0}, {1, 2, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m[i].x, expected[i][0]) << i;
        EXPECT_EQ(m[i].y, expected[i][1]) << i;
        EXPECT_EQ(m[i].z, expected[i][2]) << i;
    }
    EXPECT_EQ(c[2].x, 2.0f);  // written back as absolute ends
    EXPECT_EQ(c[2].y, 2.0f);
}

TEST(PointBindSearch, NearestMiddleAndTiesKeepTheLowerIndex) {
    std::vector<ConnectionRecord> c = chain();
    const std::vector<Middle> m = middle_points(c);
    // The points at y 0.4 and 0.6 lie on either side of the border between middles 0 and 1. The
    // one at 0.5 is equally far from both and goes to 0. The selection value 7 counts just like 1.
    const std::vector<PointRecord> points = {point(0, 0.4f, 0, 1), point(0, 0.6f, 0, 1), point(0, 0.5f, 0, 1),
                                             point(1, 2.2f, 0, 7)};
    const std::vector<BindingRecord> out = bind_points(points, m, {});
    // Each record ends with the connection and then the point; the leading member of a fresh
    // binding is 0.
    const std::vector<BindingRecord> expected = {{0, 0, 0}, {0, 1, 1}, {0, 0, 2}, {0, 2, 3}};
    EXPECT_TRUE(same_bytes(out, expected));
}

TEST(PointBindSearch, SingleConnectionTakesEverySelectedPoint) {
    std::vector<ConnectionRecord> c = {connection(0, 5, 5, 5)};
    const std::vector<Middle> m = middle_points(c);
    // There is no distance limit: the point at x = -100 is bound to the only middle, (2.5, 2.5,
    // 2.5), as well.
    const std::vector<BindingRecord> out = bind_points(std::vector<PointRecord>{point(-100, 0, 0, 1), point(5, 5, 5, 1)}, m, {});
    EXPECT_TRUE(same_bytes(out, std::vector<BindingRecord>{{0, 0, 0}, {0, 0, 1}}));
}

TEST(PointBindSearch, UnselectedPointsKeepTheirFirstBindingInPointOrder) {
    std::vector<ConnectionRecord> c = chain();
    const std::vector<Middle> m = middle_points(c);
    const std::vector<PointRecord> points = {point(0, 0, 0), point(0, 0, 0), point(0, 0.6f, 0, 1)};
    const std::vector<BindingRecord> old = {
        {9, 2, 1}, {8, 1, 0}, {7, 0, 1},  // point 1 twice: the first stays
        {6, 1, 5},                        // a point that does not exist: dropped
        {5, 2, 2}, {4, 0, 2},             // the selected point: replaced by a fresh binding
    };
    const std::vector<BindingRecord> out = bind_points(points, m, old);
    // The result follows the points, not the old table, so point 0's record moves to the front.
    // Kept records retain their leading 8 and 9. Point 2 is 0.6 from middle 0 and 0.4 from middle
    // 1, so it gets connection 1.
    EXPECT_TRUE(same_bytes(out, std::vector<BindingRecord>{{8, 1, 0}, {9, 2, 1}, {0, 1, 2}}));
}

TEST(PointBindValidation, ParentsMustComeFirstAndBindingsNameConnections) {
    struct Case {
        const char* name;
        std::vector<ConnectionRecord> connections;
        std::vector<BindingRecord> bindings;
        bool valid;
    };
    // A parent's index must be lower than its child's, because one forward pass turns offsets into
    // absolute ends. chain() has connections 0 to 2, so 3 and -1 are the nearest invalid values
    // for a kept binding.
    const std::vector<Case> cases = {
        {"tree", chain(), {{0, 2, 0}}, true},
        {"root parent is not read", {connection(40000, 0, 0, 0)}, {}, true},
        {"parent is itself", {connection(0, 0, 0, 0), connection(1, 1, 0, 0)}, {}, false},
        {"parent comes later", {connection(0, 0, 0, 0), connection(2, 1, 0, 0), connection(0, 1, 0, 0)}, {}, false},
        {"parent past the table", {connection(0, 0, 0, 0), connection(65535, 1, 0, 0)}, {}, false},
        {"kept binding of a missing connection", chain(), {{0, 3, 1}}, false},
        {"kept binding of a negative connection", chain(), {{0, -1, 1}}, false},
        {"binding of a missing point is dropped, not checked", chain(), {{0, 99, 7}}, true},
        {"binding of a selected point is dropped, not checked", chain(), {{0, 99, 2}}, true},
        {"later binding of a point is dropped, not checked", chain(), {{0, 1, 0}, {0, 99, 0}}, true},
    };
    // Points 0 and 1 unselected, point 2 selected.
    const std::vector<PointRecord> points = {point(0, 0, 0), point(1, 0, 0), point(2, 0, 0, 1)};
    // The points are passed in because they decide which bindings are kept, and only those have
    // their connection checked.
    for (const Case& c : cases) EXPECT_EQ(tables_valid(c.connections, c.bindings, points), c.valid) << c.name;
}

}  // namespace
}  // namespace vexo::bind
