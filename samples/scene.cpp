// Draws a shaded, depth-tested scene into a 24-bit buffer and writes it as PNG:
// a floor, three interpenetrating Gouraud triangles, a textured one and a glass one.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Vexo_Main.h"
#include "vexo_png/png_writer.hpp"

namespace {

constexpr int kW = 640, kH = 480;

// COLORREF-style colour: red in bits 0-7, green 8-15, blue 16-23.
constexpr int rgb(int r, int g, int b) { return r | g << 8 | b << 16; }

struct Frame {
    std::vector<char> colour = std::vector<char>(std::size_t{3} * kW * kH);
    std::vector<std::int32_t> depth = std::vector<std::int32_t>(std::size_t{kW} * kH, INT32_MIN);
    std::vector<unsigned short> table = std::vector<unsigned short>(32768);  // 65,536 bytes
    std::vector<char> texture = std::vector<char>(std::size_t{3} * 256 * 256);
    tagRECT viewport{0, 0, kW, kH};

    Frame() {
        // Channel table: level 0 black, level 255 the full channel value.
        auto* t = reinterpret_cast<unsigned char*>(table.data());
        for (int ch = 0; ch < 256; ++ch)
            for (int l = 0; l < 256; ++l) t[ch * 256 + l] = static_cast<unsigned char>(ch * l / 255);
        // Sky: a vertical gradient, blue, green, red bytes.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                char* p = colour.data() + (y * kW + x) * 3;
                p[0] = static_cast<char>(120 + y / 6);
                p[1] = static_cast<char>(60 + y / 8);
                p[2] = static_cast<char>(30 + y / 12);
            }
        // Texture: a checker board with rings, blue, green, red texels.
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u) {
                char* p = texture.data() + (v * 256 + u) * 3;
                const bool check = ((u / 32) + (v / 32)) % 2 == 0;
                const double r = std::hypot(u - 128.0, v - 128.0);
                const int ring = static_cast<int>(r) / 12 % 2;
                p[0] = static_cast<char>(check ? 40 : 200);
                p[1] = static_cast<char>(ring ? 220 : 90);
                p[2] = static_cast<char>(check ? 250 : 60);
            }
    }
    float* zbuf() { return reinterpret_cast<float*>(depth.data()); }

    void gouraud(tagPOINT a, tagPOINT b, tagPOINT c, float za, float zb, float zc, float sa, float sb, float sc,
                 int colour_value, bool glass = false) {
        tagPOINT pts[3] = {a, b, c};
        float depths[3] = {za, zb, zc}, shades[3] = {sa, sb, sc};
        auto* draw = glass ? DrawGouroGlassTriangle24 : DrawGouroTriangle24;
        draw(viewport, 0, table.data(), shades, colour.data(), colour_value, zbuf(), pts, depths);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vexo_scene <output.png>\n");
        return 2;
    }
    Frame f;
    // Floor, far at the horizon and near at the bottom edge.
    f.gouraud({-40, 300}, {680, 300}, {-200, 480}, -60, -60, -5, 50, 50, 230, rgb(170, 170, 150));
    f.gouraud({680, 300}, {840, 480}, {-200, 480}, -60, -5, -5, 50, 230, 230, rgb(170, 170, 150));
    // Three triangles whose depths cross, so each is partly in front of the next.
    f.gouraud({90, 90}, {380, 150}, {150, 400}, -10, -40, -10, 255, 120, 160, rgb(230, 40, 40));
    f.gouraud({250, 60}, {420, 390}, {80, 300}, -40, -10, -25, 90, 255, 200, rgb(40, 200, 60));
    f.gouraud({330, 110}, {500, 160}, {260, 420}, -20, -30, -45, 255, 180, 70, rgb(50, 90, 240));
    // Textured, shaded triangle.
    {
        tagPOINT pts[3] = {{400, 200}, {620, 240}, {470, 440}};
        tagPOINT tex[3] = {{0, 0}, {511, 0}, {128, 511}};
        float depths[3] = {-15, -15, -15}, shades[3] = {255, 150, 220};
        DrawTexturedGouroTriangle24(f.viewport, 0, f.table.data(), shades, f.colour.data(), f.zbuf(), pts, tex,
                                    depths, f.texture.data());
    }
    // Glass pane in front of everything: every other row shows what lies behind.
    f.gouraud({40, 250}, {330, 200}, {230, 460}, -1, -1, -1, 255, 200, 140, rgb(250, 230, 60), true);

    const std::string error = vexo::png::write_bgr24(argv[1], kW, kH,
                                                     reinterpret_cast<const unsigned char*>(f.colour.data()),
                                                     std::size_t{3} * kW);
    if (!error.empty()) {
        std::fprintf(stderr, "vexo_scene: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
