// Texture images for the vexo command's tests and benchmark: 256 x 256 pictures split into a
// left and a right colour, as a 24-bit BMP and as a 256-colour PCX.
#pragma once

#include <cstdint>
#include <vector>

#include "vexo_writers/le_bytes.hpp"

namespace vexo::test::cli {

struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Pixel&) const = default;
};

// A 256 x 256 24-bit BMP: left half `left`, right half `right`.
inline std::vector<std::uint8_t> SplitBmp(Pixel left, Pixel right) {
    LeBytes b;
    const int w = 256, h = 256;
    b.u8('B').u8('M').i32(54 + w * h * 3).i32(0).i32(54);
    b.i32(40).i32(w).i32(h).i16(1).i16(24).i32(0).i32(w * h * 3).i32(2835).i32(2835).i32(0).i32(0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Pixel p = x < w / 2 ? left : right;
            b.u8(p.b).u8(p.g).u8(p.r);
        }
    }
    return b.bytes;
}

// The same picture as a 256-colour PCX: palette entry 1 left, entry 2 right, one run per
// half row.
inline std::vector<std::uint8_t> SplitPcx(Pixel left, Pixel right) {
    LeBytes b;
    b.u8(10).u8(5).u8(1).u8(8).i16(0).i16(0).i16(255).i16(255).i16(72).i16(72);
    b.field("", 48);
    b.u8(0).u8(1).i16(256).i16(1).field("", 58);
    for (int y = 0; y < 256; ++y) {
        for (int half = 0; half < 2; ++half) {
            for (int run = 0; run < 2; ++run) b.u8(0xC0 + 63).u8(static_cast<std::uint8_t>(1 + half));
            b.u8(0xC0 + 2).u8(static_cast<std::uint8_t>(1 + half));
        }
    }
    b.u8(12);
    for (int i = 0; i < 256; ++i) {
        const Pixel p = i == 1 ? left : i == 2 ? right : Pixel{};
        b.u8(p.r).u8(p.g).u8(p.b);
    }
    return b.bytes;
}

// A small picture of `width` x `height`, left half `left`, right half `right`, as RGB bytes.
inline std::vector<std::uint8_t> SplitRgb(int width, int height, Pixel left, Pixel right) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel p = x < width / 2 ? left : right;
            rgb.insert(rgb.end(), {p.r, p.g, p.b});
        }
    }
    return rgb;
}

// The same as an uncompressed 24-bit TGA, rows stored top first.
inline std::vector<std::uint8_t> SplitTga(int width, int height, Pixel left, Pixel right) {
    LeBytes b;
    b.u8(0).u8(0).u8(2).i16(0).i16(0).u8(0).i16(0).i16(0).i16(static_cast<std::int16_t>(width));
    b.i16(static_cast<std::int16_t>(height)).u8(24).u8(0x20);
    const std::vector<std::uint8_t> rgb = SplitRgb(width, height, left, right);
    for (std::size_t i = 0; i < rgb.size(); i += 3) b.u8(rgb[i + 2]).u8(rgb[i + 1]).u8(rgb[i]);
    return b.bytes;
}

}  // namespace vexo::test::cli
