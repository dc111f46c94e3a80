// The soft splitter's placement arithmetic: the worked examples, the vector helpers with
// their exact single-precision steps, and degenerate geometry that must leave a side
// unsmoothed instead of writing values that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "splitcore/smooth.hpp"
#include "tool_tables.hpp"

namespace vexo::smooth {
namespace {

using tooltest::normal;
using tooltest::point;

const PointRecord kA = point(0, 0, 0);
const PointRecord kE = point(2, 0, 0);

struct Example {
    const char* name;
    bool normal_at_a, normal_at_e;
    NormalRecord na, ne;
    float factor;
    float x, y, z, tolerance;
};

// Printed by name: googletest would otherwise dump the bytes, padding included.
void PrintTo(const Example& c, std::ostream* os) { *os << c.name; }

class SmoothExamples : public ::testing::TestWithParam<Example> {};

TEST_P(SmoothExamples, NewPointLiesWhereTheWorkedExampleSays) {
    const Example& c = GetParam();
    const split::Vec3 p =
        smoothed_point(kA, kE, c.normal_at_a ? &c.na : nullptr, c.normal_at_e ? &c.ne : nullptr, c.factor);
    EXPECT_NEAR(p.x, c.x, c.tolerance);
    EXPECT_NEAR(p.y, c.y, c.tolerance);
    EXPECT_NEAR(p.z, c.z, c.tolerance);
}

const NormalRecord kUp = normal(0, 0, 1, 0);
const NormalRecord kLeanLeft = normal(0, -0.5f, 0.8660254f, 0);
const NormalRecord kLeanRight = normal(1, 0.5f, 0.8660254f, 0);

INSTANTIATE_TEST_SUITE_P(
    Worked, SmoothExamples,
    ::testing::Values(Example{"flat50", true, true, kUp, kUp, 0.5f, 1, 0.000102f, 0, 0.000005f},
                      Example{"bulge50", true, true, kLeanLeft, kLeanRight, 0.5f, 1, 0.2501f, 0, 0.00005f},
                      Example{"bulge100", true, true, kLeanLeft, kLeanRight, 1.0f, 1, 0.5002f, 0, 0.00005f},
                      Example{"bulge0", true, true, kLeanLeft, kLeanRight, 0.0f, 1, 0, 0, 0},
                      Example{"onlyA100", true, false, kLeanLeft, kLeanRight, 1.0f, 0.5670f, 0.2501f, 0, 0.00005f},
                      Example{"none", false, false, kUp, kUp, 0.5f, 1, 0, 0, 0}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(SmoothFlat, OffsetComesFromTheConstantNotFromRounding) {
    // Perpendicular normals at both ends cancel along the edge; what is left is the lift
    // that 1.571 (instead of pi/2) gives: 2 x |d| x 0.5 x sin(0.0002037) / 4 ~= 0.000102.
    const split::Vec3 p = smoothed_point(kA, kE, &kUp, &kUp, 0.5f);
    EXPECT_GT(p.y, 0.0001f);
    EXPECT_LT(p.y, 0.000104f);
    EXPECT_EQ(p.z, 0.0f);
}

TEST(SmoothHelpers, NormalizeDividesByTheRoundedLength) {
    float v[3] = {3, 0, 4};
    normalize(v);
    EXPECT_EQ(v[0], 0.6f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 0.8f);
    float w[3] = {1, 1, 1};
    normalize(w);
    const float length = static_cast<float>(std::sqrt(3.0));
    EXPECT_EQ(w[0], 1.0f / length);
}

TEST(SmoothHelpers, QuaternionAboutAnAxisOfAnyLength) {
    const Quaternion q = set_quaternion(static_cast<float>(M_PI / 2), 0, 0, 5);
    EXPECT_FLOAT_EQ(q.w, std::sqrt(0.5f));
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_FLOAT_EQ(q.z, std::sqrt(0.5f));
}

TEST(SmoothHelpers, MatrixOfAQuarterTurnAboutZ) {
    const Matrix3 m = quaternion_matrix(set_quaternion(static_cast<float>(M_PI / 2), 0, 0, 1));
    const float expected[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], expected[i], 1e-7) << i;
    const Matrix3 identity = quaternion_matrix({1, 0, 0, 0});
    for (int i = 0; i < 9; ++i) EXPECT_EQ(identity.m[i], i % 4 == 0 ? 1.0f : 0.0f) << i;
}

TEST(SmoothHelpers, MulVectorUsesItsOwnFormulaNotThePlainProduct) {
    // Values where r2 z + (x + r1)(y + r0) - r0 r1 - float(xy) and the plain row product
    // round to different floats; the results were worked out independently.
    const Matrix3 m{{-0.5884764790534973f, 0.3483060300350189f, -0.13409975171089172f, -0.6117627024650574f,
                     -0.7911515831947327f, 0.3319150507450104f, -0.4078546464443207f, -0.00040015552076511085f,
                     -0.34930869936943054f}};
    float v[3] = {2.229728937149048f, 2.3980696201324463f, -2.891442060470581f};
    mul_vector(m, v);
    EXPECT_EQ(v[0], -0.08913946151733398f);
    EXPECT_EQ(v[1], -4.221014976501465f);
    EXPECT_EQ(v[2], 0.09964076429605484f);
}

// Degenerate geometry: the side falls back to its end point, so the new point is what an
// unsmoothed side gives and every coordinate stays finite.
struct Degenerate {
    const char* name;
    PointRecord a, e;
    NormalRecord na;  // at A; E has the perpendicular normal kUp
};

void PrintTo(const Degenerate& c, std::ostream* os) { *os << c.name; }

class SmoothDegenerate : public ::testing::TestWithParam<Degenerate> {};

TEST_P(SmoothDegenerate, SideIsNotSmoothedAndNothingIsNotANumber) {
    const Degenerate& c = GetParam();
    split::Vec3 turned{};
    const split::Vec3 pa{c.a.x, c.a.y, c.a.z}, pe{c.e.x, c.e.y, c.e.z};
    EXPECT_FALSE(rotated(pa, pe, c.na, turned));
    const split::Vec3 s = side(pa, pe, &c.na, 1.0f);
    EXPECT_EQ(s.x, pa.x);
    EXPECT_EQ(s.y, pa.y);
    EXPECT_EQ(s.z, pa.z);
    const split::Vec3 with = smoothed_point(c.a, c.e, &c.na, &kUp, 1.0f);
    const split::Vec3 without = smoothed_point(c.a, c.e, nullptr, &kUp, 1.0f);
    EXPECT_TRUE(std::isfinite(with.x) && std::isfinite(with.y) && std::isfinite(with.z));
    EXPECT_EQ(with.x, without.x);
    EXPECT_EQ(with.y, without.y);
    EXPECT_EQ(with.z, without.z);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, SmoothDegenerate,
    ::testing::Values(Degenerate{"zero_length", point(1, 2, 3), point(1, 2, 3), normal(0, 0, 1, 0)},
                      Degenerate{"normal_along_edge", kA, kE, normal(0, 3, 0, 0)},
                      Degenerate{"normal_against_edge", kA, kE, normal(0, -1, 0, 0)},
                      Degenerate{"zero_normal", kA, kE, normal(0, 0, 0, 0)},
                      Degenerate{"cosine_above_one", kA, kE, normal(0, 2, 0.5f, 0)},
                      Degenerate{"cosine_below_minus_one", kA, kE, normal(0, -1.5f, 1, 0)},
                      Degenerate{"nan_normal", kA, kE, normal(0, kNaN, 1, 0)},
                      Degenerate{"infinite_normal", kA, kE, normal(0, 0, kInf, 0)},
                      Degenerate{"edge_overflows", point(-3e38f, 0, 0), point(3e38f, 0, 0), normal(0, 0, 1, 0)}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(SmoothDegenerate, PushedSideThatOverflowsFallsBack) {
    // The rotation itself is finite (about -d), but A + k x rotated leaves the float range.
    const PointRecord a = point(-3.0e38f, 0, 0), e = point(-1.0e38f, 0, 0);
    split::Vec3 turned{};
    ASSERT_TRUE(rotated({a.x, a.y, a.z}, {e.x, e.y, e.z}, kUp, turned));
    const split::Vec3 s = side({a.x, a.y, a.z}, {e.x, e.y, e.z}, &kUp, 1.0f);
    EXPECT_EQ(s.x, a.x);
    EXPECT_EQ(s.y, a.y);
    EXPECT_EQ(s.z, a.z);
}

}  // namespace
}  // namespace vexo::smooth
