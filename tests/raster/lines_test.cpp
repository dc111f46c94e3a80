#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Vexo_Main.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

constexpr std::uint16_t kBackground = 0x1234;
constexpr std::int32_t kUntouched = 0x5A5A5A5A;

// Buffers for a width x height target, the 24-bit one with its even-rounded rows, and the
// depth buffer filled with a marker so untouched cells show.
struct Canvas {
    int width, height;
    std::vector<std::uint16_t> pixels16;
    std::vector<std::uint8_t> pixels24;
    std::vector<float> depth;

    Canvas(int w, int h)
        : width(w), height(h), pixels16(std::size_t(w * h), kBackground),
          pixels24(std::size_t(row24() * h), 0x77), depth(std::size_t(w * h)) {
        for (int i = 0; i < w * h; ++i) set_cell(i, kUntouched);
    }
    int row24() const { return 3 * width + width % 2; }
    std::int32_t cell(int x, int y) const {
        std::int32_t v;
        std::memcpy(&v, &depth[std::size_t(y * width + x)], 4);
        return v;
    }
    void set_cell(int i, std::int32_t v) { std::memcpy(&depth[std::size_t(i)], &v, 4); }
    _COLOR* buffer24() { return reinterpret_cast<_COLOR*>(pixels24.data()); }
    const std::uint8_t* at24(int x, int y) const { return &pixels24[std::size_t(y * row24() + 3 * x)]; }

    // The pixels of the 16-bit buffer that no longer hold the background, in raster order.
    Points touched16() const {
        Points out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels16[std::size_t(y * width + x)] != kBackground) out.emplace_back(x, y);
        return out;
    }
    bool depth_untouched() const {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (cell(x, y) != kUntouched) return false;
        return true;
    }
};

// The order in which a line visits its pixels: Line3d with a depth that falls by one step per
// pixel numbers them, so the walk itself is observed rather than only the set of pixels.
Points walk_order(int x1, int y1, int x2, int y2, int w = 8, int h = 8) {
    Canvas c(w, h);
    const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    // Pixel k gets -(k x 65536): z runs from 0 to steps.
    Line3d(x1, y1, x2, y2, 0.0f, static_cast<float>(steps), w, h, c.pixels16.data(), c.depth.data(), 1);
    Points out(std::size_t(steps) + 1, {-1, -1});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::int32_t v = c.cell(x, y);
            if (v == kUntouched) continue;
            const int k = -v / 65536;
            EXPECT_EQ(v % 65536, 0);
            if (k >= 0 && k <= steps) out[std::size_t(k)] = {x, y};
        }
    return out;
}

struct WalkCase {
    const char* name;
    int x1, y1, x2, y2;
    Points expected;
};

TEST(LineWalk, VisitsTheExpectedPixelsInOrder) {
    const WalkCase cases[] = {
        {"single point", 3, 4, 3, 4, {{3, 4}}},
        {"x-major 3,1", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"x-major 2,1", 0, 0, 2, 1, {{0, 0}, {1, 0}, {2, 1}}},
        {"2,1 reversed differs", 2, 1, 0, 0, {{2, 1}, {1, 1}, {0, 0}}},
        {"diagonal steps y every pixel", 1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"diagonal up-left", 4, 4, 1, 1, {{4, 4}, {3, 3}, {2, 2}, {1, 1}}},
        {"y-major 1,3", 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"y-major upwards", 2, 5, 1, 2, {{2, 5}, {2, 4}, {1, 3}, {1, 2}}},
        {"horizontal leftwards", 5, 2, 2, 2, {{5, 2}, {4, 2}, {3, 2}, {2, 2}}},
        {"vertical", 6, 0, 6, 3, {{6, 0}, {6, 1}, {6, 2}, {6, 3}}},
        {"x-major 5,2", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
    };
    for (const auto& c : cases) EXPECT_EQ(walk_order(c.x1, c.y1, c.x2, c.y2), c.expected) << c.name;
}

TEST(LineWalk, PlainLinePlotsTheSamePixelsAndLeavesDepthAlone) {
    Canvas c(8, 8);
    Line(0, 0, 5, 2, 8, 8, c.pixels16.data(), c.depth.data(), 0x7C00);
    EXPECT_EQ(c.touched16(), (Points{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}));
    EXPECT_EQ(c.pixels16[0], 0x7C00);
    EXPECT_TRUE(c.depth_untouched());
    // The depth buffer is never touched, so it may be absent.
    Line(0, 7, 7, 7, 8, 8, c.pixels16.data(), nullptr, 0x0001);
    EXPECT_EQ(c.pixels16[7 * 8 + 7], 0x0001);
}

TEST(LineClip, PixelsOutsideAreSkippedOneByOne) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2, w, h;
        Points expected;
    };
    const Case cases[] = {
        {"from the left through", -2, 0, 2, 0, 2, 1, {{0, 0}, {1, 0}}},
        {"wholly outside", -5, -5, -1, -1, 4, 4, {}},
        {"enters and leaves", -1, 1, 4, 1, 3, 3, {{0, 1}, {1, 1}, {2, 1}}},
        {"start far outside", -1000, 0, 1, 0, 2, 1, {{0, 0}, {1, 0}}},
        {"diagonal clipped at the bottom", 0, 0, 5, 5, 4, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {"zero-sized target", 0, 0, 3, 3, 0, 0, {}},
    };
    for (const auto& c : cases) {
        Canvas canvas(std::max(c.w, 1), std::max(c.h, 1));
        Line(c.x1, c.y1, c.x2, c.y2, c.w, c.h, canvas.pixels16.data(), nullptr, 1);
        EXPECT_EQ(canvas.touched16(), c.expected) << c.name;
    }
}

TEST(LineClip, ClippedLineKeepsItsSlopeFromTheRealStart) {
    // The part inside is the part of the whole walk, not a walk restarted at the edge.
    EXPECT_EQ(walk_order(-3, 0, 4, 3, 5, 5)[3], std::make_pair(0, 1));
    Canvas c(5, 5);
    Line(-3, 0, 4, 3, 5, 5, c.pixels16.data(), nullptr, 1);
    EXPECT_EQ(c.touched16(), (Points{{0, 1}, {1, 2}, {2, 2}, {3, 3}, {4, 3}}));
}

TEST(LineClip, DistancesBeyond32BitsDoNotOverflow) {
    // x2 - x1 and y2 - y1 here do not fit in 32 bits.
    Canvas c(4, 4);
    Line(3, 1, INT32_MIN, 1, 4, 4, c.pixels16.data(), nullptr, 1);
    EXPECT_EQ(c.touched16(), (Points{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
    Canvas d(4, 4);
    Line(2, 0, 2, INT32_MAX, 4, 4, d.pixels16.data(), nullptr, 1);
    Line(1, 3, 1, INT32_MIN, 4, 4, d.pixels16.data(), nullptr, 1);
    EXPECT_EQ(d.touched16(), (Points{{1, 0}, {2, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}}));
    Canvas e(4, 4);
    Line(0, 3, INT32_MAX, INT32_MIN, 4, 4, e.pixels16.data(), nullptr, 1);
    EXPECT_EQ(e.touched16(), (Points{{3, 0}, {2, 1}, {1, 2}, {0, 3}}));
}

// The stepping rule written out plainly, one step at a time: the pixels inside a w x h target
// in walk order, each with its step number.
std::vector<std::pair<std::pair<int, int>, std::int64_t>> plain_walk(std::int64_t x1, std::int64_t y1, std::int64_t x2,
                                                                     std::int64_t y2, int w, int h) {
    const std::int64_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const std::int64_t sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
    std::int64_t x = x1, y = y1;
    std::vector<std::pair<std::pair<int, int>, std::int64_t>> out;
    const auto plot = [&](std::int64_t k) {
        if (x >= 0 && x < w && y >= 0 && y < h) out.push_back({{int(x), int(y)}, k});
    };
    plot(0);
    const bool x_major = dx >= dy;
    const std::int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
    std::int64_t error = 2 * minor - major;
    for (std::int64_t k = 1; k <= major; ++k) {
        (x_major ? x : y) += x_major ? sx : sy;
        if (error > 0) {
            (x_major ? y : x) += x_major ? sy : sx;
            error += 2 * (minor - major);
        } else {
            error += 2 * minor;
        }
        plot(k);
    }
    return out;
}

TEST(LineClip, StartFarOutsideReachesTheBufferOnTheWholeWalksPixels) {
    // Where the walk enters the buffer after a long way outside, it stands where step-by-step
    // stepping would have put it: same pixels, same pattern phase, same depth.
    struct Case {
        int x1, y1, x2, y2, w, h;
    };
    const Case cases[] = {
        {-100000, -3, 7, 5, 8, 8},       {-99999, 40000, 5, -1, 8, 8},  {300001, 2, -2, 6, 8, 8},
        {3, -700001, 5, 9, 8, 8},        {-5, 123457, 2, -3, 8, 8},     {-65537, -65536, 6, 7, 8, 8},
        {-1000003, 0, 1000003, 7, 7, 5}, {2, -999999, 3, 999999, 5, 7}, {-77777, -77775, 7, 6, 8, 8},
        {-100000, 2, 100000, 3, 8, 8},   {-65535, 1, 65537, 6, 3, 9},   {-131071, -11, 5, 4, 6, 6},
    };
    for (const auto& c : cases) {
        const auto want = plain_walk(c.x1, c.y1, c.x2, c.y2, c.w, c.h);
        const int steps = int(std::max(std::abs(std::int64_t(c.x2) - c.x1), std::abs(std::int64_t(c.y2) - c.y1)));
        // Depth: z1 = 0 and a per-step change of exactly -1/65536, so pixel k holds -k.
        Canvas canvas(c.w, c.h);
        Line3d(c.x1, c.y1, c.x2, c.y2, 0.0f, float(steps) / 65536.0f, c.w, c.h, canvas.pixels16.data(),
               canvas.depth.data(), 1);
        Points pixels;
        for (const auto& [p, k] : want) {
            pixels.push_back(p);
            EXPECT_EQ(canvas.cell(p.first, p.second), -k) << c.x1 << "," << c.y1 << " at " << p.first << "," << p.second;
        }
        EXPECT_EQ(canvas.touched16(), [&] {
            Points sorted = pixels;
            std::sort(sorted.begin(), sorted.end(), [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
            return sorted;
        }()) << c.x1 << "," << c.y1;
        // Pattern: the first pixel inside is black, then white, black... in walk order.
        Canvas selected(c.w, c.h);
        SelectedLine(c.x1, c.y1, c.x2, c.y2, c.w, c.h, selected.pixels16.data(), selected.depth.data());
        for (std::size_t i = 0; i < want.size(); ++i) {
            const auto [x, y] = want[i].first;
            EXPECT_EQ(selected.pixels16[std::size_t(y * c.w + x)], i % 2 == 0 ? 0x0000 : 0xFFFF) << c.x1 << "," << c.y1;
        }
    }
}

TEST(LineClip, WalksAcrossTheWholeCoordinateRange) {
    Canvas c(4, 4);
    Line(INT32_MIN, 1, INT32_MAX, 1, 4, 4, c.pixels16.data(), nullptr, 1);
    EXPECT_EQ(c.touched16(), (Points{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
    Canvas d(4, 4);
    Line3d(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0.0f, 0.0f, 4, 4, d.pixels16.data(), d.depth.data(), 1);
    EXPECT_EQ(d.touched16(), (Points{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(d.cell(3, 3), 0);
    Canvas e(4, 4);
    SelectedLine(INT32_MAX, 2, INT32_MIN, 3, 4, 4, e.pixels16.data(), e.depth.data());
    // From the right: y steps to 3 only after the midpoint of the walk (x = -1), left of the
    // buffer; x = 3 is the first pixel inside.
    EXPECT_EQ(e.touched16(), (Points{{0, 2}, {1, 2}, {2, 2}, {3, 2}}));
    EXPECT_EQ(e.pixels16[2 * 4 + 3], 0x0000);
    EXPECT_EQ(e.pixels16[2 * 4 + 2], 0xFFFF);
}

TEST(Line24, RowsAreRoundedToAnEvenByteCount) {
    Canvas c(3, 3);  // rows of 10 bytes
    const _COLOR red{0x01, 0x02, 0x03};
    Line24(0, 1, 0, 1, 3, 3, c.buffer24(), c.depth.data(), red);
    const std::uint8_t* p = c.pixels24.data();
    for (int i = 0; i < int(c.pixels24.size()); ++i) {
        const std::uint8_t want = i == 10 ? 0x01 : i == 11 ? 0x02 : i == 12 ? 0x03 : 0x77;
        EXPECT_EQ(p[i], want) << "byte " << i;
    }
    EXPECT_TRUE(c.depth_untouched());
    // The depth cell of (0, 1) is cell 3 for the depth-writing form.
    Line3d24(0, 1, 0, 1, 2.0f, 2.0f, 3, 3, c.buffer24(), c.depth.data(), red);
    EXPECT_EQ(c.cell(0, 1), -2 * 65536);
    std::int32_t cell3;
    std::memcpy(&cell3, &c.depth[3], 4);
    EXPECT_EQ(cell3, -2 * 65536);
}

TEST(Line24, EvenWidthHasNoPaddingAndDiagonalMatchesLine) {
    Canvas c(4, 4);
    const _COLOR colour{9, 8, 7};
    Line24(0, 0, 3, 3, 4, 4, c.buffer24(), nullptr, colour);
    for (int k = 0; k < 4; ++k) {
        const std::uint8_t* p = c.at24(k, k);
        EXPECT_EQ(p - c.pixels24.data(), k * 12 + 3 * k);
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{9, 8, 7}));
    }
    EXPECT_EQ(c.at24(1, 0)[0], 0x77);
}

// Reads the pattern of a selected line along row 0: 'B', 'W' or '.', and checks every drawn
// pixel's depth cell became 0 while the others kept theirs.
std::string pattern16(int x1, int x2, int width) {
    Canvas c(width, 1);
    SelectedLine(x1, 0, x2, 0, width, 1, c.pixels16.data(), c.depth.data());
    std::string out;
    for (int x = 0; x < width; ++x) {
        const std::uint16_t p = c.pixels16[std::size_t(x)];
        out += p == 0x0000 ? 'B' : p == 0xFFFF ? 'W' : '.';
        EXPECT_EQ(c.cell(x, 0), p == kBackground ? kUntouched : 0) << x;
    }
    return out;
}

std::string pattern24(int x1, int x2, int width) {
    Canvas c(width, 1);
    SelectedLine24(x1, 0, x2, 0, width, 1, c.buffer24(), c.depth.data());
    std::string out;
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = c.at24(x, 0);
        const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
        const bool white = p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
        out += black ? 'B' : white ? 'W' : '.';
        EXPECT_EQ(c.cell(x, 0), black || white ? 0 : kUntouched) << x;
    }
    return out;
}

TEST(SelectedLine, PatternStartsBlackBlackAndSkipsOutsideWithoutToggle) {
    struct Case {
        int x1, x2, width;
        const char* expected;
    };
    const Case cases[] = {
        {0, 4, 5, "BBWBW"},
        {-1, 3, 5, "BWBW."},   // start outside: no toggle for it
        {-3, 3, 5, "BWBW."},
        {4, 0, 5, "WBWBB"},    // drawn from the right
        {2, 2, 5, "..B.."},
        {1, 7, 5, ".BBWB"},    // runs out of the buffer
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pattern16(c.x1, c.x2, c.width), c.expected) << c.x1 << ".." << c.x2;
        EXPECT_EQ(pattern24(c.x1, c.x2, c.width), c.expected) << c.x1 << ".." << c.x2;
    }
}

TEST(SelectedLine, WhiteIsAllBitsInEitherColourMode) {
    InitColorWork(16);
    EXPECT_EQ(pattern16(0, 2, 3), "BBW");
    InitColorWork(15);
}

TEST(Line3d, DepthCellsCarryTheNegatedInterpolatedZ) {
    Canvas c(4, 2);
    for (int i = 0; i < 8; ++i) c.set_cell(i, 0x7FFFFFFF);  // nearer than anything: no test
    Line3d(0, 0, 2, 0, 1.0f, 3.0f, 4, 2, c.pixels16.data(), c.depth.data(), 0x0042);
    EXPECT_EQ(c.cell(0, 0), std::int32_t(0xFFFF0000));
    EXPECT_EQ(c.cell(1, 0), std::int32_t(0xFFFE0000));
    EXPECT_EQ(c.cell(2, 0), std::int32_t(0xFFFD0000));
    EXPECT_EQ(c.cell(3, 0), 0x7FFFFFFF);
    EXPECT_EQ(c.pixels16[0], 0x0042);
    EXPECT_EQ(c.pixels16[2], 0x0042);

    Canvas d(4, 2);
    Line3d24(3, 1, 3, 1, -0.5f, 100.0f, 4, 2, d.buffer24(), d.depth.data(), _COLOR{1, 2, 3});
    EXPECT_EQ(d.cell(3, 1), 32768);  // single point: the conversion of -z1 only
    EXPECT_EQ(d.at24(3, 1)[2], 3);
}

TEST(Line3d, IncrementIsRoundedOnceAndAddedPerStepEvenOutside) {
    // dZ = conversion of (-1 / 3): -21845; pixel k carries k x dZ from the real start, also
    // after steps that were outside the buffer.
    Canvas c(2, 1);
    Line3d(-1, 0, 2, 0, 0.0f, 1.0f, 2, 1, c.pixels16.data(), c.depth.data(), 1);
    EXPECT_EQ(c.cell(0, 0), -21845);
    EXPECT_EQ(c.cell(1, 0), -43690);
    // y-major: divided by dy.
    Canvas d(1, 5);
    Line3d(0, 0, 0, 4, 0.0f, -2.0f, 1, 5, d.pixels16.data(), d.depth.data(), 1);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(d.cell(0, k), k * 32768) << k;
}

TEST(Line3d, DepthSaturatesAtTheConversionLimits) {
    Canvas c(2, 1);
    Line3d(0, 0, 0, 0, -40000.0f, 0.0f, 2, 1, c.pixels16.data(), c.depth.data(), 1);
    EXPECT_EQ(c.cell(0, 0), INT32_MAX);
    Line3d(1, 0, 1, 0, 40000.0f, 0.0f, 2, 1, c.pixels16.data(), c.depth.data(), 1);
    EXPECT_EQ(c.cell(1, 0), INT32_MIN);
}

}  // namespace
