// Vexo Area end to end: the built plug-in on the reference host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tool_rows.hpp"
#include "vexo_test/harness.hpp"

namespace {

using namespace vexo;
using vexo::test::Box;
using vexo::test::FailureBox;
using vexo::test::Req;
using vexo::test::RunToolRow;
using vexo::test::ToCp1251;
using vexo::test::ToolRow;

constexpr char kArea[] = "Vexo Area";
// The order is part of the contract: the three tables are read before the first one is written, so
// a failed read leaves the model untouched. Tests lean on the positions too. SpecimenModel reads
// the set counts at indexes 3 to 5, and the refusal rows count from 1, where 4 is faces, 5 is
// points and 6 is dimensions.
const std::vector<Req> kAllRequests = {HM_GETFACES, HM_GETPOINTS, HM_GETDIMENSIONS,
                                       HM_SETFACES, HM_SETPOINTS, HM_SETDIMENSIONS};

// The fifth member stays 0 here, and a row that needs another value there builds its PointRecord
// directly. The defaults of 0 for object and selection are also what the appended corners are
// expected to carry.
PointRecord P(float x, float y, float z, std::int32_t object = 0, std::int32_t selected = 0) {
    return PointRecord{x, y, z, object, 0, selected};
}

FaceRecord Rect(std::int32_t a, std::int32_t b, std::int32_t c) { return FaceRecord{{a, b, c}, 0x4905, 0xFF0000}; }

// The model with the four corners, two faces and two dimensions the tool appends.
host::Tables WithRectangle(host::Tables t, float min_x, float min_y, float min_z, float max_x, float max_z) {
    // Taken before the corners are pushed, so it is the index of the first new one. With three
    // points p is 3, the faces become (3,4,5) and (3,5,6), and the dimensions (3,4) and (4,5).
    const auto p = static_cast<std::int32_t>(t.points.size());
    // All four corners lie at the least y, which is why there is no max_y parameter. They go round
    // the rectangle from least x and greatest z, and the indexes below depend on that order.
    t.points.push_back(P(min_x, min_y, max_z));
    t.points.push_back(P(max_x, min_y, max_z));
    t.points.push_back(P(max_x, min_y, min_z));
    t.points.push_back(P(min_x, min_y, min_z));
    // The two triangles share the diagonal from p to p + 2.
    t.faces.push_back(Rect(p, p + 1, p + 2));
    t.faces.push_back(Rect(p, p + 2, p + 3));
    // The first dimension spans x along the greatest z, the second spans z along the greatest x.
    // For ThreePoints() these are 5 and 3 units long.
    t.dimensions.push_back(DimensionRecord{{p, p + 1}});
    t.dimensions.push_back(DimensionRecord{{p + 1, p + 2}});
    return t;
}

host::Tables ThreePoints() {
    host::Tables t;
    // No single point holds all the bounds: the least x comes from point 2, the least z from point
    // 0, and the least y, greatest x and greatest z from point 1.
    t.points = {P(0, 2, 0), P(4, 1, 3), P(-1, 5, 2)};
    t.faces = {FaceRecord{{0, 1, 2}, 0x50C1, 0x9B9B9B}};
    return t;
}

TEST(AreaTexts, ExactWindows1251Bytes) {
    vexo::test::Session s(kArea);
    ASSERT_TRUE(s.loaded());
    EXPECT_EQ(s.plugin().GetType(), PLUGIN_TYPE_TOOL);
    const std::string info = ToCp1251(
        "Vexo Area\nСоздает под моделью прямоуольник, ограничивающий ее по осям x и z, и устанавливает объекты - "
        "размеры.\nАвтор : ");
    // The texts do not depend on the language, so an arbitrary value such as 7 must give the same
    // bytes as 0 and 1.
    for (const int language : {0, 1, 7}) {
        const std::string got = s.plugin().GetInfo(language);
        // Only the fixed beginning is compared byte for byte. The names after it are checked for
        // shape alone: both lines must be non-empty and no third may follow.
        EXPECT_EQ(got.substr(0, info.size()), info) << language;
        // Author line, then one more line: the maker.
        const std::string tail = got.substr(info.size());
        const auto newline = tail.find('\n');
        ASSERT_NE(newline, std::string::npos);
        EXPECT_GT(newline, 0u);
        EXPECT_GT(tail.size(), newline + 1);
        EXPECT_EQ(tail.find('\n', newline + 1), std::string::npos);
        EXPECT_STREQ(s.plugin().ReturnLabel(language), "Vexo Area") << language;
    }
}

TEST(AreaRun, SpecimenModel) {
    // Points (0,2,0), (4,1,3), (-1,5,2): corners (-1,1,3), (4,1,3), (4,1,0), (-1,1,0).
    ToolRow row;
    row.name = "three points";
    row.input = ThreePoints();
    row.requests = kAllRequests;
    row.output = WithRectangle(ThreePoints(), -1, 1, 0, 4, 3);
    const auto run = RunToolRow(kArea, row);
    // Stops here on a wrong count, since the lines below index the list directly.
    ASSERT_EQ(run.requests.size(), 6u);
    EXPECT_EQ(run.requests[3].count, 3);  // F + 2
    EXPECT_EQ(run.requests[4].count, 7);  // P + 4
    EXPECT_EQ(run.requests[5].count, 2);  // D + 2
    // A read reports the size of the table before the run, while a write above reports the whole
    // new table and not just what was appended: 1 + 2 faces, 3 + 4 points.
    EXPECT_EQ(run.requests[0].count, 1);
    EXPECT_EQ(run.requests[1].count, 3);
    EXPECT_EQ(run.requests[2].count, 0);
}

// A row's position here becomes its test name. Seven rows come before the refusals, so a refusal
// at request n runs as row n + 6, and inserting a row renames those after it.
std::vector<ToolRow> Rows() {
    std::vector<ToolRow> rows;
    {
        ToolRow r;
        r.name = "single point: four coinciding corners, degenerate faces";
        // Object 4 and selection 1 are set so that a corner copying them from the model's point
        // would differ from the expected zeros.
        r.input.points = {P(2, -3, 5, 4, 1)};
        r.input.faces = {FaceRecord{{0, 0, 0}, 1, 2}};
        r.requests = kAllRequests;
        r.output = WithRectangle(r.input, 2, -3, 5, 2, 5);
        rows.push_back(r);
    }
    {
        ToolRow r;
        r.name = "points outside every face still bound the rectangle";
        // The face uses only the first three points, which alone would give x from 0 to 1. The
        // bounds -10 to 30 in x, -2 in y and -40 to 20 in z come from the two loose points.
        r.input.points = {P(0, 0, 0), P(1, 0, 0), P(0, 0, 1), P(-10, 7, 20), P(30, -2, -40)};
        r.input.faces = {FaceRecord{{0, 1, 2}, 0x50C1, 0x9B9B9B}};
        r.requests = kAllRequests;
        r.output = WithRectangle(r.input, -10, -2, -40, 30, 20);
        rows.push_back(r);
    }
    {
        ToolRow r;
        r.name = "existing dimensions and every other byte are copied unchanged";
        r.input = ThreePoints();
        // Non-default values in the members that P() leaves at 0, so a tool that rebuilds records
        // instead of copying them is caught.
        r.input.points[1] = PointRecord{4, 1, 3, 2, 99, 5};
        r.input.faces.push_back(FaceRecord{{2, 1, 0}, static_cast<std::int32_t>(0xFFFFFFFF), -7});
        r.input.dimensions = {DimensionRecord{{0, 2}}, DimensionRecord{{1, 1}}};
        r.input.normals = {NormalRecord{0, 1, 0, 0, 0, 1}};
        r.input.texture_names.resize(1);
        r.input.texture_faces = {TextureFaceRecord{3, 0, 1, {{1, 2}, {3, 4}, {5, 6}}}};
        r.requests = kAllRequests;
        // Built from r.input, so the expected tables hold all the extra records first and the new
        // ones after them.
        r.output = WithRectangle(r.input, -1, 1, 0, 4, 3);
        rows.push_back(r);
    }
    {
        ToolRow r;
        r.name = "only a strictly smaller value replaces a bound: -0 after +0 keeps +0";
        // -0.0f < 0.0f is false, so the first point's +0 stays the bound. The two zeros compare
        // equal as floats, and only their bytes tell them apart.
        r.input.points = {P(0.0f, 0.0f, 0.0f), P(0.0f, 1, 0.0f), P(-0.0f, -0.0f, -0.0f)};
        r.input.faces = {FaceRecord{{0, 1, 2}, 0, 0}};
        r.requests = kAllRequests;
        r.output = WithRectangle(r.input, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        rows.push_back(r);
    }
    {
        ToolRow r;
        r.name = "the tool ignores the edit mode and its argument";
        r.input = ThreePoints();
        r.edit_mode = 5;
        // Not a usable address: the tool must not read through the argument.
        r.argument = reinterpret_cast<const char*>(0x1234);
        r.requests = kAllRequests;
        r.output = WithRectangle(ThreePoints(), -1, 1, 0, 4, 3);
        rows.push_back(r);
    }
    {
        ToolRow r;
        r.name = "no faces: the information box and nothing more";
        r.input.points = {P(1, 2, 3)};
        r.input.dimensions = {DimensionRecord{{0, 0}}};
        r.requests = {HM_GETFACES};
        r.boxes = {Box{ToCp1251("Модель не содержит граней"), "Edge Splitter", MB_OK | MB_ICONINFORMATION}};
        // An empty model counts as a completed run, unlike the next row, where faces without
        // points end in failure and 0.
        r.result = 1;
        rows.push_back(r);
    }
    {
        ToolRow r;
        r.name = "faces without points are refused, nothing sent";
        r.input.faces = {FaceRecord{{0, 1, 2}, 0, 0}};
        // All three tables are read before the run gives up.
        r.requests = {HM_GETFACES, HM_GETPOINTS, HM_GETDIMENSIONS};
        r.boxes = {FailureBox()};
        r.result = 0;
        r.violations_expected = true;  // the input itself is broken
        rows.push_back(r);
    }
    // A refusal at each of the six requests: the failure box, 0, nothing sent afterwards;
    // tables set before the refusal stay delivered.
    for (std::size_t n = 1; n <= 6; ++n) {
        ToolRow r = vexo::tooltest::RefusalRow(n, ThreePoints(), kAllRequests);
        const host::Tables done = WithRectangle(ThreePoints(), -1, 1, 0, 4, 3);
        host::Tables out = ThreePoints();
        // At n = 5 only the faces have arrived, and they name points 3 to 6 while the model still
        // has three. At n = 6 the points are there as well. The dimensions never change, because
        // their request is the last one.
        if (n > 4) out.faces = done.faces;
        if (n > 5) out.points = done.points;
        // Faces delivered without their points break the invariants until the next run.
        r.violations_expected = n == 5;
        r.output = out;
        rows.push_back(r);
    }
    return rows;
}

class AreaRows : public ::testing::TestWithParam<ToolRow> {};

TEST_P(AreaRows, Run) { RunToolRow(kArea, GetParam()); }

// Named by index because the descriptive row names hold spaces and punctuation, which googletest
// does not accept in test names.
INSTANTIATE_TEST_SUITE_P(Cases, AreaRows, ::testing::ValuesIn(Rows()), [](const auto& p) {
    return "row" + std::to_string(p.index);
});

TEST(AreaRun, EmptyDimensionTableDeliveredAsNull) {
    vexo::test::Session s(kArea);
    ASSERT_TRUE(s.loaded());
    // ThreePoints() has no dimensions, so that is the table the tool receives as null. It must
    // treat this as zero entries and still append its two.
    s.host().DeliverEmptyAsNull(true);
    static_cast<host::Tables&>(s.model()) = ThreePoints();
    const auto r = s.Run();
    EXPECT_EQ(r.result, 1);
    vexo::test::ExpectTablesEqual(s.model(), WithRectangle(ThreePoints(), -1, 1, 0, 4, 3));
}

TEST(AreaRun, SecondRunAddsARectangleWithTheSameCorners) {
    vexo::test::Session s(kArea);
    ASSERT_TRUE(s.loaded());
    static_cast<host::Tables&>(s.model()) = ThreePoints();
    ASSERT_EQ(s.Run().result, 1);
    ASSERT_EQ(s.Run().result, 1);
    // The first run's corners lie on the existing bounds and so do not move them. The second run
    // starts at p = 7 and ends with 11 points, 5 faces and 4 dimensions.
    const host::Tables once = WithRectangle(ThreePoints(), -1, 1, 0, 4, 3);
    vexo::test::ExpectTablesEqual(s.model(), WithRectangle(once, -1, 1, 0, 4, 3));
}

TEST(AreaRun, BoundsAreCopiedCoordinates) {
    // Values that no arithmetic would reproduce exactly must come through bit for bit.
    vexo::test::Session s(kArea);
    ASSERT_TRUE(s.loaded());
    // The smallest positive float, which any scaling down would turn into 0.
    const float tiny = std::nextafter(0.0f, 1.0f);
    // Close to the top of the float range, so a width such as big - (-big) would overflow to
    // infinity.
    const float big = std::nextafter(3.0e38f, 0.0f);
    s.model().points = {P(tiny, big, -big), P(-tiny, -big, 0.1f)};
    s.model().faces = {FaceRecord{{0, 1, 1}, 0, 0}};
    ASSERT_EQ(s.Run().result, 1);
    ASSERT_EQ(s.model().points.size(), 6u);
    // Two points were there before, so index 3 is the second appended corner. It takes x from
    // point 0, and y and z from point 1.
    const PointRecord& c = s.model().points[3];  // greatest x, least y, greatest z
    EXPECT_EQ(std::memcmp(&c.x, &tiny, 4), 0);
    const float low = -big;
    EXPECT_EQ(std::memcmp(&c.y, &low, 4), 0);
    const float z = 0.1f;
    EXPECT_EQ(std::memcmp(&c.z, &z, 4), 0);
}

}  // namespace
