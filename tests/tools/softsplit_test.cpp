// The soft splitter's dialog and smoothing, through the reference host: what the user types
// becomes the factor, Cancel ends the run, a dialog that cannot be shown keeps the last
// factor, and the new points are where the smoothing arithmetic puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "splitcore/smooth.hpp"
#include "tool_rows.hpp"
#include "tool_tables.hpp"
#include "vexo_test/harness.hpp"

namespace vexo {
namespace {

using test::DialogScript;
using tooltest::face;
using tooltest::normal;
using tooltest::point;

constexpr int kPercentField = 1000;

// The edge (0,0,0)-(2,0,0) with both normals leaning 30 degrees away from its middle.
test::Tables Bulge() {
    test::Tables t;
    t.points = {point(0, 0, 0, 1), point(2, 0, 0, 1), point(1, 0, 5)};
    t.faces = {face(0, 1, 2)};
    t.normals = {normal(0, -0.5f, 0.8660254f, 0), normal(1, 0.5f, 0.8660254f, 0)};
    return t;
}

// The factor a confirmed percentage gives: the float product with the float 0.01.
float Factor(int percent) { return static_cast<float>(percent) * 0.01f; }

DialogScript Typed(const std::string& text, int button = IDOK) {
    DialogScript s;
    s.typed = {{kPercentField, text}};
    s.button = button;
    return s;
}

// The new point a run made from Bulge(), exactly as the smoothing arithmetic gives it for
// `factor`.
void ExpectBulgePoint(const test::Tables& model, float factor) {
    ASSERT_EQ(model.points.size(), 4u);
    const test::Tables in = Bulge();
    const split::Vec3 at = smooth::smoothed_point(in.points[0], in.points[1], &in.normals[0], &in.normals[1], factor);
    EXPECT_EQ(model.points[3].x, at.x) << "factor " << factor;
    EXPECT_EQ(model.points[3].y, at.y) << "factor " << factor;
    EXPECT_EQ(model.points[3].z, at.z) << "factor " << factor;
}

TEST(SoftSplitDialog, OpensWith50AndTheTypedPercentageBecomesTheFactor) {
    struct Case {
        const char* typed;
        int percent;
    };
    const Case cases[] = {
        {"50", 50},   {"250", 100}, {"-5", 0},      {"", 0},     {"7abc", 7},  {"  +30", 30}, {"\t12", 12},
        {"100", 100}, {"0", 0},     {"abc", 0},     {"- 5", 0},  {"99999999999999999999999", 100},
        {"1", 1},     {"0000000000000000009", 9},   {"00000000000000000009", 0},  // only 19 characters are read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        test::Session session("SoftSplitter");
        ASSERT_TRUE(session.loaded());
        static_cast<test::Tables&>(session.model()) = Bulge();
        session.host().SetDialogScript(Typed(c.typed));
        const test::RunResult run = session.Run();
        EXPECT_EQ(run.result, 1);
        ASSERT_EQ(run.dialogs.size(), 1u);
        EXPECT_EQ(run.dialogs[0].template_id, 101u);
        EXPECT_EQ(run.dialogs[0].owner, nullptr);  // modal, no owner window
        EXPECT_EQ(run.dialogs[0].initial.at(kPercentField), "50");
        EXPECT_TRUE(run.dialogs[0].ended);
        ExpectBulgePoint(session.model(), Factor(c.percent));
    }
}

TEST(SoftSplitDialog, WorkedExamplesThroughThePlugin) {
    struct Case {
        const char* typed;
        float y;
    };
    for (const Case& c : {Case{"50", 0.2501f}, Case{"100", 0.5002f}, Case{"0", 0.0f}}) {
        test::Session session("SoftSplitter");
        static_cast<test::Tables&>(session.model()) = Bulge();
        session.host().SetDialogScript(Typed(c.typed));
        ASSERT_EQ(session.Run().result, 1);
        EXPECT_NEAR(session.model().points[3].x, 1.0f, 1e-5f) << c.typed;
        EXPECT_NEAR(session.model().points[3].y, c.y, 5e-5f) << c.typed;
        EXPECT_EQ(session.model().points[3].z, 0.0f) << c.typed;
    }
}

TEST(SoftSplitDialog, CancelEndsTheRunAfterTheEditMode) {
    test::ToolRow row;
    row.name = "cancel";
    row.input = Bulge();
    row.dialog = Typed("80", IDCANCEL);
    row.requests = {test::Req(HM_COMMAND, HC_GETEDITMODE)};
    const test::RunResult run = test::RunToolRow("SoftSplitter", row);
    EXPECT_EQ(run.dialogs.size(), 1u);
}

TEST(SoftSplitDialog, WrongEditModeShowsNoDialog) {
    test::ToolRow row;
    row.name = "wrong mode";
    row.input = Bulge();
    row.edit_mode = 0;
    row.result = 0;
    row.requests = {test::Req(HM_COMMAND, HC_GETEDITMODE)};
    row.boxes = {tooltest::WrongModeBox()};
    const test::RunResult run = test::RunToolRow("SoftSplitter", row);
    EXPECT_TRUE(run.dialogs.empty());
}

// The factor lives as long as the library: 1.0 until a dialog is confirmed, then the last
// confirmed value; a cancelled dialog changes nothing, and the dialog always opens with 50.
TEST(SoftSplitDialog, FactorSurvivesRunsAndUnshownDialogsKeepIt) {
    test::Session session("SoftSplitter");
    ASSERT_TRUE(session.loaded());
    DialogScript hidden;
    hidden.show = false;

    static_cast<test::Tables&>(session.model()) = Bulge();
    session.host().SetDialogScript(hidden);
    EXPECT_EQ(session.Run().result, 1);
    ExpectBulgePoint(session.model(), 1.0f);

    static_cast<test::Tables&>(session.model()) = Bulge();
    session.host().SetDialogScript(Typed("20"));
    EXPECT_EQ(session.Run().result, 1);
    ExpectBulgePoint(session.model(), Factor(20));

    static_cast<test::Tables&>(session.model()) = Bulge();
    session.host().SetDialogScript(Typed("90", IDCANCEL));
    EXPECT_EQ(session.Run().result, 1);
    EXPECT_EQ(session.model().points.size(), 3u);

    session.host().SetDialogScript(hidden);
    const test::RunResult run = session.Run();
    EXPECT_EQ(run.result, 1);
    ExpectBulgePoint(session.model(), Factor(20));

    static_cast<test::Tables&>(session.model()) = Bulge();
    session.host().SetDialogScript(DialogScript{});
    const test::RunResult reopened = session.Run();
    ASSERT_EQ(reopened.dialogs.size(), 1u);
    EXPECT_EQ(reopened.dialogs[0].initial.at(kPercentField), "50");
    ExpectBulgePoint(session.model(), Factor(50));
}

// Degenerate geometry never puts a value that is not a number into the model: the side
// concerned is simply not smoothed.
TEST(SoftSplitDegenerate, EveryCoordinateSentIsFinite) {
    struct Case {
        const char* name;
        test::Tables tables;
    };
    std::vector<Case> cases;
    {
        test::Tables t = Bulge();
        t.points[1] = point(0, 0, 0, 1);  // zero-length edge
        cases.push_back({"zero length", t});
    }
    {
        test::Tables t = Bulge();
        t.normals[0] = normal(0, 1, 0, 0);  // along the edge
        t.normals[1] = normal(1, 1, 0, 0);
        cases.push_back({"normals along the edge", t});
    }
    {
        test::Tables t = Bulge();
        t.normals[0] = normal(0, 3, 4, 0);  // cosine 3
        cases.push_back({"cosine out of range", t});
    }
    {
        test::Tables t = Bulge();
        t.normals[0] = normal(0, std::nanf(""), 1, 0);
        t.normals[1] = normal(1, 0, INFINITY, 0);
        cases.push_back({"normals not finite", t});
    }
    {
        test::Tables t = Bulge();
        t.points[0] = point(-3e38f, 0, 0, 1);
        t.points[1] = point(3e38f, 0, 0, 1);
        cases.push_back({"edge longer than a float", t});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Session session("SoftSplitter");
        static_cast<test::Tables&>(session.model()) = c.tables;
        session.host().SetDialogScript(Typed("100"));
        ASSERT_EQ(session.Run().result, 1);
        ASSERT_EQ(session.model().points.size(), 4u);
        const PointRecord& p = session.model().points[3];
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << p.x << " " << p.y << " " << p.z;
    }
}

}  // namespace
}  // namespace vexo
