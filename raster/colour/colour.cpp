/*
 * Converts between 8-bit channels and 16-bit pixels, and spreads a pixel's bytes into float
 * triples. Packing and unpacking both consult one global mode, and a pixel carries no mark of its
 * layout, so decode it under the mode that packed it.
 */
#include "vexo/colour.h"

#include <cstdint>

namespace {

int g_colour_mode = 15;  // 5-5-5 until InitColorWork says otherwise
float g_bytes_triple[3];
float g_unit_triple[3];

bool is555() { return g_colour_mode == 15; }

// Fields are OR-ed after shifting without masking: out-of-range channels spill over.
std::uint16_t pack(int blue, int green, int red) {
    // Red 200, green 100, blue 50 become fields 25, 12, 6, or 0x6586; in 5-6-5 green keeps six
    // bits, giving 0xCB26.
    if (is555()) return static_cast<std::uint16_t>(((red / 8) << 10 | (green / 8) << 5 | blue / 8));
    return static_cast<std::uint16_t>((red / 8) << 11 | (green / 4) << 5 | blue / 8);
}

}  // namespace

void InitColorWork(int mode) { g_colour_mode = mode; }

std::uint16_t GetWORDColor(int blue, int green, int red) {
    const std::uint16_t pixel = pack(blue, green, red);
    // Red 256 would shift into bit 15, which 5-5-5 leaves unused; in 5-6-5 that bit belongs to
    // red.
    return is555() ? static_cast<std::uint16_t>(pixel & 0x7FFF) : pixel;
}

std::uint16_t GetWORDColor(int colorref) {
    // Blue is everything above bit 15, so a value with bits 24-31 set spills.
    return pack(colorref >> 16, (colorref >> 8) & 0xFF, colorref & 0xFF);
}

int GetRGBColor(std::uint16_t pixel) {
    int red, green, blue;
    if (is555()) {
        red = (pixel >> 10) & 0x1F;
        green = (pixel >> 5) & 0x1F;
        blue = pixel & 0x1F;
        // The dropped low bits return as zeros, so white 0x7FFF yields 0xF8F8F8, not 0xFFFFFF.
        return (red << 3) << 16 | (green << 3) << 8 | blue << 3;
    }
    red = (pixel >> 11) & 0x1F;
    green = (pixel >> 5) & 0x3F;
    blue = pixel & 0x1F;
    return (red << 3) << 16 | (green << 2) << 8 | blue << 3;
}

float* GetR_G_Bf(_COLOR colour) {
    // Blue goes first, whatever the function name suggests.
    g_bytes_triple[0] = colour.b;
    g_bytes_triple[1] = colour.g;
    g_bytes_triple[2] = colour.r;
    return g_bytes_triple;
}

float* GetR_G_Bfloat(_COLOR colour) {
    constexpr float k = 1.0f / 255.0f;  // 0x3B808081
    g_unit_triple[0] = static_cast<float>(colour.b) * k;
    g_unit_triple[1] = static_cast<float>(colour.g) * k;
    g_unit_triple[2] = static_cast<float>(colour.r) * k;
    return g_unit_triple;
}
