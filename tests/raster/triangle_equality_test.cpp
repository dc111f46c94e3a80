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
    void TearDown() override {
        limit_span_level(best_span_level());
        use_tuning(cpu_tuning());
    }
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
    if (wanted != SpanLevel::avx512) return expect_same_bytes(vexo::test::kCoreSet, fn, seed);
    // Each make of CPU's kernels, whichever this one is (below AVX-512 the makes differ only
    // in what is fetched, which changes no byte).
    for (const CpuTuning tuning : {kAmdTuning, kIntelTuning}) {
        use_tuning(tuning);
        expect_same_bytes(vexo::test::kCoreSet, fn, seed);
    }
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<int, int>>& param) {
    static const char* const kLevels[] = {"exported", "scalar", "sse2", "avx2", "avx512"};
    const auto [level, fn] = param.param;
    return std::string(kLevels[level + 1]) + "_" + vexo::test::kTriangleNames[fn];
}

// A few hand-made triangles drawn by the exports and by the reference: every output byte
// (depth, reordered arrays, colour) in one vector, or the hit test's answer at every pixel.
class FewTriangles : public ::testing::Test {
protected:
    static constexpr int kW = 40, kH = 30;

    FewTriangles() : table_(65536 * 32), texture_(65536 * 3) {
        for (std::size_t k = 0; k < table_.size(); ++k) table_[k] = static_cast<unsigned short>(k * 2654435761u >> 7);
        for (std::size_t k = 0; k < texture_.size(); ++k) texture_[k] = static_cast<char>(k * 40503u >> 5);
    }

    // shades null: the depths array serves as both.
    std::vector<std::int32_t> bytes(const TriangleSet& set, int fn, const tagPOINT (&corners)[3], const float (&z)[3],
                                    const float* shades) {
        const tagRECT vp{0, 0, kW, kH};
        std::vector<unsigned char> colour(3 * kW * kH, 0x5A);
        std::vector<std::int32_t> depth(kW * kH, INT32_MIN);
        auto* buffer = reinterpret_cast<char*>(colour.data());
        auto* zbuf = reinterpret_cast<float*>(depth.data());
        tagPOINT pts[3] = {corners[0], corners[1], corners[2]};
        tagPOINT uv[3] = {{0, 0}, {200, 10}, {30, 250}};
        float depths[3] = {z[0], z[1], z[2]}, own_shades[3] = {};
        float* s = depths;
        if (shades) s = std::copy(shades, shades + 3, own_shades) - 3;
        std::vector<std::int32_t> out;
        if (fn < 4) {
            set.flat[fn](vp, 0, table_.data(), s, buffer, 0x123456, zbuf, pts, depths);
        } else if (fn < 8) {
            set.tex[fn - 4](vp, 0, table_.data(), s, buffer, zbuf, pts, uv, depths, texture_.data());
        } else {
            vexo::test::reference_set().flat[1](vp, 0, table_.data(), s, buffer, 0x123456, zbuf, pts, depths);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    tagPOINT probe_pts[3] = {corners[0], corners[1], corners[2]};
                    float probe_z[3] = {z[0], z[1], z[2]};
                    out.push_back(set.probe({x, y}, vp, 0, nullptr, zbuf, probe_pts, probe_z));
                }
        }
        out.insert(out.end(), depth.begin(), depth.end());
        for (const tagPOINT& p : pts) out.insert(out.end(), {p.x, p.y});
        for (float f : depths) out.push_back(static_cast<std::int32_t>(f * 4));
        for (float f : own_shades) out.push_back(static_cast<std::int32_t>(f * 4));
        out.insert(out.end(), colour.begin(), colour.end());
        return out;
    }

    // Every function's bytes for one triangle against the reference's.
    void expect_every_function_alike(const tagPOINT (&corners)[3]) {
        const float z[3] = {-3.5f, 12.25f, 40.0f}, shades[3] = {0.5f, 30.0f, 17.75f};
        for (int fn = 0; fn < vexo::test::kTriangleFunctions; ++fn) {
            EXPECT_EQ(bytes(vexo::test::kExportedSet, fn, corners, z, shades), bytes(reference_, fn, corners, z, shades))
                << vexo::test::kTriangleNames[fn] << " corners " << corners[0].x << "," << corners[0].y << " "
                << corners[1].x << "," << corners[1].y << " " << corners[2].x << "," << corners[2].y;
        }
    }

    const TriangleSet reference_ = vexo::test::reference_set();

private:
    std::vector<unsigned short> table_;
    std::vector<char> texture_;
};

// One array passed as both depths and shades: every swap of the ordering then exchanges its
// entries twice, and the drawing must read them as the reference does.
TEST_F(FewTriangles, OneArrayAsDepthsAndShades) {
    const tagPOINT corners[3] = {{30, 25}, {3, 2}, {36, 9}};
    const float both[3] = {20.5f, 3.25f, 11.0f};
    for (int fn = 0; fn < 8; ++fn) {
        EXPECT_EQ(bytes(vexo::test::kExportedSet, fn, corners, both, nullptr), bytes(reference_, fn, corners, both, nullptr))
            << vexo::test::kTriangleNames[fn];
    }
}

// Rows 2^31 or more below a vertex: their distances no longer fit 32 bits.
TEST_F(FewTriangles, RowsFarBelowTheTop) {
    const tagPOINT cases[][3] = {
        {{5, INT32_MIN + 3}, {30, 12}, {-7, 25}},
        {{10, INT32_MIN}, {20, INT32_MAX}, {-3, 15}},
        {{3, -2147483000}, {35, 40}, {40, 41}},
        {{-1000, -2147483600}, {50, -2147483590}, {20, 30}},  // just inside 32 bits
        {{-900000, INT32_MIN + 1}, {900000, INT32_MIN + 2}, {14, 29}},
    };
    for (const auto& corners : cases) expect_every_function_alike(corners);
}

// Corners on both sides of 2^30 from zero, where the corners' differences stop fitting 32 bits
// and the setup takes them through double instead.
TEST_F(FewTriangles, CornersAroundTwoToThe30) {
    constexpr std::int32_t kEdge = 1 << 30;
    const tagPOINT cases[][3] = {
        {{kEdge - 1, 3}, {-kEdge, 20}, {12, 28}},     // differences up to 2^31 - 1
        {{kEdge, 3}, {-kEdge, 20}, {12, 28}},         // one past
        {{5, -kEdge}, {30, kEdge - 1}, {-7, 14}},
        {{5, -kEdge - 1}, {30, kEdge - 1}, {-7, 14}},
        {{-kEdge - 1, 2}, {kEdge - 1, 27}, {20, 27}},
    };
    for (const auto& corners : cases) expect_every_function_alike(corners);
}

INSTANTIATE_TEST_SUITE_P(Triangles, SameBytes,
                         ::testing::Combine(::testing::Values(-1, 0, 1, 2, 3),
                                            ::testing::Range(0, vexo::test::kTriangleFunctions)),
                         case_name);

}  // namespace
