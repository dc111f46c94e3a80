/*
 * Tests the operations that turn an image of any size into a block of 256 x 256 texels with three
 * bytes each, and the filters that then work on such a block. DLint and SQIntRect, the overlap
 * arithmetic, are pinned first because plain_scale takes its weights from SQIntRect. A fitting
 * test fills a zeroed image, copies it if the pixels are needed later, hands it to ScaleImage or
 * CutImage and adopts the block that comes back. AntiAliasing and Yarkost change a block in place,
 * so there the test keeps ownership throughout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include "Vexo_Main.h"

namespace {

// Blocks come from the malloc family, so unique_ptr's default delete[] would not match their
// allocation.
struct Free {
    void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<std::uint8_t[], Free>;

constexpr int kSide = 256;
constexpr std::size_t kBlockBytes = 256 * 256 * 3;

// A working image as the library expects it: malloc'd, handed over to CutImage/ScaleImage.
std::uint8_t* new_image(int width, int height) {
    // The factors are widened before multiplying so that the product is not formed in int. The
    // memory starts as zeros, so tests set only the bytes they care about.
    return static_cast<std::uint8_t*>(std::calloc(std::size_t(width) * std::size_t(height) * 3, 1));
}

// Takes ownership at once, so a failing ASSERT, which returns from the test early, still frees the
// block.
Block adopt(char* p) { return Block(reinterpret_cast<std::uint8_t*>(p)); }

// Rows are packed without padding: texel (1, 2), channel 1 is byte 3 * (2 * 256 + 1) + 1 = 1540.
std::uint8_t texel(const Block& b, int u, int v, int c) { return b[std::size_t(3 * (v * kSide + u) + c)]; }

TEST(DLint, OverlapOfIntervals) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a0, a1, b0, b1, expected;
    };
    // The result is the length shared by [a0, a1] and [b0, b1], zero when they only touch: 0.5 to
    // 1.25 against 0 to 1 shares 0.5 to 1, which is 0.5. A NaN start must also give 0 rather than
    // spread into the areas.
    const Case cases[] = {
        {0, 1, 1, 2, 0},    // touching
        {0, 2, 1, 3, 1},    {0, 4, 1, 2, 1},  // contained
        {2, 3, 0, 1, 0},    {1, 2, 0, 1, 0},  // touching from the other side
        {0.5f, 1.25f, 0, 1, 0.5f},
        {nan, 1, 0, 1, 0},  {0, 1, nan, 1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(DLint(c.a0, c.a1, c.b0, c.b1), c.expected) << c.a0 << " " << c.a1;
}

TEST(SQIntRect, OverlapArea) {
    EXPECT_EQ(SQIntRect({0, 0, 2, 2}, {1, 1, 3, 3}), 1.0f);
    EXPECT_EQ(SQIntRect({0, 0, 2, 2}, {2, 0, 3, 3}), 0.0f);
    // The corners read left, top, right, bottom: the second rectangle is 1 wide and 2.5 high and
    // lies wholly inside the first.
    EXPECT_EQ(SQIntRect({0, 0, 4, 4}, {1, 1, 2, 3.5f}), 2.5f);
}

TEST(ScaleImage, DoublingReplicatesEachPixelAsASquare) {
    std::uint8_t* image = new_image(128, 128);
    // A row is 384 bytes, and i * 7 alone repeats every two rows (768 * 7 = 21 * 256). The i / 384
    // term makes those rows differ, so a wrong source row shows.
    for (int i = 0; i < 128 * 128 * 3; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 384);
    // Copied before the call, because ScaleImage takes over the image and it must not be read
    // afterwards.
    std::vector<std::uint8_t> source(image, image + 128 * 128 * 3);
    Block block = adopt(ScaleImage(reinterpret_cast<_COLOR*>(image), 128, 128));
    ASSERT_NE(block, nullptr);
    for (int v = 0; v < kSide; ++v)
        for (int u = 0; u < kSide; ++u)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(texel(block, u, v, c), source[std::size_t(3 * ((v / 2) * 128 + u / 2) + c)]) << u << "," << v;
}

TEST(ScaleImage, HalvingTakesTheTruncatedMean) {
    std::uint8_t* image = new_image(512, 512);
    // In every 2 x 2 group only the lower right pixel is 255: the mean 63.75 becomes 63.
    for (int y = 1; y < 512; y += 2)
        for (int x = 1; x < 512; x += 2) std::memset(image + 3 * (y * 512 + x), 255, 3);
    Block block = adopt(ScaleImage(reinterpret_cast<_COLOR*>(image), 512, 512));
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < kBlockBytes; ++i) ASSERT_EQ(block[i], 63) << i;
}

TEST(ScaleImage, OnePixelAndExactSizeAreCopiedExactly) {
    std::uint8_t* one = new_image(1, 1);
    one[0] = 10, one[1] = 200, one[2] = 255;
    Block block = adopt(ScaleImage(reinterpret_cast<_COLOR*>(one), 1, 1));
    ASSERT_NE(block, nullptr);
    for (std::size_t t = 0; t < 256 * 256; ++t) {
        ASSERT_EQ(block[3 * t], 10);
        ASSERT_EQ(block[3 * t + 1], 200);
        ASSERT_EQ(block[3 * t + 2], 255);
    }
    std::uint8_t* same = new_image(256, 256);
    // A row of 768 bytes is 3 * 251 + 15, so each row starts 15 further into the pattern and a
    // shifted row is noticed.
    for (std::size_t i = 0; i < kBlockBytes; ++i) same[i] = static_cast<std::uint8_t>(i % 251);
    Block copy = adopt(ScaleImage(reinterpret_cast<_COLOR*>(same), 256, 256));
    ASSERT_NE(copy, nullptr);
    for (std::size_t i = 0; i < kBlockBytes; ++i) ASSERT_EQ(copy[i], i % 251) << i;
}

TEST(ScaleImage, StretchingOneAxisSpreadsByArea) {
    // 2 x 1: each pixel covers the full height and half the width.
    std::uint8_t* image = new_image(2, 1);
    // Byte 3 is the first channel of the second pixel. The border between the two pixels falls
    // exactly at u = 128, so no texel mixes 40 and 80.
    image[0] = 40, image[3] = 80;
    Block block = adopt(ScaleImage(reinterpret_cast<_COLOR*>(image), 2, 1));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(texel(block, 0, 0, 0), 40);
    EXPECT_EQ(texel(block, 127, 255, 0), 40);
    EXPECT_EQ(texel(block, 128, 0, 0), 80);
    EXPECT_EQ(texel(block, 255, 255, 0), 80);
}

// The resampling written out plainly: every (pixel, texel) pair through SQIntRect, sums in
// single precision, truncated at the end.
std::vector<std::uint8_t> plain_scale(const std::vector<std::uint8_t>& image, int width, int height) {
    std::vector<float> planes(3 * 256 * 256, 0.0f);
    // Texels covered by one source pixel along each axis; below 1 when the image is being shrunk.
    const float sx = 256.0f / float(width), sy = 256.0f / float(height);
    for (int y = 0; y < height; ++y) {
        const float top = float(y) * sy, bottom = float(y + 1) * sy;
        for (int x = 0; x < width; ++x) {
            const float left = float(x) * sx, right = float(x + 1) * sx;
            // The upper bounds are inclusive, so the last step may have zero overlap and add
            // nothing. With width 100, pixel 1 covers 2.56 to 5.12: k runs from 2 to 6 with widths
            // of about 0.44, 1, 1, 0.12 and 0. The cap at 255 keeps the index inside the plane.
            for (int j = int(top); j <= std::min(int(std::ceil(bottom)), 255); ++j)
                for (int k = int(left); k <= std::min(int(std::ceil(right)), 255); ++k) {
                    // Each texel receives its shares in raster order of the source pixels. Float
                    // addition depends on order, so swapping the loops could change a sum's last
                    // bit and, after truncation, the byte.
                    const float w = SQIntRect({float(k), float(j), float(k + 1), float(j + 1)}, {left, top, right, bottom});
                    for (int c = 0; c < 3; ++c)
                        planes[std::size_t(c * 65536 + j * 256 + k)] += w * float(image[std::size_t(3 * (y * width + x) + c)]);
                }
        }
    }
    std::vector<std::uint8_t> out(kBlockBytes);
    for (std::size_t t = 0; t < 65536; ++t)
        for (int c = 0; c < 3; ++c) out[3 * t + std::size_t(c)] = std::uint8_t(int(planes[std::size_t(c) * 65536 + t]));
    return out;
}

TEST(ScaleImage, OddFactorsMatchThePlainResamplingBitForBit) {
    // Narrow and flat shapes spread one pixel over many whole texels, whose sums the
    // resampling accumulates once per run and copies.
    const int sizes[][2] = {{3, 5},    {100, 37}, {300, 7},  {1, 300}, {257, 255},  {255, 256}, {7, 1000},
                            {2000, 3}, {128, 64}, {37, 1},   {1, 1},   {85, 171},   {1, 20000}, {20000, 1}};
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1];
        std::uint8_t* image = new_image(w, h);
        // The unsigned product wraps modulo 2^32 and its top byte is kept, giving scattered values
        // that are the same on every run.
        for (int i = 0; i < w * h * 3; ++i) image[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
        const std::vector<std::uint8_t> source(image, image + w * h * 3);
        Block block = adopt(ScaleImage(reinterpret_cast<_COLOR*>(image), w, h));
        ASSERT_NE(block, nullptr);
        const auto want = plain_scale(source, w, h);
        for (std::size_t i = 0; i < kBlockBytes; ++i) ASSERT_EQ(block[i], want[i]) << w << "x" << h << " byte " << i;
    }
}

TEST(ScaleImage, UniformImageLosesAtMostOneStep) {
    // Sums of weights a little below 1 truncate one step down; never more, never up.
    std::uint8_t* image = new_image(100, 100);
    std::memset(image, 200, 100 * 100 * 3);
    Block block = adopt(ScaleImage(reinterpret_cast<_COLOR*>(image), 100, 100));
    ASSERT_NE(block, nullptr);
    // The factor 2.56 has no exact float, so a texel's weights may sum to just under 1, and a
    // value just below 200 truncates to 199.
    for (std::size_t i = 0; i < kBlockBytes; ++i) ASSERT_TRUE(block[i] == 200 || block[i] == 199) << i;
}

TEST(CutImage, KeepsTheTopLeftAndZeroesTheRest) {
    std::uint8_t* image = new_image(300, 200);
    // Values run from 1 to 253 and are never 0, so a zero in the result can only come from the
    // fill.
    for (int i = 0; i < 300 * 200 * 3; ++i) image[i] = static_cast<std::uint8_t>(1 + i % 253);
    std::vector<std::uint8_t> source(image, image + 300 * 200 * 3);
    Block block = adopt(CutImage(reinterpret_cast<char*>(image), 300, 200));
    ASSERT_NE(block, nullptr);
    for (int v = 0; v < kSide; ++v)
        for (int u = 0; u < kSide; ++u)
            for (int c = 0; c < 3; ++c) {
                // The source stride stays 300 although only columns 0 to 255 are kept; rows 200 to
                // 255 have no source and must be zero.
                const std::uint8_t want = v < 200 ? source[std::size_t(3 * (v * 300 + u) + c)] : 0;
                ASSERT_EQ(texel(block, u, v, c), want) << u << "," << v;
            }
}

TEST(CutImage, NarrowImageLeavesZeroToTheRight) {
    std::uint8_t* image = new_image(3, 2);
    std::memset(image, 0xAB, 18);
    Block block = adopt(CutImage(reinterpret_cast<char*>(image), 3, 2));
    ASSERT_NE(block, nullptr);
    for (int v = 0; v < kSide; ++v)
        for (int u = 0; u < kSide; ++u) ASSERT_EQ(texel(block, u, v, 1), (u < 3 && v < 2) ? 0xAB : 0) << u << "," << v;
}

TEST(FitOperations, SizesThatAreNotPositiveOrAddressableGiveNull) {
    // Each call takes over its image; the sanitizer build shows that it is released.
    const int sizes[][2] = {{0, 5}, {5, 0}, {-1, 5}, {5, -3}, {INT32_MAX, INT32_MAX}};
    for (const auto& s : sizes) {
        EXPECT_EQ(CutImage(reinterpret_cast<char*>(new_image(1, 1)), s[0], s[1]), nullptr) << s[0] << "x" << s[1];
        EXPECT_EQ(ScaleImage(reinterpret_cast<_COLOR*>(new_image(1, 1)), s[0], s[1]), nullptr) << s[0] << "x" << s[1];
    }
    EXPECT_EQ(CutImage(nullptr, 4, 4), nullptr);
    EXPECT_EQ(ScaleImage(nullptr, 4, 4), nullptr);
}

TEST(AntiAliasing, UniformBlockIsUnchanged) {
    Block block(static_cast<std::uint8_t*>(std::malloc(kBlockBytes)));
    for (std::size_t t = 0; t < 256 * 256; ++t) block[3 * t] = 17, block[3 * t + 1] = 128, block[3 * t + 2] = 255;
    // The filter returns the pointer it was given. Adopting that result as well would free the
    // block twice.
    EXPECT_EQ(AntiAliasing(reinterpret_cast<_COLOR*>(block.get())), reinterpret_cast<char*>(block.get()));
    for (std::size_t t = 0; t < 256 * 256; ++t) {
        ASSERT_EQ(block[3 * t], 17);
        ASSERT_EQ(block[3 * t + 1], 128);
        ASSERT_EQ(block[3 * t + 2], 255);
    }
}

// One bright byte on black: the filtered values around it, only in that byte's channel.
TEST(AntiAliasing, SingleBrightTexelSpreadsByNeighbourCount) {
    struct Case {
        int u, v;
        std::vector<std::tuple<int, int, int>> expected;  // u, v, value; every other texel 0
    };
    // A texel's divisor is the number of texels in its own 3 x 3 neighbourhood that exist: 255 / 9
    // gives 28, 255 / 6 on an edge 42, 255 / 4 in a corner 63. So a bright corner gives 63 to
    // itself but 28 to (1, 1).
    const Case cases[] = {
        {100, 50, {{99, 49, 28}, {100, 49, 28}, {101, 49, 28}, {99, 50, 28}, {100, 50, 28},
                   {101, 50, 28}, {99, 51, 28}, {100, 51, 28}, {101, 51, 28}}},
        {0, 0, {{0, 0, 63}, {1, 0, 42}, {0, 1, 42}, {1, 1, 28}}},
        {255, 255, {{255, 255, 63}, {254, 255, 42}, {255, 254, 42}, {254, 254, 28}}},
        {0, 7, {{0, 6, 42}, {0, 7, 42}, {0, 8, 42}, {1, 6, 28}, {1, 7, 28}, {1, 8, 28}}},
    };
    for (const auto& c : cases) {
        Block block(static_cast<std::uint8_t*>(std::calloc(kBlockBytes, 1)));
        block[std::size_t(3 * (c.v * kSide + c.u) + 1)] = 255;  // green only
        AntiAliasing(reinterpret_cast<_COLOR*>(block.get()));
        std::vector<std::uint8_t> want(kBlockBytes, 0);
        for (const auto& [u, v, value] : c.expected) want[std::size_t(3 * (v * kSide + u) + 1)] = std::uint8_t(value);
        // Comparing the whole block also catches spill into other channels. The sums must use
        // unfiltered neighbours: if (100, 49) saw the 28 already written at (99, 49), it would
        // become 283 / 9 = 31.
        EXPECT_EQ(std::memcmp(block.get(), want.data(), kBlockBytes), 0) << c.u << "," << c.v;
        EXPECT_EQ(texel(block, c.u, c.v, 1), want[std::size_t(3 * (c.v * kSide + c.u) + 1)]);
    }
}

TEST(Yarkost, StepsByEightAndClamps) {
    Block block(static_cast<std::uint8_t*>(std::malloc(kBlockBytes)));
    // Seven values against three channels: 7 and 3 share no factor, so each value lands in every
    // channel. 247 reaches 255 exactly and 8 reaches 0 exactly, while 250 and 5 have to clamp.
    const std::uint8_t values[] = {250, 5, 0, 255, 100, 247, 8};
    for (std::size_t i = 0; i < kBlockBytes; ++i) block[i] = values[i % 7];
    Yarkost(reinterpret_cast<_COLOR*>(block.get()), 1);
    const std::uint8_t brighter[] = {255, 13, 8, 255, 108, 255, 16};
    for (std::size_t i = 0; i < kBlockBytes; ++i) ASSERT_EQ(block[i], brighter[i % 7]) << i;
    // Refilled because clamping loses information: 250 became 255, and stepping down from there
    // would give 247 instead of 242.
    for (std::size_t i = 0; i < kBlockBytes; ++i) block[i] = values[i % 7];
    Yarkost(reinterpret_cast<_COLOR*>(block.get()), 0);
    const std::uint8_t darker[] = {242, 0, 0, 247, 92, 239, 0};
    for (std::size_t i = 0; i < kBlockBytes; ++i) ASSERT_EQ(block[i], darker[i % 7]) << i;
    // Any non-zero flag brightens.
    Yarkost(reinterpret_cast<_COLOR*>(block.get()), -7);
    // The block still holds the darkened values, so the first byte goes from 242 back to 250.
    EXPECT_EQ(block[0], 250);
}

}  // namespace
