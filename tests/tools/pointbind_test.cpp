// PointBinder through the reference host: texts, requests, the binding table it sends,
// nothing-to-do runs, refusals and connection trees that would be walked outside the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_rows.hpp"
#include "tool_tables.hpp"
#include "vexo_test/harness.hpp"

namespace vexo {
namespace {

using test::Req;
using test::ToolRow;
using tooltest::connection;
using tooltest::point;

const std::vector<Req> kAllRequests = {Req(HM_COMMAND, HC_GETEDITMODE), HM_GETPOINTS, HM_GETCONNECTIONS,
                                       HM_GETBINDINGS, HM_SETBINDINGS};

std::vector<Req> FirstRequests(std::size_t n) { return {kAllRequests.begin(), kAllRequests.begin() + n}; }

// Middles (0,0,0), (0,1,0), (1,2,0). Point 0 is unselected and bound twice, point 1 is
// selected and bound, points 2-4 are selected at a tie and on either side of it.
test::Tables Skeleton() {
    test::Tables t;
    t.connections = {connection(0, 0, 0, 0), connection(0, 0, 2, 0), connection(1, 2, 0, 0)};
    t.points = {point(5, 5, 5), point(1, 2.1f, 0, 1), point(0, 0.5f, 0, 1), point(0, 0.4f, 0, 3),
                point(0, 0.6f, 0, 1)};
    t.bindings = {BindingRecord{11, 2, 0}, BindingRecord{12, 0, 1}, BindingRecord{13, 1, 0}};
    return t;
}

test::Tables SkeletonBound() {
    test::Tables t = Skeleton();
    t.bindings = {BindingRecord{11, 2, 0}, BindingRecord{0, 2, 1}, BindingRecord{0, 0, 2}, BindingRecord{0, 0, 3},
                  BindingRecord{0, 1, 4}};
    return t;
}

TEST(PointBinder, BindsSelectedPointsAndKeepsTheFirstBindingOfOthers) {
    ToolRow row;
    row.name = "skeleton";
    row.input = Skeleton();
    row.requests = kAllRequests;
    row.output = SkeletonBound();  // the connection table itself is the host's and unchanged
    const test::RunResult run = test::RunToolRow("PointBinder", row);
    ASSERT_EQ(run.requests.size(), 5u);
    EXPECT_EQ(run.requests[4].count, 5);
}

TEST(PointBinder, BindingsOfMissingPointsDisappear) {
    ToolRow row;
    row.name = "no point selected";
    row.input = Skeleton();
    for (PointRecord& p : row.input.points) p.selected = 0;
    row.input.points.resize(2);
    row.requests = kAllRequests;
    test::Tables out = row.input;
    out.bindings = {BindingRecord{11, 2, 0}, BindingRecord{12, 0, 1}};
    row.output = out;
    row.input.bindings.push_back(BindingRecord{14, 1, 7});  // a point that does not exist
    test::RunToolRow("PointBinder", row);
}

TEST(PointBinder, NoBindingsDeliveredAsANullPointer) {
    test::Session session("PointBinder");
    ASSERT_TRUE(session.loaded());
    session.host().DeliverEmptyAsNull(true);
    static_cast<test::Tables&>(session.model()) = Skeleton();
    session.model().bindings.clear();
    const test::RunResult run = session.Run();
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(tooltest::same_bytes(session.model().bindings,
                                     std::vector<BindingRecord>{{0, 2, 1}, {0, 0, 2}, {0, 0, 3}, {0, 1, 4}}));
}

TEST(PointBinder, NothingToDoAndWrongMode) {
    struct Case {
        const char* name;
        int edit_mode;
        bool no_points, no_connections;
        std::size_t requests;
        int result;
    };
    const Case cases[] = {
        {"no points", EDIT_MODE_POINTS, true, false, 2, 1},
        {"no connections", EDIT_MODE_POINTS, false, true, 3, 1},
        {"wrong edit mode", 0, false, false, 1, 0},
    };
    for (const Case& c : cases) {
        ToolRow row;
        row.name = c.name;
        row.input = Skeleton();
        row.edit_mode = c.edit_mode;
        if (c.no_points) row.input.points.clear();
        if (c.no_connections) row.input.connections.clear();
        if (c.no_points || c.no_connections) row.input.bindings.clear();
        row.requests = FirstRequests(c.requests);
        row.result = c.result;
        if (c.edit_mode != EDIT_MODE_POINTS) {
            row.boxes = {tooltest::WrongModeBox()};
        }
        test::RunToolRow("PointBinder", row);
    }
}

TEST(PointBinder, RefusalOfEachRequestInTurn) {
    for (std::size_t n = 1; n <= kAllRequests.size(); ++n) {
        test::RunToolRow("PointBinder", tooltest::RefusalRow(n, Skeleton(), kAllRequests));
    }
}

// A parent at or after its child (or past the table) would make the walk read a vector
// not made absolute yet or outside the array; a kept binding of a missing connection would
// break the tables. The run ends with the failure and sends nothing.
TEST(PointBinder, ConnectionTreesThatCannotBeWalkedEndTheRun) {
    tooltest::ExpectSpoiledRunsFail(
        "PointBinder", Skeleton(),
        {
            {"parent is itself", [](test::Tables& t) { t.connections[1].parent = 1; }},
            {"parent comes later", [](test::Tables& t) { t.connections[1].parent = 2; }},
            {"parent past the table", [](test::Tables& t) { t.connections[2].parent = 60000; }},
            {"kept binding of a missing connection", [](test::Tables& t) { t.bindings[0].connection = 3; }},
        },
        FirstRequests(4));
}

// Only the bindings the run copies must name a connection: the old bindings of a selected
// point and the later bindings of any point are dropped, whatever they hold.
TEST(PointBinder, DroppedBindingsAreNotChecked) {
    ToolRow row;
    row.name = "dropped bindings of missing connections";
    row.input = Skeleton();
    row.input.bindings.push_back(BindingRecord{21, 3, 1});   // selected point 1
    row.input.bindings.push_back(BindingRecord{22, -1, 0});  // second binding of point 0
    row.requests = kAllRequests;
    row.output = SkeletonBound();
    test::RunToolRow("PointBinder", row);
}

TEST(PointBinder, Texts) {
    test::Session session("PointBinder");
    ASSERT_TRUE(session.loaded());
    host::Plugin& plugin = session.plugin();
    EXPECT_EQ(plugin.GetType(), PLUGIN_TYPE_TOOL);
    EXPECT_EQ(std::string(plugin.ReturnLabel(0)), test::ToCp1251("Создать привязки"));
    EXPECT_EQ(std::string(plugin.ReturnLabel(1)), "Simple Connect Creating");
    EXPECT_EQ(std::string(plugin.ReturnLabel(-3)), "Simple Connect Creating");
    EXPECT_EQ(std::string(plugin.GetInfo(2)), "Simple Connect Creating");
    const std::string info = plugin.GetInfo(0);
    const std::string head = test::ToCp1251(
        "Простое создание привязок. Выберите необходимые точки и они будут привязаны к ближайшим соединениям "
        "(расстояние определяется до середины соединения).\nАвтор: ");
    EXPECT_EQ(info.substr(0, head.size()), head);
    EXPECT_NE(info.find('\n', head.size()), std::string::npos);  // then the maker line
}

}  // namespace
}  // namespace vexo
