/*
 * Draws triangles with known geometry, or random ones from fixed seeds, on a small Canvas and
 * checks which pixels, colours and depth cells changed. A table of functions, kFns, lets one test
 * body cover flat, textured, opaque and glass forms in both pixel sizes, with draw() choosing the
 * matching table, texture and signature. Drawing reorders the points, shades and depths of its Tri
 * in place, so a test that needs the caller's order keeps a copy. The hit test reads only the
 * depth cells left by earlier drawing, so probe() has to come after the draw it asks about.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Vexo_Main.h"
#include "colour/fixed16.hpp"
#include "triangle_fixture.hpp"
#include "triangles/rasteriser.hpp"

namespace {

using vexo::test::Canvas;
using vexo::test::Fn;
using vexo::test::kFns;
using vexo::test::value16;
using vexo::test::value24;

// One triangle's input arrays, with defaults for tests that care only about coverage: shade 10,
// depth 1 and texel (0,0) at each vertex. Constant attributes give zero gradients, so drawn pixels
// get the same depth cell.
struct Tri {
    std::array<tagPOINT, 3> pts;
    std::array<float, 3> shades{10, 10, 10};
    std::array<float, 3> depths{1, 1, 1};
    std::array<tagPOINT, 3> tex{};
    int colour = 5;
};

// Tables and textures shared by every test (the 16-bit table serves every texel value).
struct Assets {
    std::vector<unsigned short> t16 = vexo::test::table16();
    std::vector<unsigned short> t24 = vexo::test::table24();
    std::vector<unsigned char> tex16, tex24;
    // Each texture is a block of 256 x 256 texels, two or three bytes each, addressed by v * 256 +
    // u. The fixed seed gives the same bytes in each run, so a failing texel can be reproduced.
    Assets() : tex16(65536 * 2), tex24(65536 * 3) {
        std::mt19937 rng(1);
        for (auto& b : tex16) b = static_cast<unsigned char>(rng());
        for (auto& b : tex24) b = static_cast<unsigned char>(rng());
    }
    // The low byte comes first: bytes 0x34, 0x12 at 2 * index give 0x1234. The shift binds tighter
    // than the OR, so no brackets are needed.
    unsigned texel16(unsigned index) const { return tex16[2 * index] | tex16[2 * index + 1] << 8; }
};
// Built on the first call and then shared by the whole test program, so a write to these buffers
// in one test would change what later tests see.
const Assets& assets() {
    static const Assets a;
    return a;
}

// The drawing functions take non-const pointers, hence the cast, but tables and textures must only
// be read. The arrays of t are passed directly, so on return t holds the reordered points, shades
// and depths.
void draw(const Fn& fn, Canvas& c, Tri& t) {
    auto& a = const_cast<Assets&>(assets());
    unsigned short* table = fn.bytes == 2 ? a.t16.data() : a.t24.data();
    if (fn.flat) {
        fn.flat(c.viewport(), c.pad, table, t.shades.data(), c.buffer(), t.colour, c.zbuf(), t.pts.data(),
                t.depths.data());
    } else {
        char* texture = reinterpret_cast<char*>(fn.bytes == 2 ? a.tex16.data() : a.tex24.data());
        fn.tex(c.viewport(), c.pad, table, t.shades.data(), c.buffer(), c.zbuf(), t.pts.data(), t.tex.data(),
               t.depths.data(), texture);
    }
}

// Takes the triangle by value: the hit test sorts the arrays it is given, and the caller's order
// must survive repeated probes. Padding 0 and a null colour buffer will do because the answer
// comes from the depth cells alone.
int probe(Canvas& c, Tri t, int x, int y) {
    return TestTriangle({x, y}, c.viewport(), 0, nullptr, c.zbuf(), t.pts.data(), t.depths.data());
}

// Coverage of the flat-topped triangle (0,0), (10,0), (0,10): row r holds x = 0 .. 9 - r.
bool in_flat_top(int x, int y) { return y < 10 && x <= 9 - y; }

TEST(Triangles, FlatTopCoverageForEveryFunctionAndVertexOrder) {
    std::array<tagPOINT, 3> pts{{{0, 0}, {10, 0}, {0, 10}}};
    // next_permutation visits all six orders only when it starts from the sorted one, so this key
    // must match the one in the loop condition. The vertices get keys 0, 10 and 1000.
    std::sort(pts.begin(), pts.end(), [](tagPOINT a, tagPOINT b) { return a.x + 100 * a.y < b.x + 100 * b.y; });
    for (const Fn& fn : kFns) {
        auto order = pts;
        do {
            Canvas c(16, 16, fn.bytes);
            Tri t{order};
            t.shades = {1, 2, 3};
            t.depths = {4, 5, 6};
            t.tex = {{{1, 1}, {2, 2}, {3, 3}}};
            const auto before = t;
            draw(fn, c, t);
            int expected = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    // The first visible row is 0, so the glass forms draw the even rows.
                    const bool in = in_flat_top(x, y) && (!fn.glass || y % 2 == 0);
                    expected += in;
                    ASSERT_EQ(c.written(x, y), in) << fn.name << " at " << x << "," << y;
                }
            // Rows of 10, 9, ... 1 pixels add up to 55. Glass keeps rows 0, 2, 4, 6 and 8, which
            // is 10 + 8 + 6 + 4 + 2 = 30.
            EXPECT_EQ(expected, fn.glass ? 30 : 55);
            // Sorted by y, flat top left first; shades and depths travel with their vertex.
            EXPECT_EQ(t.pts[0].x, 0);
            EXPECT_EQ(t.pts[0].y, 0);
            EXPECT_EQ(t.pts[1].x, 10);
            EXPECT_EQ(t.pts[1].y, 0);
            EXPECT_EQ(t.pts[2].y, 10);
            for (int i = 0; i < 3; ++i) {
                // Finds where the vertex now in slot i stood before the draw; the three positions
                // differ, so the match is unique. Shades and depths are compared through k,
                // texture coordinates through i: after a draw, tex[i] need not belong to pts[i]
                // any more.
                const auto k = std::find_if(before.pts.begin(), before.pts.end(), [&](tagPOINT p) {
                    return p.x == t.pts[i].x && p.y == t.pts[i].y;
                }) - before.pts.begin();
                EXPECT_EQ(t.shades[i], before.shades[k]);
                EXPECT_EQ(t.depths[i], before.depths[k]);
                EXPECT_EQ(t.tex[i].x, before.tex[i].x) << "texture coordinates are read only";
                EXPECT_EQ(t.tex[i].y, before.tex[i].y);
            }
        } while (std::next_permutation(order.begin(), order.end(), [](tagPOINT a, tagPOINT b) {
            return a.x + 100 * a.y < b.x + 100 * b.y;
        }));
    }
}

// Rows run from the top vertex up to but not including the bottom one, and spans likewise leave
// out their right end. That is why a triangle of zero height, or one whose right end just touches
// x = 0, covers nothing.
TEST(Triangles, RejectedTrianglesDrawNothing) {
    const std::array<tagPOINT, 3> cases[] = {
        {{{0, 3}, {5, 3}, {9, 3}}},       // no height
        {{{0, -9}, {5, -1}, {9, -4}}},    // wholly above
        {{{0, 17}, {5, 20}, {9, 30}}},    // top below H = 16
        {{{20, 0}, {30, 5}, {25, 9}}},    // wholly right
        {{{-20, 0}, {-30, 5}, {0, 9}}},   // wholly left (right end at x = 0)
    };
    for (const Fn& fn : kFns)
        for (const auto& pts : cases) {
            Canvas c(16, 16, fn.bytes);
            const auto colour_before = c.colour;
            Tri t{pts};
            draw(fn, c, t);
            EXPECT_EQ(c.count_written(), 0) << fn.name;
            EXPECT_EQ(c.colour, colour_before) << fn.name;
        }
}

TEST(Triangles, DepthTestIsStrict) {
    for (const Fn& fn : kFns) {
        Canvas c(16, 16, fn.bytes);
        // The vertices are already in y order, so sorting leaves them in place and the later
        // copies of a drawn Tri still pair each point with its own texture coordinates.
        Tri t{{{{1, 1}, {14, 2}, {3, 13}}}};
        draw(fn, c, t);
        const auto colour = c.colour;
        const auto depth = c.depth;
        // Same depths again, other colour and shades: equal depth does not pass.
        Tri again{{{{1, 1}, {14, 2}, {3, 13}}}};
        // The flat functions take the new colour, while the textured ones ignore it and need other
        // texels and shades. With all three changed, a pixel that wrongly passed the depth test
        // would show up in either kind.
        again.colour = 9;
        again.shades = {20, 20, 20};
        again.tex = {{{40, 40}, {41, 40}, {40, 41}}};
        draw(fn, c, again);
        EXPECT_EQ(c.colour, colour) << fn.name;
        EXPECT_EQ(c.depth, depth) << fn.name;
        // Farther: pixel and cell stay.
        Tri behind = again;
        behind.depths = {0.5f, 0.5f, 0.5f};
        draw(fn, c, behind);
        EXPECT_EQ(c.colour, colour) << fn.name;
        EXPECT_EQ(c.depth, depth) << fn.name;
        // Nearer: drawn over.
        Tri front = again;
        front.depths = {2, 2, 2};
        draw(fn, c, front);
        EXPECT_NE(c.colour, colour) << fn.name;
        // A larger depth is nearer, and cells hold 16.16 fixed point, so depth 2 is stored as
        // 131072. Row 3 is two below the triangle's first row, so the glass forms draw it too.
        EXPECT_EQ(c.cell(3, 3), 2 << 16) << fn.name;
    }
}

TEST(Triangles, FailedDepthTestReadsNoTexel) {
    Canvas c(16, 16, 3);
    // No depth can be greater than the largest cell value, so the strict test fails at each pixel,
    // whatever the triangle's depth.
    std::fill(c.depth.begin(), c.depth.end(), INT32_MAX);
    Tri t{{{{0, 0}, {15, 0}, {0, 15}}}};
    auto table = vexo::test::table24();
    // A null texture would fault at once if any texel were fetched.
    DrawTexturedGouroTriangle24(c.viewport(), 0, table.data(), t.shades.data(), c.buffer(), c.zbuf(), t.pts.data(),
                                t.tex.data(), t.depths.data(), nullptr);
    EXPECT_TRUE(std::all_of(c.colour.begin(), c.colour.end(), [](unsigned char b) { return b == 0xEE; }));
}

// (-8,0) depth 0 shade 0, (8,0) depth 2 shade 16, (-8,16) depth 0 shade 0: at x = 0 the
// triangle has depth 1 and shade 8; depth steps by 1/8 and shade by 1 per pixel.
TEST(Triangles, LeftClipStartsWithTheValuesAtColumnZero) {
    // The right edge is x = 8 - y, so the part right of column 0 has 8 pixels on row 0 and one
    // fewer on each row below.
    Canvas c(32, 20, 2);
    Tri t{{{{-8, 0}, {8, 0}, {-8, 16}}}};
    t.depths = {0, 2, 0};
    t.shades = {0, 16, 0};
    t.colour = 3;
    draw(kFns[0], c, t);
    for (int x = 0; x < 8; ++x) {
        // In 16.16, depth 1 is 65536 and the step of 1/8 is 8192; at x = 3 the cell holds 90112,
        // which is 1.375. Starting from the unclipped vertex values would give 0 here at x = 0.
        EXPECT_EQ(c.cell(x, 0), 65536 + x * 8192) << x;
        EXPECT_EQ(c.pixel16(x, 0), value16(3, static_cast<unsigned>(8 + x))) << x;
    }
    EXPECT_FALSE(c.written(8, 0));
    EXPECT_EQ(c.count_written(), 8 + 7 + 6 + 5 + 4 + 3 + 2 + 1);
}

TEST(Triangles, RowWhoseLeftEdgeLiesBeyondTheLastColumnIsSkipped) {
    // W = 10. Row 0 spans [9, 10): pixel 9. Row 1 spans [9.5, 10): truncates to 9 but is skipped.
    for (const Fn& fn : kFns) {
        // Glass leaves out row 1 in any case, so it could not show whether the left edge caused
        // the skip.
        if (fn.glass) continue;
        Canvas c(10, 4, fn.bytes);
        Tri t{{{{9, 0}, {20, 0}, {10, 2}}}};
        draw(fn, c, t);
        EXPECT_TRUE(c.written(9, 0)) << fn.name;
        EXPECT_FALSE(c.written(9, 1)) << fn.name;
        // The left edge moves from 9 to 10 over two rows, so row 1 starts at 9.5, past W - 1 = 9,
        // and is dropped although its truncated start is a valid column.
        EXPECT_EQ(c.count_written(), 1) << fn.name;
    }
}

TEST(Triangles, RowPaddingAndStride) {
    struct Case {
        int bytes, pad, row_start;
    };
    // The row step is 3 * bytes + pad: 6 + 2 = 8, 9 + 3 = 12, 9 + 1 = 10 and 6 + 0 = 6. Padding is
    // added as given, with no rounding to a multiple of four.
    for (const Case& k : {Case{2, 2, 8}, Case{3, 3, 12}, Case{3, 1, 10}, Case{2, 0, 6}}) {
        for (const Fn& fn : kFns) {
            if (fn.bytes != k.bytes || fn.glass) continue;
            Canvas c(3, 3, k.bytes, k.pad);
            ASSERT_EQ(c.stride(), k.row_start);
            // Row y reaches x = 5 - y, so even row 2 extends past the three columns and the whole
            // canvas is filled.
            Tri t{{{{0, 0}, {6, 0}, {0, 6}}}};
            draw(fn, c, t);
            EXPECT_EQ(c.count_written(), 9) << fn.name;
            for (int y = 0; y < 3; ++y) {
                const unsigned char* row = c.colour.data() + y * k.row_start;
                // Untouched bytes still hold 0xEE. This check therefore needs colours and table
                // entries that never produce 0xEE in a drawn pixel.
                for (int b = 0; b < 3 * k.bytes; ++b) EXPECT_NE(row[b], 0xEE) << fn.name << " row " << y;
                for (int b = 3 * k.bytes; b < k.row_start; ++b) EXPECT_EQ(row[b], 0xEE) << "padding " << fn.name;
            }
        }
    }
}

TEST(Triangles, ConstantShadeSelectsOneTableColumn) {
    // The first and last columns of a table row, and a fractional level that must be cut down:
    // 17.5 selects column 17.
    for (float level : {0.0f, 31.0f, 17.5f}) {
        const auto l = static_cast<unsigned>(level);
        Canvas c16(12, 12, 2), c24(12, 12, 3);
        Tri t{{{{0, 0}, {11, 1}, {2, 11}}}};
        t.shades = {level, level, level};
        t.colour = 0x00A1B2C3;
        // Copied before the first draw so that both calls get the vertices in the same order.
        Tri t24 = t;
        draw(kFns[0], c16, t);
        draw(kFns[1], c24, t24);
        // Without a minimum count, a function that drew nothing would pass the loops below.
        ASSERT_GT(c16.count_written(), 40);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                if (!c16.written(x, y)) continue;
                // 16-bit: the colour's low 16 bits name the table row.
                EXPECT_EQ(c16.pixel16(x, y), value16(0xB2C3, l));
                const unsigned char* p = c24.pixel(x, y);
                // The colour's bits 16-23 land in the first byte of the pixel, bits 8-15 in the
                // second and bits 0-7 in the third. Each byte is looked up separately at the same
                // level.
                EXPECT_EQ(p[0], value24(0xA1, l));
                EXPECT_EQ(p[1], value24(0xB2, l));
                EXPECT_EQ(p[2], value24(0xC3, l));
            }
    }
}

// ---- Brightness level guard.

// Records whether any span carries a 16.16 shade outside [0, 32) into a pixel.
struct ShadeRecorder {
    // Two values step along a span: index 0 is the depth and index 1 the shade, which is the one
    // examined here.
    static constexpr int kAttrs = 2;
    bool below_zero = false, above_table = false;
    static std::int64_t first_row() { return 0; }
    static std::int64_t end_row() { return INT64_MAX; }
    static bool take_row() { return true; }
    bool span(std::int64_t, std::int64_t, std::int64_t n, const std::int32_t* start, const std::int32_t* step) {
        // Steps in unsigned arithmetic because saturated starts and gradients can overflow 32
        // bits, which is undefined for signed integers. The sum wraps instead and is read back as
        // signed for the range checks.
        auto s = static_cast<std::uint32_t>(start[1]);
        for (std::int64_t k = 0; k < n; ++k, s += static_cast<std::uint32_t>(step[1])) {
            // Level 31 ends just below 32 << 16 = 2097152. On the other side even -1, a tiny
            // fraction under zero, has a whole part that rounds down to level -1.
            below_zero |= static_cast<std::int32_t>(s) < 0;
            above_table |= static_cast<std::int32_t>(s) >= (32 << 16);
        }
        return false;
    }
};

// Each case runs twice. The recorder first proves that the raw stepping really leaves the range,
// then the exported function draws the same triangle and must still read only levels 0 to 31.
TEST(Triangles, BrightnessLevelStaysInsideTheTableRow) {
    struct Case {
        std::array<tagPOINT, 3> pts;
        std::array<float, 3> shades;
        bool below_zero;  // else: above the table
    };
    const Case cases[] = {
        // Shades exactly 0 on an edge; the 16.16 stepping carries them just below zero.
        {{{{48, -26}, {26, 19}, {100, 15}}}, {1, 0, 0}, true},
        {{{{-19, 1}, {51, 25}, {86, 46}}}, {5, 0, 0}, true},
        // Collinear (infinite gradients) and clipped at x = 0: a one-pixel span whose shade
        // saturates high, or low.
        {{{{-48111348, -3}, {18328174, 26}, {20619192, 27}}}, {28, 18, 24}, false},
        {{{{-26158720, 9}, {6036640, 25}, {36219790, 40}}}, {26, 11, 8}, true},
    };
    for (const Case& k : cases) {
        {
            tagRECT vp{0, 0, 64, 64};
            auto pts = k.pts;
            auto shades = k.shades;
            float depths[3] = {1, 1, 1};
            ShadeRecorder rec;
            // Uses the same 64 x 64 size as the canvas below, since clipping decides which spans
            // and start values occur. The arrays are copied because k is const and must stay
            // intact for the draw.
            vexo::raster::tri::walk(vp, pts.data(), depths, shades.data(), nullptr, rec);
            ASSERT_TRUE(k.below_zero ? rec.below_zero : rec.above_table)
                << "case " << k.pts[0].x << " no longer reaches the guard";
        }
        // A table with exactly one row for colour 0: anything but levels 0-31 reads another row.
        std::vector<unsigned short> table(65536 * 32, 0xBAD);
        // Stores level + 1, so a pixel value from 1 to 32 tells which level was read and 0xBAD
        // marks an entry outside the first row.
        for (unsigned l = 0; l < 32; ++l) table[l] = static_cast<unsigned short>(l + 1);
        Canvas c(64, 64, 2);
        Tri t{k.pts};
        t.shades = k.shades;
        t.colour = 0;
        DrawGouroTriangle(c.viewport(), 0, table.data(), t.shades.data(), c.buffer(), 0, c.zbuf(), t.pts.data(),
                          t.depths.data());
        ASSERT_GT(c.count_written(), 0);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                if (!c.written(x, y)) continue;
                const unsigned v = c.pixel16(x, y);
                ASSERT_TRUE(v >= 1 && v <= 32) << x << "," << y << " read outside the row: " << v;
            }
    }
}

// ---- Glass rows.

TEST(GlassTriangles, PatternFollowsTheTrianglesOwnVisibleRows) {
    struct Case {
        const char* what;
        std::array<tagPOINT, 3> pts;
        std::vector<int> drawn_rows;   // rows with pixels
        std::vector<int> skipped_rows; // rows the opaque form fills but glass leaves
    };
    // Counting from the hidden top at -3 would make row 0 the fourth row and skip it; only visible
    // rows count. In the third case the right edge is at -10 + y * 20 / 12, which is 0 on row 6
    // and about 1.7 on row 7, so the pattern starts at row 7.
    const Case cases[] = {
        // Top above the viewport: row 0 is the first visible row, so it is drawn.
        {"top above", {{{0, -3}, {12, -3}, {0, 9}}}, {0, 2, 4}, {1, 3, 5}},
        {"top above by an even count", {{{0, -4}, {12, -4}, {0, 8}}}, {0, 2, 4}, {1, 3, 5}},
        // Rows 0-6 lie left of x = 0 (right end at or below 0) and do not count.
        {"first rows left of the viewport", {{{-10, 0}, {-10, 12}, {10, 12}}}, {7, 9, 11}, {8, 10}},
        // Row 0 has an empty span [5, 5) but counts: row 1 is skipped, row 2 drawn.
        {"empty first span", {{{5, 0}, {0, 4}, {10, 4}}}, {2}, {1, 3}},
    };
    for (const Fn& fn : kFns) {
        if (!fn.glass) continue;
        for (const Case& k : cases) {
            Canvas c(16, 16, fn.bytes);
            Tri t{k.pts};
            draw(fn, c, t);
            auto row_count = [&](int y) {
                int n = 0;
                for (int x = 0; x < 16; ++x) n += c.written(x, y);
                return n;
            };
            for (int y : k.drawn_rows) EXPECT_GT(row_count(y), 0) << fn.name << ", " << k.what << ", row " << y;
            for (int y : k.skipped_rows) EXPECT_EQ(row_count(y), 0) << fn.name << ", " << k.what << ", row " << y;
            // Checks row 0 also in the cases whose pattern starts further down. It needs
            // drawn_rows to be non-empty.
            EXPECT_EQ(row_count(0) > 0, k.drawn_rows.front() == 0) << k.what;
        }
    }
}

// A skipped glass row must leave its depth cells alone as well as its pixels. If it stored depth 5
// there, the opaque triangle at depth 2 would fail the test and the gaps would stay empty.
TEST(GlassTriangles, OpaqueTriangleBehindShowsOnTheSkippedRows) {
    Canvas c(16, 16, 2);
    Tri glass{{{{0, 0}, {15, 0}, {0, 15}}}};
    glass.depths = {5, 5, 5};
    glass.colour = 1;
    draw(kFns[2], c, glass);
    Tri behind{{{{0, 0}, {15, 0}, {0, 15}}}};
    behind.depths = {2, 2, 2};
    behind.colour = 2;
    draw(kFns[0], c, behind);
    for (int y = 0; y < 15; ++y) {
        const unsigned expected = value16(y % 2 == 0 ? 1 : 2, 10);
        for (int x = 0; x < 15 - y; ++x) EXPECT_EQ(c.pixel16(x, y), expected) << x << "," << y;
    }
}

// ---- Textures.

TEST(TexturedTriangles, IdentityMappingCopiesTheBlock) {
    const Assets& a = assets();
    for (const Fn& fn : kFns) {
        if (!fn.tex) continue;
        Canvas c(256, 256, fn.bytes);
        Tri t{{{{0, 0}, {255, 0}, {0, 255}}}};
        // Texture coordinates equal to the vertex positions give a step of one texel per pixel and
        // one texture row per screen row, so pixel (x, y) must show texel y * 256 + x.
        t.tex = t.pts;
        t.shades = {31, 31, 31};
        draw(fn, c, t);
        int covered = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                if (!c.written(x, y)) continue;
                ++covered;
                const unsigned index = static_cast<unsigned>(y * 256 + x);
                if (fn.bytes == 2) {
                    ASSERT_EQ(c.pixel16(x, y), value16(a.texel16(index), 31)) << fn.name << " " << x << "," << y;
                } else {
                    for (int b = 0; b < 3; ++b)
                        ASSERT_EQ(c.pixel(x, y)[b], value24(a.tex24[3 * index + b], 31)) << fn.name;
                }
            }
        // Row y has 255 - y pixels, 32640 in all. Glass keeps the even rows, and 255 + 253 + ... +
        // 1 is the sum of the first 128 odd numbers, 128 * 128 = 16384.
        EXPECT_EQ(covered, fn.glass ? 128 * 128 : 255 * 256 / 2) << fn.name;
    }
}

TEST(TexturedTriangles, CoordinatesWrap) {
    struct Case {
        int u, v;
        unsigned index;
    };
    // The expected index is v * 256 + u modulo 65536, so u and v are not wrapped separately. For
    // (3, 259) that is 66307 - 65536 = 771, and u = -1 borrows from the row above.
    const Case cases[] = {
        {-1, 0, 65535},        // last texel of the block
        {-1, 5, 5 * 256 - 1},  // last texel of the row above
        {256, 0, 256},         // carries into texel (0, 1)
        {0, 256, 0},           // rows repeat
        {3, 259, 3 * 256 + 3},
        {-256, 0, 65280},
    };
    const Assets& a = assets();
    for (const Fn& fn : kFns) {
        if (!fn.tex) continue;
        for (const Case& k : cases) {
            // Rows long enough for whole vector groups as well as short ones; every pixel
            // reads the one texel.
            Canvas c(24, 24, fn.bytes);
            Tri t{{{{0, 0}, {23, 0}, {0, 23}}}};
            t.tex = {{{k.u, k.v}, {k.u, k.v}, {k.u, k.v}}};
            t.shades = {0, 0, 0};
            draw(fn, c, t);
            ASSERT_TRUE(c.written(0, 0));
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x) {
                    if (!c.written(x, y)) continue;
                    if (fn.bytes == 2) {
                        ASSERT_EQ(c.pixel16(x, y), value16(a.texel16(k.index), 0))
                            << fn.name << " u " << k.u << " v " << k.v << " at " << x << "," << y;
                    } else {
                        for (int b = 0; b < 3; ++b)
                            ASSERT_EQ(c.pixel(x, y)[b], value24(a.tex24[3 * k.index + b], 0))
                                << fn.name << " u " << k.u << " v " << k.v << " at " << x << "," << y;
                    }
                }
        }
    }
}

// ---- Shared edges and the hit test over random triangles.

struct Rng {
    std::mt19937 gen;
    explicit Rng(unsigned seed) : gen(seed) {}
    // Both ends are included here, while real() leaves out its upper end. The generator's sequence
    // is fixed by the seed, but the distributions may map it differently in another standard
    // library.
    int operator()(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
    float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
};

// Twice the signed area of o, a, b: the sign gives the turning direction and 0 means collinear.
// For (0,0), (10,0), (0,10) it is 100. One factor is widened first so that the product is computed
// in 64 bits.
long long cross(tagPOINT o, tagPOINT a, tagPOINT b) {
    return static_cast<long long>(a.x - o.x) * (b.y - o.y) - static_cast<long long>(a.y - o.y) * (b.x - o.x);
}

// Shared edge a-b evaluated from its upper vertex, as both triangles evaluate it.
float edge_x(tagPOINT a, tagPOINT b, int row) {
    // Both triangles must round the edge identically, so the evaluation starts at the upper vertex
    // whatever the argument order. The two y values must differ, or the slope divides by zero. For
    // (9,0)-(11,4), row 1 gives 9 + 1 * 0.5 = 9.5.
    if (b.y < a.y) std::swap(a, b);
    return static_cast<float>(a.x) + static_cast<float>(row - a.y) * (static_cast<float>(b.x - a.x) / static_cast<float>(b.y - a.y));
}

TEST(Triangles, SharedEdgesCoverEveryPixelOnce) {
    Rng rng(42);
    const int w = 48, h = 40;
    int pairs = 0;
    while (pairs < 3000) {
        // A convex quad p0 p1 p2 p3 split along p0-p2.
        std::array<tagPOINT, 4> q;
        for (auto& p : q) p = {rng(-15, w + 15), rng(-15, h + 15)};
        const long long s0 = cross(q[0], q[1], q[2]), s1 = cross(q[1], q[2], q[3]), s2 = cross(q[2], q[3], q[0]),
                        s3 = cross(q[3], q[0], q[1]);
        // Four turns in the same direction make the quad convex, so the halves lie on opposite
        // sides of the diagonal. Zero turns are refused too, which keeps out collinear corners.
        const bool convex = (s0 > 0 && s1 > 0 && s2 > 0 && s3 > 0) || (s0 < 0 && s1 < 0 && s2 < 0 && s3 < 0);
        // A horizontal diagonal has no x per row for edge_x() to compute. Rejected quads do not
        // count towards the 3000.
        if (!convex || q[0].y == q[2].y) continue;
        ++pairs;
        for (const Fn& fn : {kFns[0], kFns[5]}) {
            // Separate canvases are needed to see overlap: on a shared one the second triangle has
            // the same depth, fails the strict test and would hide a pixel covered twice.
            Canvas a(w, h, fn.bytes), b(w, h, fn.bytes);
            Tri ta{{{q[0], q[1], q[2]}}}, tb{{{q[2], q[3], q[0]}}};
            draw(fn, a, ta);
            draw(fn, b, tb);
            for (int y = 0; y < h; ++y) {
                int first = w, last = -1, count = 0;
                for (int x = 0; x < w; ++x) {
                    const bool in_a = a.written(x, y), in_b = b.written(x, y);
                    ASSERT_FALSE(in_a && in_b) << "drawn twice at " << x << "," << y;
                    if (in_a || in_b) first = std::min(first, x), last = x, ++count;
                }
                const bool edge_row = y >= std::min(q[0].y, q[2].y) && y < std::max(q[0].y, q[2].y);
                const float e = edge_row ? edge_x(q[0], q[2], y) : 0.0f;
                // A shared edge between W - 1 and W leaves the last pixel to neither triangle, so
                // the gap check is waived for that row. The overlap check above has already run
                // for it.
                if (edge_row && e > static_cast<float>(w - 1) && e < static_cast<float>(w)) continue;
                if (count > 0) {
                    // With no pixel covered twice, the row is free of gaps exactly when the count
                    // equals the distance from first to last pixel plus one.
                    ASSERT_EQ(count, last - first + 1) << "gap on row " << y << " of pair " << pairs;
                }
            }
        }
    }
}

TEST(Triangles, SharedEdgeBetweenTheLastColumnAndTheClipLeavesThatPixel) {
    // W = 10; the shared edge (9,0)-(11,4) is at x = 9.5 on row 1 and 10 on row 2.
    Canvas left(10, 4, 2), right(10, 4, 2);
    Tri a{{{{9, 0}, {11, 4}, {0, 2}}}}, b{{{{9, 0}, {20, 2}, {11, 4}}}};
    draw(kFns[0], left, a);
    draw(kFns[0], right, b);
    EXPECT_TRUE(left.written(9, 2));
    EXPECT_TRUE(left.written(8, 1));
    // Row 1 of the left triangle runs from 4.5 to 9.5, which truncates to pixels 4 to 8. On row 2
    // the edge has reached 10, so pixel 9 is filled again.
    EXPECT_FALSE(left.written(9, 1));
    EXPECT_FALSE(right.written(9, 1)) << "the right-hand row starts beyond W - 1";
}

TEST(TestTriangle, AgreesWithTheDrawingOnRandomTriangles) {
    Rng rng(7);
    const int w = 40, h = 30;
    for (const Fn& fn : kFns) {
        for (int n = 0; n < 400;) {
            Tri t{{{{rng(-10, w + 10), rng(-10, h + 10)}, {rng(-10, w + 10), rng(-10, h + 10)},
                    {rng(-10, w + 10), rng(-10, h + 10)}}}};
            // Collinear triangles have infinite gradients; they get their own tests.
            if (cross(t.pts[0], t.pts[1], t.pts[2]) == 0) continue;
            ++n;
            t.depths = {rng.real(-100, 100), rng.real(-100, 100), rng.real(-100, 100)};
            t.shades = {rng.real(0, 31), rng.real(0, 31), rng.real(0, 31)};
            t.tex = {{{rng(-300, 300), rng(-300, 300)}, {rng(-300, 300), rng(-300, 300)}, {rng(-300, 300), rng(-300, 300)}}};
            Canvas c(w, h, fn.bytes);
            // Kept in the caller's order, because draw() sorts t and the hit test is meant to do
            // its own sorting.
            Tri original = t;
            draw(fn, c, t);
            // The ring one pixel outside the viewport must answer 0. In the comparison below,
            // `inside` is tested first so that written() is never asked about coordinates beyond
            // the canvas.
            for (int y = -1; y <= h; ++y)
                for (int x = -1; x <= w; ++x) {
                    const bool inside = x >= 0 && y >= 0 && x < w && y < h;
                    // Unsorted vertices: the probe orders them as the drawing did.
                    ASSERT_EQ(probe(c, original, x, y), inside && c.written(x, y) ? 1 : 0) << fn.name << " at " << x << "," << y;
                }
            Tri sorted = original;
            // Called directly rather than through probe(), which works on a copy and would lose
            // the reordering compared here.
            TestTriangle({0, 0}, c.viewport(), 0, nullptr, c.zbuf(), sorted.pts.data(), sorted.depths.data());
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(sorted.pts[i].x, t.pts[i].x);
                EXPECT_EQ(sorted.pts[i].y, t.pts[i].y);
                EXPECT_EQ(sorted.depths[i], t.depths[i]);
            }
        }
    }
}

TEST(TestTriangle, OverdrawnAndSharedDepths) {
    Canvas c(20, 20, 2);
    Tri first{{{{0, 0}, {19, 0}, {0, 19}}}};
    draw(kFns[0], c, first);
    EXPECT_EQ(probe(c, first, 0, 0), 1);
    EXPECT_EQ(probe(c, first, 5, 19), 0) << "bottom row is never covered";
    EXPECT_EQ(probe(c, first, 18, 18), 0);
    // A nearer triangle over part of it.
    Tri nearer{{{{0, 0}, {10, 0}, {0, 10}}}};
    nearer.depths = {3, 3, 3};
    draw(kFns[0], c, nearer);
    // The cell now holds 3 << 16, which no longer equals the first triangle's 1 << 16. On row 2
    // the nearer triangle ends at x = 7, so the first one is still hit at x = 15.
    EXPECT_EQ(probe(c, first, 2, 2), 0);
    EXPECT_EQ(probe(c, nearer, 2, 2), 1);
    EXPECT_EQ(probe(c, first, 15, 2), 1);
    // Same depth at a pixel: both report a hit (equality, not ownership).
    Tri twin{{{{1, 1}, {9, 1}, {1, 9}}}};
    twin.depths = {3, 3, 3};
    EXPECT_EQ(probe(c, twin, 2, 2), 1);
    // Glass: skipped rows read the cleared cell.
    Canvas g(20, 20, 2);
    Tri glass{{{{0, 0}, {19, 0}, {0, 19}}}};
    draw(kFns[2], g, glass);
    EXPECT_EQ(probe(g, glass, 3, 0), 1);
    // Row 1 lies inside the triangle, but glass wrote no depth there, so there is nothing equal to
    // match.
    EXPECT_EQ(probe(g, glass, 3, 1), 0);
}

}  // namespace
