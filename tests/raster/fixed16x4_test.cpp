// The four-lane 16.16 conversion of the triangle setup against the scalar one it replaces.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "colour/fixed16.hpp"
#include "triangles/fixed16x4.hpp"

namespace {

using vexo::raster::to_fixed16;
using vexo::raster::tri::to_fixed16x4;

void expect_same(const std::vector<float>& values) {
    for (std::size_t i = 0; i < values.size(); i += 4) {
        alignas(16) float in[4] = {};
        for (std::size_t k = 0; k < 4 && i + k < values.size(); ++k) in[k] = values[i + k];
        alignas(16) std::int32_t out[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(out), to_fixed16x4(_mm_load_ps(in)));
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(out[k], to_fixed16(in[k])) << in[k] << " (bits " << std::bit_cast<std::uint32_t>(in[k]) << ")";
        }
    }
}

// Saturation bounds, their neighbours, halves and the specials.
TEST(Fixed16x4, EdgesAsTheScalarConversion) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v = {0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    for (float bound : {32767.0f, 32768.0f, -32768.0f, -32767.0f, 128.0f, -128.0f, 1.0f, -1.0f}) {
        float x = bound;
        float y = bound;
        for (int k = 0; k < 64; ++k, x = std::nextafter(x, inf), y = std::nextafter(y, -inf)) {
            v.push_back(x);
            v.push_back(y);
        }
    }
    // Exact halves of a 16.16 step and the floats next to them, both signs.
    for (int k = -40000; k <= 40000; k += 7) {
        const float half = (static_cast<float>(k) + 0.5f) / 65536.0f;
        v.insert(v.end(), {half, std::nextafter(half, inf), std::nextafter(half, -inf), -half});
    }
    expect_same(v);
}

// Random bit patterns (every exponent, NaNs included) and random values inside the range.
TEST(Fixed16x4, RandomFloatsAsTheScalarConversion) {
    std::mt19937 rng(20261221);
    std::uniform_real_distribution<float> in_range(-40000.0f, 40000.0f);
    std::vector<float> v;
    for (int k = 0; k < 1 << 20; ++k) {
        v.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
        v.push_back(in_range(rng));
        v.push_back(in_range(rng) / 4096.0f);
    }
    expect_same(v);
}

}  // namespace
