// The bundled MD2 and Borvin samples, built with the importer tests' format writers:
//   gem.md2 + gem.pcx  an octahedral gem, textured, with two animations: "idle" (it bobs,
//                      frames idle01..idle04) and "spin" (a turn about the vertical axis,
//                      frames spin1..spin8)
//   box.bvn + box.pcx  a textured box whose bottom two faces are plain coloured
// make_md2_bvn_samples writes them; the sample tests rebuild them here and compare bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "vexo_writers/bvn_writer.hpp"
#include "vexo_writers/md2_writer.hpp"

namespace vexo::samples {

// An 8-bit PCX of 256 x 256 texels, run-length encoded, with its 256-colour palette:
// squares of 32 texels in `colours` (red, green, blue) laid out as a checker board with
// a darker border line round every square.
inline std::vector<std::uint8_t> CheckerPcx(const std::vector<std::array<std::uint8_t, 3>>& colours) {
    constexpr int kSize = 256;
    test::LeBytes b;
    b.u8(0x0A).u8(5).u8(1).u8(8);                   // ZSoft, version 5, RLE, 8 bits
    b.i16(0).i16(0).i16(kSize - 1).i16(kSize - 1);  // window
    b.i16(72).i16(72);                              // resolution
    b.field("", 48);                                // 16-colour palette, unused
    b.u8(0).u8(1).i16(kSize).i16(1);                // reserved, planes, bytes per line, colour palette
    b.field("", 128 - b.size());
    const auto index_at = [&](int x, int y) -> std::uint8_t {
        const int sx = x / 32, sy = y / 32;
        const auto base = static_cast<std::uint8_t>((sx + sy) % static_cast<int>(colours.size()));
        const bool border = x % 32 == 0 || y % 32 == 0;
        return static_cast<std::uint8_t>(border ? base + colours.size() : base);
    };
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize;) {
            const std::uint8_t v = index_at(x, y);
            int run = 1;
            while (x + run < kSize && run < 63 && index_at(x + run, y) == v) ++run;
            if (run > 1 || v >= 0xC0) b.u8(static_cast<std::uint8_t>(0xC0 + run));
            b.u8(v);
            x += run;
        }
    }
    b.u8(0x0C);
    for (int i = 0; i < 256; ++i) {
        const std::size_t n = colours.size();
        const auto k = static_cast<std::size_t>(i);
        std::array<std::uint8_t, 3> c{0, 0, 0};
        if (k < n) c = colours[k];
        if (k >= n && k < 2 * n)
            for (int j = 0; j < 3; ++j) c[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(colours[k - n][static_cast<std::size_t>(j)] / 2);
        b.u8(c[0]).u8(c[1]).u8(c[2]);
    }
    return b.bytes;
}

inline std::vector<std::uint8_t> GemTexture() { return CheckerPcx({{200, 40, 60}, {240, 200, 60}, {60, 160, 220}}); }
inline std::vector<std::uint8_t> BoxTexture() { return CheckerPcx({{150, 100, 50}, {190, 140, 80}}); }

// The gem in the file's axes (z up): a ring of four points at half height and two tips.
inline std::vector<std::uint8_t> GemMd2() {
    test::md2::File f;
    f.skin_width = 256;
    f.skin_height = 256;
    f.skins = {"gem.pcx"};
    // Tips at the top and bottom middle of the skin, the ring along its middle line.
    f.st = {{128, 0}, {0, 128}, {256, 128}, {128, 256}};
    const std::int16_t top = 4, bottom = 5;
    for (std::int16_t i = 0; i < 4; ++i) {
        const auto next = static_cast<std::int16_t>((i + 1) % 4);
        f.triangles.push_back({{top, i, next}, {0, 1, 2}});
        f.triangles.push_back({{bottom, next, i}, {3, 2, 1}});
    }
    // Positions of frame k; each frame's scale and translate map its box onto the bytes.
    const auto frame = [&](const std::string& name, double turn, double lift) {
        std::array<std::array<double, 3>, 6> p{};
        for (int i = 0; i < 4; ++i) {
            const double a = turn + i * 1.5707963267948966;
            p[static_cast<std::size_t>(i)] = {std::cos(a) * 2.0, std::sin(a) * 2.0, 3.0 + lift};
        }
        p[4] = {0, 0, 6.0 + lift};
        p[5] = {0, 0, 0.0 + lift};
        test::md2::Frame fr;
        fr.name = name;
        for (int k = 0; k < 3; ++k) {
            double lo = p[0][static_cast<std::size_t>(k)], hi = lo;
            for (const auto& q : p) {
                lo = std::min(lo, q[static_cast<std::size_t>(k)]);
                hi = std::max(hi, q[static_cast<std::size_t>(k)]);
            }
            // Stored positions are an eighth of the host's (the importer multiplies by 8).
            fr.scale[static_cast<std::size_t>(k)] = static_cast<float>((hi - lo) / 255.0 / 8.0);
            fr.translate[static_cast<std::size_t>(k)] = static_cast<float>(lo / 8.0);
        }
        for (const auto& q : p) {
            std::uint8_t c[3];
            for (int k = 0; k < 3; ++k) {
                const double s = fr.scale[static_cast<std::size_t>(k)];
                const double v = s > 0 ? (q[static_cast<std::size_t>(k)] / 8.0 - fr.translate[static_cast<std::size_t>(k)]) / s : 0;
                c[k] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
            }
            fr.vertices.push_back({c[0], c[1], c[2], 0});
        }
        f.frames.push_back(fr);
    };
    for (int k = 1; k <= 4; ++k) frame("idle0" + std::to_string(k), 0.0, 0.25 * std::sin(k * 1.5707963267948966));
    for (int k = 1; k <= 8; ++k) frame("spin" + std::to_string(k), k * 0.7853981633974483, 0.0);
    f.gl_commands = {0};  // an empty GL command list: its terminator alone
    return test::md2::write(f);
}

// A box 4 x 2 x 3 standing on y = 0 (the host's axes, which Borvin files keep): ten
// textured faces and a plain coloured bottom.
inline std::vector<std::uint8_t> BoxBvn() {
    test::bvn::File f;
    f.texture = "box.pcx";
    for (int i = 0; i < 8; ++i) {
        f.points.push_back({(i & 1) != 0 ? 2.0 : -2.0, (i & 2) != 0 ? 2.0 : 0.0, (i & 4) != 0 ? 1.5 : -1.5});
    }
    // Each side as two triangles (corner order a, b, c, d round the side).
    const int sides[6][4] = {{0, 1, 3, 2}, {5, 4, 6, 7}, {4, 0, 2, 6}, {1, 5, 7, 3}, {2, 3, 7, 6}, {4, 5, 1, 0}};
    for (int s = 0; s < 6; ++s) {
        const bool bottom = s == 5;
        const auto* q = sides[s];
        const std::int32_t mode = bottom ? 1 : 0;
        const std::int32_t colour = bottom ? 0x404040 : 0xC0C0C0;
        f.faces.push_back({{q[0], q[1], q[2]}, colour, mode, 0, {0, 255, 255, 255, 255, 0}});
        f.faces.push_back({{q[0], q[2], q[3]}, colour, mode, 0, {0, 255, 255, 0, 0, 0}});
    }
    return test::bvn::write(f);
}

}  // namespace vexo::samples
