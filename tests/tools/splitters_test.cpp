// Both splitter plug-ins, built and loaded by the reference host: texts, the order of
// requests, the divided tables, the messages, refusals and broken received tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "splitcore/smooth.hpp"
#include "splitcore/split.hpp"
#include "tool_rows.hpp"
#include "tool_tables.hpp"
#include "vexo_test/harness.hpp"

namespace vexo {
namespace {

using test::Box;
using tooltest::InfoBox;
using tooltest::WrongModeBox;
using test::Req;
using test::ToCp1251;
using test::ToolRow;
using tooltest::connection;
using tooltest::face;
using tooltest::normal;
using tooltest::point;
using tooltest::texture_face;

// Where each tool puts a new point: the edge splitter at the midpoint, the soft splitter
// smoothed by the dialog's initial 50 percent.
split::Vec3 Midpoint(const PointRecord& a, const PointRecord& e, const NormalRecord*, const NormalRecord*) {
    return split::midpoint(a, e);
}
split::Vec3 Smoothed50(const PointRecord& a, const PointRecord& e, const NormalRecord* na, const NormalRecord* ne) {
    return smooth::smoothed_point(a, e, na, ne, 0.5f);
}

struct Tool {
    const char* deliverable;
    const char* no_edge_caption;
    split::Vec3 (*place)(const PointRecord&, const PointRecord&, const NormalRecord*, const NormalRecord*);
};

const Tool kTools[] = {{"EdgeSplitter", "Edge Splitter", Midpoint}, {"SoftSplitter", "Soft Splitter", Smoothed50}};

PointRecord NewPoint(const Tool& tool, const test::Tables& in, int lo, int hi, const NormalRecord* na,
                     const NormalRecord* ne) {
    const split::Vec3 at = tool.place(in.points[static_cast<std::size_t>(lo)], in.points[static_cast<std::size_t>(hi)],
                                      na, ne);
    PointRecord p = point(at.x, at.y, at.z, 1);
    const int a = in.points[static_cast<std::size_t>(lo)].object;
    p.object = a != 0 ? a : in.points[static_cast<std::size_t>(hi)].object;
    return p;
}

const std::vector<Req> kAllRequests = {Req(HM_COMMAND, HC_GETEDITMODE),
                                       HM_GETFACES,
                                       HM_GETPOINTS,
                                       HM_GETTEXTUREFACES,
                                       HM_GETBINDINGS,
                                       HM_GETNORMALS,
                                       HM_SETFACES,
                                       HM_SETPOINTS,
                                       HM_SETNORMALS,
                                       HM_SETBINDINGS,
                                       HM_SETTEXTUREFACES};

std::vector<Req> FirstRequests(std::size_t n) { return {kAllRequests.begin(), kAllRequests.begin() + n}; }

TextureNameRecord texture_name(const char* name) {
    TextureNameRecord t{};
    std::snprintf(t.name, sizeof t.name, "%s", name);
    return t;
}

// Two faces sharing the edge 1-2, only points 1 and 2 selected; face 1 is mapped (its
// first mapping counts), both end points have normals and bindings.
test::Tables SharedEdgeInput() {
    test::Tables in;
    in.points = {point(0, 0, 0), point(1, 0, 0, 1), point(0, 1, 0, 5), point(1, 1, 0)};
    in.points[1].object = 2;
    in.points[2].object = 3;
    in.faces = {face(0, 1, 2, 0x30C1, 0x112233), face(2, 1, 3, 0x50C1, 0x9B9B9B)};
    TextureFaceRecord t = texture_face(1, 0, {{{-3, -4}, {0, 0}, {10, 20}}});
    t.reserved = 7;
    in.texture_faces = {t, texture_face(1, 0, {{{9, 9}, {9, 9}, {9, 9}}})};
    in.texture_names = {texture_name("crate.bmp")};
    in.normals = {normal(1, 0, 1, 0), normal(2, 1, 0, 0)};
    in.connections = {connection(0, 0, 0, 0), connection(0, 0, 1, 0)};
    in.bindings = {BindingRecord{4, 0, 2}, BindingRecord{0, 1, 1}};
    in.dimensions = {DimensionRecord{{0, 3}}};
    return in;
}

test::Tables SharedEdgeOutput(const Tool& tool) {
    const test::Tables in = SharedEdgeInput();
    test::Tables out = in;
    out.faces = {face(0, 1, 4, 0x30C1, 0x112233), face(0, 4, 2, 0x30C1, 0x112233), face(2, 4, 3, 0x50C1, 0x9B9B9B),
                 face(4, 1, 3, 0x50C1, 0x9B9B9B)};
    out.points.push_back(NewPoint(tool, in, 1, 2, &in.normals[0], &in.normals[1]));  // object of lo = 1
    TextureFaceRecord a = texture_face(2, 0, {{{-3, -4}, {-1, -2}, {10, 20}}});
    TextureFaceRecord b = texture_face(3, 0, {{{-1, -2}, {0, 0}, {10, 20}}});
    a.reserved = b.reserved = 7;
    out.texture_faces = {a, b};
    out.normals.push_back(normal(4, 0.5f, 0.5f, 0));
    out.bindings.push_back(BindingRecord{0, 1, 4});  // lo = 1 has a binding: its connection
    return out;
}

// Printed by name: googletest would otherwise dump the bytes, padding included.
void PrintTo(const Tool& c, std::ostream* os) { *os << c.deliverable; }

class Splitters : public ::testing::TestWithParam<Tool> {};

TEST_P(Splitters, SharedEdgeIsSplitOnceForBothFaces) {
    ToolRow row;
    row.name = "shared edge";
    row.input = SharedEdgeInput();
    row.requests = kAllRequests;
    row.output = SharedEdgeOutput(GetParam());
    const test::RunResult run = test::RunToolRow(GetParam().deliverable, row);
    ASSERT_EQ(run.requests.size(), kAllRequests.size());
    const int counts[] = {4, 5, 3, 3, 2};  // faces, points, normals, bindings, texture faces
    for (int i = 0; i < 5; ++i) EXPECT_EQ(run.requests[6 + i].count, counts[i]) << i;
}

TEST_P(Splitters, FourWaySplitWithEmptyOptionalTables) {
    ToolRow row;
    row.name = "four-way, no mappings, normals or bindings";
    row.input.points = {point(0, 0, 0, 1), point(2, 0, 0, 1), point(0, 2, 0, 1)};
    row.input.faces = {face(0, 1, 2)};
    row.requests = kAllRequests;
    test::Tables out = row.input;
    out.faces = {face(0, 3, 5), face(3, 1, 4), face(5, 4, 2), face(3, 4, 5)};
    for (const auto& [lo, hi] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{0, 2}}) {
        out.points.push_back(NewPoint(GetParam(), row.input, lo, hi, nullptr, nullptr));
    }
    EXPECT_EQ(out.points[5].y, 1.0f);  // mid(2, 0) = (0, 1, 0)
    row.output = out;
    const test::RunResult run = test::RunToolRow(GetParam().deliverable, row);
    ASSERT_EQ(run.requests.size(), kAllRequests.size());
    for (int i = 8; i < 11; ++i) EXPECT_EQ(run.requests[static_cast<std::size_t>(i)].count, 0) << i;
    // Every set carries the address of an array, an empty one included: a host may take a
    // null address for a broken request.
    for (int i = 6; i < 11; ++i) EXPECT_NE(run.requests[static_cast<std::size_t>(i)].first, 0u) << i;
}

TEST_P(Splitters, EmptyTablesDeliveredAsNullPointers) {
    test::Session session(GetParam().deliverable);
    ASSERT_TRUE(session.loaded());
    session.host().DeliverEmptyAsNull(true);
    session.model().points = {point(0, 0, 0, 1), point(2, 0, 0, 1), point(0, 2, 0)};
    session.model().faces = {face(0, 1, 2)};
    const test::RunResult run = session.Run();
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(session.model().faces.size(), 2u);
    EXPECT_EQ(session.model().points.size(), 4u);
}

TEST_P(Splitters, NothingToDoAndWrongMode) {
    const Tool& tool = GetParam();
    {
        ToolRow row;
        row.name = "wrong edit mode";
        row.input = SharedEdgeInput();
        row.edit_mode = 2;
        row.result = 0;
        row.requests = FirstRequests(1);
        row.boxes = {WrongModeBox()};
        test::RunToolRow(tool.deliverable, row);
    }
    {
        ToolRow row;
        row.name = "no faces";
        row.input.points = {point(0, 0, 0, 1)};
        row.requests = FirstRequests(2);
        row.boxes = {InfoBox("Модель не содержит граней", "Edge Splitter")};
        test::RunToolRow(tool.deliverable, row);
    }
    {
        ToolRow row;
        row.name = "no selected edge";
        row.input = SharedEdgeInput();
        row.input.points[1].selected = 0;  // 2 and 3 are selected but share no face
        row.input.points[3].selected = 1;
        row.input.faces = {face(0, 1, 2)};
        row.input.texture_faces.clear();
        row.requests = FirstRequests(6);
        row.boxes = {InfoBox("Не выделено ни одного ребра", tool.no_edge_caption)};
        test::RunToolRow(tool.deliverable, row);
    }
}

// Refusing request n: the failure box, result 0, nothing after it; the tables set before
// the refusal stay delivered.
TEST_P(Splitters, RefusalOfEachRequestInTurn) {
    const test::Tables done = SharedEdgeOutput(GetParam());
    for (std::size_t n = 1; n <= kAllRequests.size(); ++n) {
        ToolRow row = tooltest::RefusalRow(n, SharedEdgeInput(), kAllRequests);
        test::Tables out = row.input;
        if (n > 7) out.faces = done.faces;
        if (n > 8) out.points = done.points;
        if (n > 9) out.normals = done.normals;
        if (n > 10) out.bindings = done.bindings;
        row.output = out;
        row.violations_expected = n == 8;  // new faces delivered, their new point not yet
        test::RunToolRow(GetParam().deliverable, row);
    }
}

// Tables the host should never deliver: the run checks them once, shows the failure and
// sends nothing.
TEST_P(Splitters, ReceivedIndicesOutsideTheirTablesEndTheRun) {
    tooltest::ExpectSpoiledRunsFail(
        GetParam().deliverable, SharedEdgeInput(),
        {
            {"face corner", [](test::Tables& t) { t.faces[1].point[2] = 4; }},
            {"negative face corner", [](test::Tables& t) { t.faces[0].point[0] = -7; }},
            {"normal point", [](test::Tables& t) { t.normals[0].point = 1000000; }},
            {"binding point", [](test::Tables& t) { t.bindings[1].point = 4; }},
        },
        FirstRequests(6));
}

// A mapping whose face index names no face is never looked up, so it cannot lead a run
// outside a table: it is simply left out of the mappings sent back, like every mapping
// after the first of a face.
TEST_P(Splitters, MappingsOfNoFaceAreDropped) {
    for (const int face_index : {2, -1, 1000000}) {
        ToolRow row;
        row.name = "mapping of face " + std::to_string(face_index);
        row.input = SharedEdgeInput();
        TextureFaceRecord stray = texture_face(face_index, 0, {{{1, 1}, {2, 2}, {3, 3}}});
        row.input.texture_faces.insert(row.input.texture_faces.begin(), stray);
        row.requests = kAllRequests;
        row.output = SharedEdgeOutput(GetParam());
        test::RunToolRow(GetParam().deliverable, row);
    }
}

TEST_P(Splitters, SecondRunDividesThePiecesAgain) {
    test::Session session(GetParam().deliverable);
    ASSERT_TRUE(session.loaded());
    static_cast<test::Tables&>(session.model()) = SharedEdgeInput();
    EXPECT_EQ(session.Run().result, 1);
    const std::size_t points = session.model().points.size();
    const test::RunResult again = session.Run();
    EXPECT_EQ(again.result, 1);
    // The new point is selected, so edges 1-4 and 4-2 (and the halves) split further.
    EXPECT_GT(session.model().points.size(), points);
    EXPECT_GT(session.model().faces.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Tools, Splitters, ::testing::ValuesIn(kTools),
                         [](const auto& test_info) { return std::string(test_info.param.deliverable); });

TEST(SplitterTexts, TypeLabelAndDescription) {
    struct Texts {
        const char* deliverable;
        const char* label;
        const char* info;
    };
    const Texts texts[] = {
        {"EdgeSplitter", "Разбить грани по ребрам",
         "Деление выделенных граней по ребрам.\nВыделите точки, образующие ребра граней и они поделяться на 4 (если "
         "выделены 3 ребра), или 2 (выделено 1 ребро) треугольника.\n"},
        {"SoftSplitter", "Разбить со сглаживанием",
         "Деление выделенных граней по ребрам со сглаживанием.\nВыделите точки, образующие ребра граней и они "
         "поделяться на 4 (если выделены 3 ребра), или 2 (выделено 1 ребро) треугольника.  ВНИМАНИЕ : Для "
         "проведения сглаживания необходимо, чтобы модель содержала нормали.\n"},
    };
    for (const Texts& t : texts) {
        SCOPED_TRACE(t.deliverable);
        test::Session session(t.deliverable);
        ASSERT_TRUE(session.loaded());
        host::Plugin& plugin = session.plugin();
        EXPECT_EQ(plugin.GetType(), PLUGIN_TYPE_TOOL);
        for (const int language : {0, 1, 7}) {
            EXPECT_EQ(std::string(plugin.ReturnLabel(language)), ToCp1251(t.label));
            const std::string info = plugin.GetInfo(language);
            const std::string head = ToCp1251(t.info) + ToCp1251("Автор : ");
            EXPECT_EQ(info.substr(0, head.size()), head);
            // Then the author line's end, one line feed and a maker line.
            EXPECT_NE(info.find('\n', head.size()), std::string::npos);
            EXPECT_NE(info.back(), '\n');
        }
    }
}

}  // namespace
}  // namespace vexo
