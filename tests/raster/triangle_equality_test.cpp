// Every triangle function against the reference walk on 100,000 seeded random scenes each,
// byte for byte, at every span level this CPU runs (the core compiled into the test, its
// level forced) and through the exports of Vexo_Main at the level it picks itself.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "triangle_sets.hpp"

namespace {

using namespace vexo::raster::tri;
using vexo::test::SceneBench;
using vexo::test::TriangleSet;

// Fewer under the sanitizers, whose build is unoptimised: the full count is the default build's.
#ifdef VEXO_SANITIZED_BUILD
constexpr long kScenes = 10000;
#else
constexpr long kScenes = 100000;
#endif

void expect_same_bytes(const TriangleSet& tested, int fn, unsigned seed) {
    SceneBench bench(seed);
    const TriangleSet reference = vexo::test::reference_set();
    for (long scene = 0; scene < kScenes; ++scene) {
        const std::string why = bench.compare(tested, reference, fn, scene);
        ASSERT_EQ(why, "");
    }
}

// (level, function); level -1 is the exported functions at the level the library picks.
class SameBytes : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    void TearDown() override { limit_span_level(best_span_level()); }
};

TEST_P(SameBytes, AsTheReferenceWalk) {
    const auto [level, fn] = GetParam();
    const unsigned seed = 1000u + static_cast<unsigned>(fn * 8 + level + 1);
    if (level < 0) {
        expect_same_bytes(vexo::test::kExportedSet, fn, seed);
        return;
    }
    const auto wanted = static_cast<SpanLevel>(level);
    if (level > static_cast<int>(best_span_level())) GTEST_SKIP() << "this CPU lacks the level";
    ASSERT_EQ(limit_span_level(wanted), wanted);
    expect_same_bytes(vexo::test::kCoreSet, fn, seed);
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<int, int>>& param) {
    static const char* const kLevels[] = {"exported", "scalar", "sse2", "avx2", "avx512"};
    const auto [level, fn] = param.param;
    return std::string(kLevels[level + 1]) + "_" + vexo::test::kTriangleNames[fn];
}

// One array passed as both depths and shades: every swap of the ordering then exchanges its
// entries twice, and the drawing must read them as the reference does.
TEST(SameBytesSharedArray, DepthsAlsoShades) {
    const TriangleSet reference = vexo::test::reference_set();
    std::vector<unsigned short> table(65536 * 32);
    for (std::size_t k = 0; k < table.size(); ++k) table[k] = static_cast<unsigned short>(k * 2654435761u >> 7);
    std::vector<char> texture(65536 * 3);
    for (std::size_t k = 0; k < texture.size(); ++k) texture[k] = static_cast<char>(k * 40503u >> 5);
    const tagRECT vp{0, 0, 40, 30};
    const tagPOINT corners[] = {{30, 25}, {3, 2}, {36, 9}};
    const tagPOINT tex[] = {{0, 0}, {200, 10}, {30, 250}};
    for (int fn = 0; fn < 8; ++fn) {
        auto draw = [&](const TriangleSet& set) {
            std::vector<unsigned char> colour(3 * 40 * 30, 0x5A);
            std::vector<std::int32_t> depth(40 * 30, INT32_MIN);
            tagPOINT pts[3] = {corners[0], corners[1], corners[2]};
            tagPOINT uv[3] = {tex[0], tex[1], tex[2]};
            float shared[3] = {20.5f, 3.25f, 11.0f};
            auto* buffer = reinterpret_cast<char*>(colour.data());
            auto* zbuf = reinterpret_cast<float*>(depth.data());
            if (fn < 4) {
                set.flat[fn](vp, 0, table.data(), shared, buffer, 0x123456, zbuf, pts, shared);
            } else {
                set.tex[fn - 4](vp, 0, table.data(), shared, buffer, zbuf, pts, uv, shared, texture.data());
            }
            std::vector<std::int32_t> out(depth);
            for (const tagPOINT& p : pts) out.insert(out.end(), {p.x, p.y});
            for (float f : shared) out.push_back(static_cast<std::int32_t>(f * 4));
            out.insert(out.end(), colour.begin(), colour.end());
            return out;
        };
        EXPECT_EQ(draw(vexo::test::kExportedSet), draw(reference)) << vexo::test::kTriangleNames[fn];
    }
}

INSTANTIATE_TEST_SUITE_P(Triangles, SameBytes,
                         ::testing::Combine(::testing::Values(-1, 0, 1, 2, 3),
                                            ::testing::Range(0, vexo::test::kTriangleFunctions)),
                         case_name);

}  // namespace
