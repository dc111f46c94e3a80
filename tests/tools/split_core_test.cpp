// The shared face division over in-memory tables: the cases of the division table, the
// new points' normals, bindings and object numbers, texture corner codes, and the indexed
// lookups against the linear-search reference on random meshes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "splitcore/split.hpp"
#include "tool_tables.hpp"

namespace vexo::split {
namespace {

using tooltest::Tables;
using tooltest::face;
using tooltest::point;
using tooltest::same_bytes;

// Holds the tables a run produced plus its edge count, so a test reads input and output through
// the same field names.
struct Result : Tables {
    std::size_t edges = 0;
};

// Packs the tables in the order the initialiser needs: faces, points, texture faces, bindings,
// normals. That is not the order in which the tests fill them.
Received received(const Tables& m) {
    return {m.faces, m.points, m.texture_faces, m.bindings, m.normals};
}

// Runs one whole division and copies the outcome out of the run, leaving `m` as the untouched
// input to compare against. Faces are divided first, which settles the edges; the points for those
// edges are made second. The index check is a non-fatal expectation, so an invalid table is
// reported but the division still goes ahead.
Result divide(const Tables& m, Lookup lookup = Lookup::Indexed) {
    const Received in = received(m);
    EXPECT_TRUE(indices_valid(in));
    Run run(in, lookup);
    run.divide_faces();
    run.make_new_points(place_midpoint, nullptr);
    Result r;
    r.faces = run.faces;
    r.texture_faces = run.texture_faces;
    r.points = run.points;
    r.normals = run.normals;
    r.bindings = run.bindings;
    r.edges = run.edge_count();
    return r;
}

// Reduces faces to their corner triples. Comparing these checks both the order of the pieces and
// the order of corners within each one, which carries the winding; flags and colour are left to
// separate checks.
std::vector<std::array<int, 3>> corners(const std::vector<FaceRecord>& faces) {
    std::vector<std::array<int, 3>> out;
    for (const FaceRecord& f : faces) out.push_back({f.point[0], f.point[1], f.point[2]});
    return out;
}

// The two faces name their common edge in opposite directions, 1-2 and 2-1, and both must arrive
// at the same new point. Only points 1 and 2 are selected, so each face is cut in two and four
// faces share the five points.
TEST(SplitDivision, SharedEdgeMakesOnePointUsedByBothFaces) {
    Tables m;
    m.points = {point(0, 0, 0), point(1, 0, 0, 1), point(0, 1, 0, 1), point(1, 1, 0)};
    m.faces = {face(0, 1, 2), face(2, 1, 3)};
    const Result r = divide(m);
    // New points are numbered from the end of the received ones: four points come in, so the first
    // new one is 4.
    const int p = 4;
    EXPECT_EQ(corners(r.faces),
              (std::vector<std::array<int, 3>>{{0, 1, p}, {0, p, 2}, {2, p, 3}, {p, 1, 3}}));
    ASSERT_EQ(r.points.size(), 5u);
    EXPECT_EQ(r.edges, 1u);
    EXPECT_FLOAT_EQ(r.points[4].x, 0.5f);
    EXPECT_FLOAT_EQ(r.points[4].y, 0.5f);
}

// With all three corners selected, a face gives three corner pieces and then the middle one, each
// wound like the original. The new points follow the edges around the face: p on 0-1, p+1 on 1-2
// and p+2 on 2-0.
TEST(SplitDivision, FourWaySplitMakesPointsInEdgeOrder) {
    Tables m;
    m.points = {point(0, 0, 0, 1), point(2, 0, 0, 1), point(0, 4, 0, 1)};
    // Distinctive flags and colour, because each of the four pieces has to inherit both from the
    // divided face.
    m.faces = {face(0, 1, 2, 0x30C1, 0x123456)};
    const Result r = divide(m);
    const int p = 3;
    EXPECT_EQ(corners(r.faces), (std::vector<std::array<int, 3>>{
                                    {0, p, p + 2}, {p, 1, p + 1}, {p + 2, p + 1, 2}, {p, p + 1, p + 2}}));
    for (const FaceRecord& f : r.faces) {
        EXPECT_EQ(f.flags, 0x30C1);
        EXPECT_EQ(f.colour, 0x123456);
    }
    ASSERT_EQ(r.points.size(), 6u);
    const float expected[3][3] = {{1, 0, 0}, {1, 2, 0}, {0, 2, 0}};  // mid(0,1), mid(1,2), mid(2,0)
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(r.points[3 + k].x, expected[k][0]);
        EXPECT_EQ(r.points[3 + k].y, expected[k][1]);
        EXPECT_EQ(r.points[3 + k].z, expected[k][2]);
        // A new point is itself selected, so a later run over the result can divide the pieces
        // again.
        EXPECT_EQ(r.points[3 + k].selected, 1);
        EXPECT_EQ(r.points[3 + k].reserved, 0);
    }
}

// Each two-corner case, with its pieces and texture corner codes.
struct TwoCornerCase {
    // Also becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores, and must differ between cases.
    const char* name;
    // Selection values of the three corners; zero means not selected.
    int s0, s1, s2;
    std::vector<std::array<int, 3>> pieces;  // 3 = the new point
    // One triple for each piece, saying where its texture corners come from. A code below 3 is
    // that original corner; 9ij is the midpoint of corners i and j, so 912 lies between 1 and 2.
    // The leading 9 keeps 901 apart from plain corner 1.
    std::vector<std::array<int, 3>> codes;
};

// Printed by name: googletest would otherwise dump the bytes, padding included.
void PrintTo(const TwoCornerCase& c, std::ostream* os) { *os << c.name; }

class SplitTwoCorners : public ::testing::TestWithParam<TwoCornerCase> {};

TEST_P(SplitTwoCorners, PiecesAndCornerCodes) {
    const TwoCornerCase& c = GetParam();
    Tables m;
    m.points = {point(0, 0, 0, c.s0), point(4, 0, 0, c.s1), point(0, 4, 0, c.s2)};
    m.faces = {face(0, 1, 2)};
    m.texture_faces = {tooltest::texture_face(0, 7, {{{0, 0}, {100, 10}, {20, 200}}})};
    const Result r = divide(m);
    EXPECT_EQ(corners(r.faces), c.pieces);
    // Fatal on a mismatch, since the loop below indexes the result by the number of expected
    // codes.
    ASSERT_EQ(r.texture_faces.size(), c.codes.size());
    const auto& src = m.texture_faces[0].uv;
    for (std::size_t n = 0; n < c.codes.size(); ++n) {
        EXPECT_EQ(r.texture_faces[n].face, static_cast<int>(n));
        EXPECT_EQ(r.texture_faces[n].texture, 7);
        for (int k = 0; k < 3; ++k) {
            const int code = c.codes[n][k];
            // Splits a midpoint code into its two corners: 920 gives 92 % 10 = 2 here and 920 % 10
            // = 0 below. A plain corner sets i and j alike, so the average that follows returns
            // its own coordinates and one formula serves both kinds.
            const int i = code < 3 ? code : code / 10 % 10;
            const int j = code < 3 ? code : code % 10;
            // For code 901 this expects (0 + 100) / 2 = 50, and 5 for the second coordinate. Every
            // sum in this mapping is even, so rounding plays no part here.
            EXPECT_EQ(r.texture_faces[n].uv[k][0], (src[i][0] + src[j][0]) / 2) << n << " corner " << k;
            EXPECT_EQ(r.texture_faces[n].uv[k][1], (src[i][1] + src[j][1]) / 2) << n << " corner " << k;
        }
    }
}

// The two-edge cases differ in which corner stays opposite the cut, and each expects its own piece
// order. In "one" the single selected corner has the value 5, which would mislead code that added
// the selections up instead of testing each against zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTwoCorners,
    ::testing::Values(TwoCornerCase{"s0s1", 1, 1, 0, {{0, 3, 2}, {3, 1, 2}}, {{0, 901, 2}, {901, 1, 2}}},
                      TwoCornerCase{"s1s2", 0, 1, 1, {{0, 1, 3}, {0, 3, 2}}, {{0, 1, 912}, {0, 912, 2}}},
                      TwoCornerCase{"s2s0", 1, 0, 1, {{0, 1, 3}, {3, 1, 2}}, {{0, 1, 920}, {920, 1, 2}}},
                      TwoCornerCase{"one", 0, 5, 0, {{0, 1, 2}}, {{0, 1, 2}}},
                      TwoCornerCase{"none", 0, 0, 0, {{0, 1, 2}}, {{0, 1, 2}}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// Integer division drops the fraction on both sides of zero: (10 + 13) / 2 is 11, and (-3 + 0) / 2
// is -1, where a shift or a floor would give -2.
TEST(SplitDivision, TextureMidpointsTruncateTowardZero) {
    Tables m;
    m.points = {point(0, 0, 0, 1), point(1, 0, 0, 1), point(0, 1, 0)};
    m.faces = {face(0, 1, 2)};
    m.texture_faces = {tooltest::texture_face(0, 0, {{{10, 20}, {13, 25}, {0, 0}}}),
                       tooltest::texture_face(1, 0, {{{-3, -4}, {0, 0}, {0, 0}}})};
    // A second face over the same corners, so that the negative mapping has a face to belong to.
    // Its pieces are faces 2 and 3, which is why the third mapping is expected under index 2.
    m.faces.push_back(face(0, 1, 2));
    const Result r = divide(m);
    ASSERT_EQ(r.texture_faces.size(), 4u);
    EXPECT_EQ(r.texture_faces[0].uv[1][0], 11);
    EXPECT_EQ(r.texture_faces[0].uv[1][1], 22);
    EXPECT_EQ(r.texture_faces[2].uv[1][0], -1);
    EXPECT_EQ(r.texture_faces[2].uv[1][1], -2);
    EXPECT_EQ(r.texture_faces[2].face, 2);
}

TEST(SplitDivision, UnchangedFaceKeepsItsMappingUnderItsNewIndex) {
    Tables m;
    m.points = {point(0, 0, 0, 1), point(1, 0, 0, 1), point(0, 1, 0), point(5, 5, 5, 1), point(5, 5, 6)};
    m.faces = {face(0, 1, 2), face(2, 3, 4, 0x50C1, 0x9B9B9B)};
    // Mapping of face 1, then a second one of the same face: only the first counts.
    TextureFaceRecord t = tooltest::texture_face(1, 3, {{{1, 2}, {3, 4}, {5, 6}}});
    // A non-zero reserved value makes the byte comparison below fail if the copy clears the field
    // or builds the record afresh.
    t.reserved = 0x5A5A;
    m.texture_faces = {t, tooltest::texture_face(1, 9, {{{9, 9}, {9, 9}, {9, 9}}})};
    const Result r = divide(m);
    // Face 0 (corners 0, 1 selected) becomes two unmapped pieces; face 1 (one corner) is copied.
    ASSERT_EQ(r.faces.size(), 3u);
    EXPECT_TRUE(same_bytes(std::vector<FaceRecord>{r.faces[2]}, std::vector<FaceRecord>{m.faces[1]}));
    ASSERT_EQ(r.texture_faces.size(), 1u);
    TextureFaceRecord expected = t;
    expected.face = 2;
    EXPECT_TRUE(same_bytes(r.texture_faces, std::vector<TextureFaceRecord>{expected}));
}

TEST(SplitNewPoints, NormalsAverageOrCopyOrNone) {
    Tables m;
    m.points = {point(0, 0, 0, 1), point(2, 0, 0, 1), point(0, 2, 0, 1), point(2, 2, 0, 1)};
    m.faces = {face(0, 1, 3), face(0, 2, 3)};
    // Point 0 has two normals (the first counts), point 1 one, points 2 and 3 none.
    m.normals = {tooltest::normal(1, 1, 0, 0), tooltest::normal(0, 0, 1, 0), tooltest::normal(0, 9, 9, 9)};
    const Result r = divide(m);
    // Edge list: (0,1), (1,3), (0,3), (0,2), (2,3) -> new points 4 to 8.
    ASSERT_EQ(r.edges, 5u);
    // Three received normals stay in front and four are added: five edges were cut, but the one
    // between points 2 and 3 has no normal to take.
    ASSERT_EQ(r.normals.size(), 3u + 4u);
    EXPECT_TRUE(same_bytes(std::vector<NormalRecord>(r.normals.begin(), r.normals.begin() + 3), m.normals));
    const auto at = [&](int point_index) -> const NormalRecord* {
        for (const NormalRecord& n : r.normals)
            if (n.point == point_index) return &n;
        return nullptr;
    };
    const NormalRecord* averaged = at(4);  // (0,1,0) and (1,0,0)
    ASSERT_NE(averaged, nullptr);
    // The average is left as it comes and is not scaled back to unit length: (0.5, 0.5, 0) is
    // about 0.71 long.
    EXPECT_EQ(averaged->x, 0.5f);
    EXPECT_EQ(averaged->y, 0.5f);
    EXPECT_EQ(averaged->z, 0.0f);
    EXPECT_EQ(averaged->reserved0, 0);
    EXPECT_EQ(averaged->reserved1, 0);
    const NormalRecord* copied = at(7);  // edge 0-2: only 0 has one, its first
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->x, 0.0f);
    EXPECT_EQ(copied->y, 1.0f);
    EXPECT_EQ(copied->z, 0.0f);
    ASSERT_NE(at(5), nullptr);
    // Edge 1-3 has a normal at point 1 only, so that one is taken whole rather than halved.
    EXPECT_EQ(at(5)->x, 1.0f);
    EXPECT_EQ(at(8), nullptr);  // edge 2-3: neither end has a normal
    // Normals are appended in edge order. The last edge adds none, so the table ends with the
    // normal of point 7, not 8.
    EXPECT_EQ(r.normals.back().point, 7);
}

TEST(SplitNewPoints, BindingPrefersLowerEndPointAndObjectNumberFallsBack) {
    Tables m;
    m.points = {point(0, 0, 0, 1), point(1, 0, 0, 1), point(0, 1, 0, 1), point(1, 1, 0, 1)};
    // Object 0 counts as having no object, which forces the fallback to the other end on the two
    // edges that start at this point.
    m.points[0].object = 0;
    m.points[1].object = 4;
    m.points[2].object = 2;
    m.points[3].object = 3;
    m.faces = {face(0, 1, 2), face(1, 3, 2)};
    m.bindings = {BindingRecord{77, 5, 1}, BindingRecord{0, 8, 2}, BindingRecord{0, 6, 1}};
    const Result r = divide(m);
    // Edges: (0,1) (1,2) (0,2) (1,3) (2,3).
    ASSERT_EQ(r.edges, 5u);
    // The lower end's object wins unless it is 0. Edge 0-1 therefore takes 4 from point 1, while
    // edge 2-3 takes 2 and ignores the 3 of its upper end.
    const int expected_object[5] = {4, 4, 2, 4, 2};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(r.points[4 + k].object, expected_object[k]) << k;
    ASSERT_EQ(r.bindings.size(), 3u + 5u);
    const int expected_connection[5] = {5, 5, 8, 5, 8};  // only hi bound; both: lo's first one
    for (int k = 0; k < 5; ++k) {
        const BindingRecord& b = r.bindings[3 + k];
        // The received binding of point 1 carries 77 here; new bindings take over the connection
        // alone and start with 0.
        EXPECT_EQ(b.reserved, 0);
        EXPECT_EQ(b.connection, expected_connection[k]) << k;
        EXPECT_EQ(b.point, 4 + k);
    }
}

// The sum 3.0e38 + 3.0e38 is beyond the largest float, about 3.4e38, and would become infinite in
// single precision. In double it is halved back to a value that fits.
TEST(SplitNewPoints, MidpointIsFormedInDoublePrecision) {
    Tables m;
    m.points = {point(3.0e38f, -3.0e38f, 1, 1), point(3.0e38f, -3.0e38f, 2, 1), point(0, 0, 0)};
    m.faces = {face(0, 1, 2)};
    const Result r = divide(m);
    ASSERT_EQ(r.points.size(), 4u);
    EXPECT_EQ(r.points[3].x, 3.0e38f);
    EXPECT_EQ(r.points[3].y, -3.0e38f);
    EXPECT_EQ(r.points[3].z, 1.5f);
}

// Calls the run's operations one by one, without dividing anything, and holds both lookups to the
// same answers.
TEST(SplitLookups, ExportedOperationsKeepTheirMeaning) {
    Tables m;
    m.points = {point(0, 0, 0), point(1, 0, 0), point(0, 1, 0)};
    m.faces = {face(0, 1, 2)};
    m.normals = {tooltest::normal(2, 0, 0, 1), tooltest::normal(2, 1, 0, 0)};
    m.bindings = {BindingRecord{0, 0, 1}};
    m.texture_faces = {tooltest::texture_face(0, 0, {{{2, 4}, {6, 8}, {10, 12}}})};
    for (const Lookup lookup : {Lookup::Indexed, Lookup::Linear}) {
        split::Run run(received(m), lookup);
        // The pair is unordered and registering it again is harmless: 2-1 and 1-2 both return 3,
        // the first index after the three received points. The next distinct edge gets 4, and
        // refused pairs add nothing to the edge count.
        EXPECT_EQ(run.AddNewPoint(2, 1), 3);
        EXPECT_EQ(run.AddNewPoint(1, 2), 3);
        EXPECT_EQ(run.AddNewPoint(0, 2), 4);
        EXPECT_EQ(run.AddNewPoint(0, 3), -1);  // not a point of the model
        EXPECT_EQ(run.AddNewPoint(-1, 0), -1);
        EXPECT_EQ(run.edge_count(), 2u);
        // The result is a position in the normal table, not a point number. Point 2 has two
        // normals and the first is reported; -1 means none, also for a negative point.
        EXPECT_EQ(run.FindNormal(2), 0);
        EXPECT_EQ(run.FindNormal(0), -1);
        EXPECT_EQ(run.FindNormal(-4), -1);
        EXPECT_EQ(run.FindConnect(1), 0);
        EXPECT_EQ(run.FindConnect(2), -1);
        EXPECT_EQ(run.FindTexConnect(0), 0);
        EXPECT_EQ(run.FindTexConnect(1), -1);
        // Copies record 0 for face 5 and then applies a code to each corner. Code 2 takes corner
        // 2, (10, 12); 920 averages corners 2 and 0 to ((10 + 2) / 2, (12 + 4) / 2) = (6, 8). The
        // untouched middle corner also happens to be (6, 8).
        run.AddTexConnect(5, 0, 2, 7, 920);  // 7 is no code: that corner stays as copied
        run.AddTexConnect(6, 1, 0, 1, 2);    // no such record: nothing appended
        ASSERT_EQ(run.texture_faces.size(), 1u);
        const TextureFaceRecord& t = run.texture_faces[0];
        EXPECT_EQ(t.face, 5);
        EXPECT_EQ(t.uv[0][0], 10);
        EXPECT_EQ(t.uv[0][1], 12);
        EXPECT_EQ(t.uv[1][0], 6);
        EXPECT_EQ(t.uv[1][1], 8);
        EXPECT_EQ(t.uv[2][0], 6);
        EXPECT_EQ(t.uv[2][1], 8);
    }
}

// Every case starts from fresh valid tables and breaks a single index. The check before spoiling
// shows that the refusal comes from that one change. Corner 3 is the nearest bad value above, as
// three points end at index 2.
TEST(SplitValidation, IndicesOutsideTheirTablesAreRefused) {
    struct Case {
        const char* name;
        void (*spoil)(Tables&);
    };
    const Case cases[] = {
        {"face corner past the points", [](Tables& m) { m.faces[0].point[2] = 3; }},
        {"negative face corner", [](Tables& m) { m.faces[0].point[0] = -1; }},
        {"normal of no point", [](Tables& m) { m.normals.push_back(tooltest::normal(3, 0, 1, 0)); }},
        {"binding of no point", [](Tables& m) { m.bindings.push_back(BindingRecord{0, 0, -2}); }},
    };
    for (const Case& c : cases) {
        Tables m;
        m.points = {point(0, 0, 0, 1), point(1, 0, 0, 1), point(0, 1, 0, 1)};
        m.faces = {face(0, 1, 2)};
        EXPECT_TRUE(indices_valid(received(m))) << c.name;
        c.spoil(m);
        EXPECT_FALSE(indices_valid(received(m))) << c.name;
    }
}

// Unlike a bad face corner, a mapping with a bad face index does not make the tables invalid:
// `divide` still expects them to pass. Only the third mapping belongs to a face, and it yields one
// mapping for each of the two pieces.
TEST(SplitValidation, MappingsOfNoFaceAreLeftOut) {
    Tables m;
    m.points = {point(0, 0, 0, 1), point(1, 0, 0, 1), point(0, 1, 0)};
    m.faces = {face(0, 1, 2)};
    m.texture_faces = {tooltest::texture_face(1, 0, {}), tooltest::texture_face(-1, 0, {}),
                       tooltest::texture_face(0, 3, {{{2, 4}, {6, 8}, {0, 0}}})};
    for (const Lookup lookup : {Lookup::Indexed, Lookup::Linear}) {
        const Result r = divide(m, lookup);
        ASSERT_EQ(r.texture_faces.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(r.texture_faces[k].face, static_cast<int>(k));
            EXPECT_EQ(r.texture_faces[k].texture, 3);
        }
        EXPECT_EQ(r.texture_faces[0].uv[1][0], 4);  // mid(2, 6)
        // The exported lookup still finds them, as a scan from the start would.
        const split::Run run(received(m), lookup);
        EXPECT_EQ(run.FindTexConnect(1), 0);
        EXPECT_EQ(run.FindTexConnect(-1), 1);
        EXPECT_EQ(run.FindTexConnect(0), 2);
        EXPECT_EQ(run.FindTexConnect(7), -1);
    }
}

// Random meshes with random selections, duplicate and missing normals, bindings and
// mappings: the indexed run must give the very bytes of the linear-search reference.
TEST(SplitLookups, IndexedRunEqualsLinearReferenceOnRandomMeshes) {
    // The fixed seed lets a failing trial, named by its number, be repeated with the same build.
    std::mt19937 random(12345);
    for (int trial = 0; trial < 60; ++trial) {
        const int point_count = 3 + static_cast<int>(random() % 60);
        const int face_count = 1 + static_cast<int>(random() % 120);
        // Corners are drawn independently, so a face may name the same point twice, and several
        // faces may share an edge.
        std::uniform_int_distribution<int> any_point(0, point_count - 1);
        std::uniform_real_distribution<float> coord(-10, 10);
        Tables m;
        for (int i = 0; i < point_count; ++i) {
            // About two points in three are selected, enough to mix undivided, two-way and
            // four-way faces.
            m.points.push_back(point(coord(random), coord(random), coord(random), random() % 3 != 0));
            // Zero is among the objects so that the fallback to the other end point is exercised
            // too.
            m.points.back().object = static_cast<int>(random() % 3);
        }
        for (int i = 0; i < face_count; ++i) {
            m.faces.push_back(face(any_point(random), any_point(random), any_point(random),
                                   static_cast<int>(random()), static_cast<int>(random())));
        }
        for (int i = 0; i < point_count; ++i) {
            // Each normal goes to a randomly drawn point instead of point i. That is what leaves
            // some points with several and others with none; the bindings below work the same way.
            if (random() % 2) m.normals.push_back(tooltest::normal(any_point(random), coord(random), coord(random), 0));
            if (random() % 2) m.bindings.push_back(BindingRecord{static_cast<int>(random()), static_cast<int>(random() % 9),
                                                                 any_point(random)});
        }
        for (int i = 0; i < face_count; ++i) {
            if (random() % 3 == 0) continue;
            // Negative texels are included so that truncation toward zero is compared as well.
            std::uniform_int_distribution<int> texel(-300, 300);
            m.texture_faces.push_back(tooltest::texture_face(
                static_cast<int>(random() % face_count), static_cast<int>(random() % 4),
                {{{texel(random), texel(random)}, {texel(random), texel(random)}, {texel(random), texel(random)}}}));
        }
        // Both runs divide the same unchanged tables, so any difference comes from the lookup
        // alone. Comparing bytes also catches a different order of records, which a comparison by
        // content could miss.
        const Result indexed = divide(m, Lookup::Indexed);
        const Result linear = divide(m, Lookup::Linear);
        EXPECT_EQ(indexed.edges, linear.edges) << trial;
        EXPECT_TRUE(same_bytes(indexed.faces, linear.faces)) << trial;
        EXPECT_TRUE(same_bytes(indexed.texture_faces, linear.texture_faces)) << trial;
        EXPECT_TRUE(same_bytes(indexed.points, linear.points)) << trial;
        EXPECT_TRUE(same_bytes(indexed.normals, linear.normals)) << trial;
        EXPECT_TRUE(same_bytes(indexed.bindings, linear.bindings)) << trial;

        // Fresh runs over the received tables, because `divide` returns only tables and the
        // lookups need a live run. The ranges go one step past each end, so both lookups must also
        // agree on indices that name nothing.
        split::Run a(received(m), Lookup::Indexed), b(received(m), Lookup::Linear);
        for (int p = -1; p <= point_count; ++p) {
            EXPECT_EQ(a.FindNormal(p), b.FindNormal(p));
            EXPECT_EQ(a.FindConnect(p), b.FindConnect(p));
        }
        for (int f = -1; f <= face_count; ++f) EXPECT_EQ(a.FindTexConnect(f), b.FindTexConnect(f));
    }
}

}  // namespace
}  // namespace vexo::split
