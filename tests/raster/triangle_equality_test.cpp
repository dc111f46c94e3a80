// Every triangle function against the reference walk on 100,000 seeded random scenes each,
// byte for byte, at every span level this CPU runs (the core compiled into the test, its
// level forced) and through the exports of Vexo_Main at the level it picks itself.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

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

INSTANTIATE_TEST_SUITE_P(Triangles, SameBytes,
                         ::testing::Combine(::testing::Values(-1, 0, 1, 2, 3),
                                            ::testing::Range(0, vexo::test::kTriangleFunctions)),
                         case_name);

}  // namespace
