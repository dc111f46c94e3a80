/*
 * Checks the packing of colours into 16-bit words, the way back, and the conversion of floats to
 * 16.16 fixed point. InitColorWork selects the word layout for all later calls, 5-5-5 for 15 and
 * 5-6-5 for the other values tried, so the tests that switch it rely on the fixture to restore 15.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Vexo_Main.h"
#include "colour/fixed16.hpp"

namespace {

// Restores the load-time mode whatever a test switched to.
class ColourTest : public ::testing::Test {
protected:
    void TearDown() override { InitColorWork(15); }
};

TEST_F(ColourTest, LoadTimeModeIs555) {
    EXPECT_EQ(GetWORDColor(255, 255, 255), 0x7FFF);
    EXPECT_EQ(GetWORDColor(0x000000FF), 0x7C00);
    EXPECT_EQ(GetWORDColor(7, 7, 7), 0);
    // The arguments are blue, green, red: 18 / 8 = 2, 52 / 8 = 6 and 86 / 8 = 10 give 2 + (6 << 5)
    // + (10 << 10) = 0x28C2.
    EXPECT_EQ(GetWORDColor(0x12, 0x34, 0x56), 0x28C2);
    EXPECT_EQ(GetRGBColor(0x7FFF), 0x00F8F8F8);
    EXPECT_EQ(GetRGBColor(0x8000), 0);
}

TEST_F(ColourTest, EveryModeOtherThan15Is565) {
    for (int mode : {16, 0, -1, 14}) {
        InitColorWork(mode);
        EXPECT_EQ(GetWORDColor(255, 255, 255), 0xFFFF) << mode;
        EXPECT_EQ(GetWORDColor(0x000000FF), 0xF800) << mode;
        EXPECT_EQ(GetWORDColor(0x0000FF00), 0x07E0) << mode;
        // Green keeps six bits here: 52 / 4 = 13, so 2 + (13 << 5) + (10 << 11) = 0x51A2.
        EXPECT_EQ(GetWORDColor(0x12, 0x34, 0x56), 0x51A2) << mode;
        EXPECT_EQ(GetRGBColor(0xFFFF), 0x00F8FCF8) << mode;
    }
}

TEST_F(ColourTest, OutOfRangeChannelSpillsIntoNeighbour) {
    InitColorWork(16);
    // blue 256 / 8 = 32 lands in green's lowest bit
    EXPECT_EQ(GetWORDColor(256, 0, 0), 0x0020);
}

TEST_F(ColourTest, OneArgumentFormTakesBlueFromAllHighBitsWithoutTheCut) {
    // 5-5-5: the three-argument form clears bit 15, the COLORREF form does not.
    EXPECT_EQ(GetWORDColor(-32768, 0, 0), 0x7000);
    EXPECT_EQ(GetWORDColor(static_cast<int>(0x80000000u)), 0xF000);  // blue = -32768
    EXPECT_EQ(GetWORDColor(static_cast<int>(0xFF0000FFu)), 0xFFE0);  // blue = -256 spills over red
}

TEST_F(ColourTest, RoundTripMovesRedAndDropsLowBits) {
    const int colorref = 0x00123456;  // blue 0x12, green 0x34, red 0x56
    // Red returns in the high byte, where the input had blue: 10 * 8 = 0x50.
    EXPECT_EQ(GetRGBColor(GetWORDColor(colorref)), 0x00503010);
}

TEST_F(ColourTest, TriplesAreStaticAndDistinct) {
    float* a = GetR_G_Bf({1, 2, 3});
    // The second call overwrites the first result, so a caller must copy a triple it wants to
    // keep.
    EXPECT_EQ(a, GetR_G_Bf({4, 5, 255}));
    EXPECT_EQ(a[0], 4.0f);
    EXPECT_EQ(a[1], 5.0f);
    EXPECT_EQ(a[2], 255.0f);
    float* u = GetR_G_Bfloat({255, 255, 255});
    EXPECT_NE(u, a);
    EXPECT_EQ(u[0], 1.0f);
    EXPECT_EQ(u[1], 1.0f);
    EXPECT_EQ(u[2], 1.0f);
    EXPECT_EQ(GetR_G_Bfloat({1, 0, 0})[0], std::bit_cast<float>(0x3B808081u));
}

TEST(Fixed16, ConversionTable) {
    struct Case {
        float v;
        std::int32_t expected;
    };
    const Case cases[] = {
        {1.0f, 0x00010000},
        {-1.0f, static_cast<std::int32_t>(0xFFFF0000u)},
        {1.5f / 65536.0f, 2},
        {-1.5f / 65536.0f, -2},
        {0.5f / 65536.0f, 1},
        {40000.0f, INT32_MAX},
        {32767.0f, 32767 * 65536},
        {-32768.0f, INT32_MIN},
        {-40000.0f, INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), INT32_MIN},
        {128.00002f, 8388609},  // odd value above 2^23: no second rounding
    };
    // Halves in the table round away from zero, values out of range stop at the nearest limit, and
    // NaN gives INT32_MIN.
    for (const Case& c : cases) EXPECT_EQ(vexo::raster::to_fixed16(c.v), c.expected) << c.v;
}

}  // namespace
