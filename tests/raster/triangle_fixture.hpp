// A colour buffer, depth buffer and shade tables for triangle tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "Vexo_Main.h"

namespace vexo::test {

// Every drawing function with what the tests need to call it.
using FlatFn = void (*)(tagRECT, int, unsigned short*, float*, char*, int, float*, tagPOINT*, float*);
using TexFn = void (*)(tagRECT, int, unsigned short*, float*, char*, float*, tagPOINT*, tagPOINT*, float*, char*);

struct Fn {
    const char* name;
    int bytes;
    bool glass;
    FlatFn flat;
    TexFn tex;
};

inline const Fn kFns[] = {
    {"DrawGouroTriangle", 2, false, DrawGouroTriangle, nullptr},
    {"DrawGouroTriangle24", 3, false, DrawGouroTriangle24, nullptr},
    {"DrawGouroGlassTriangle", 2, true, DrawGouroGlassTriangle, nullptr},
    {"DrawGouroGlassTriangle24", 3, true, DrawGouroGlassTriangle24, nullptr},
    {"DrawTexturedGouroTriangle", 2, false, nullptr, DrawTexturedGouroTriangle},
    {"DrawTexturedGouroTriangle24", 3, false, nullptr, DrawTexturedGouroTriangle24},
    {"DrawTexturedGouroGlassTriangle", 2, true, nullptr, DrawTexturedGouroGlassTriangle},
    {"DrawTexturedGouroGlassTriangle24", 3, true, nullptr, DrawTexturedGouroGlassTriangle24},
};

inline constexpr std::int32_t kCleared = INT32_MIN;

// Row i of the colour buffer starts at i * (bytes * w + pad); the padding is pre-filled
// with a marker so stray writes show.
struct Canvas {
    int w, h, bytes, pad;
    std::vector<unsigned char> colour;
    std::vector<std::int32_t> depth;

    Canvas(int width, int height, int pixel_bytes, int padding = 0)
        : w(width), h(height), bytes(pixel_bytes), pad(padding),
          colour(static_cast<std::size_t>((pixel_bytes * width + padding) * height), 0xEE),
          depth(static_cast<std::size_t>(width * height), kCleared) {}

    tagRECT viewport() const { return {0, 0, w, h}; }
    int stride() const { return bytes * w + pad; }
    char* buffer() { return reinterpret_cast<char*>(colour.data()); }
    // The library only ever copies the cells' bytes; this pointer is never read as float.
    float* zbuf() { return reinterpret_cast<float*>(depth.data()); }
    std::int32_t cell(int x, int y) const { return depth[static_cast<std::size_t>(y * w + x)]; }
    bool written(int x, int y) const { return cell(x, y) != kCleared; }
    const unsigned char* pixel(int x, int y) const { return colour.data() + y * stride() + x * bytes; }
    unsigned pixel16(int x, int y) const { return pixel(x, y)[0] | pixel(x, y)[1] << 8; }
    int count_written() const {
        int n = 0;
        for (std::int32_t c : depth) n += c != kCleared;
        return n;
    }
};

// 16-bit table, entry [c * 32 + l] = value16(c, l): every colour and level distinct enough.
inline unsigned short value16(unsigned c, unsigned l) { return static_cast<unsigned short>(c * 37u + l * 1031u + 1u); }
inline std::vector<unsigned short> table16(unsigned rows = 65536) {
    std::vector<unsigned short> t(static_cast<std::size_t>(rows) * 32);
    for (unsigned c = 0; c < rows; ++c)
        for (unsigned l = 0; l < 32; ++l) t[c * 32 + l] = value16(c, l);
    return t;
}

// 24-bit table: 65,536 bytes, [channel * 256 + level] = value24(channel, level).
inline unsigned char value24(unsigned ch, unsigned l) { return static_cast<unsigned char>(ch * 7u + l * 3u + 1u); }
inline std::vector<unsigned short> table24() {
    std::vector<unsigned short> t(32768);
    auto* b = reinterpret_cast<unsigned char*>(t.data());
    for (unsigned ch = 0; ch < 256; ++ch)
        for (unsigned l = 0; l < 256; ++l) b[ch * 256 + l] = value24(ch, l);
    return t;
}

}  // namespace vexo::test
