// Draws one triangle with the installed Vexo_Main and checks the pixels it wrote.
#include <Vexo_Main.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main() {
    constexpr int kSide = 8;
    // 24-bit shade table: entry [channel * 256 + level] is the channel itself, so every
    // brightness level draws the face colour unchanged.
    std::vector<std::uint8_t> shade_table(65536);
    for (int i = 0; i < 65536; ++i) shade_table[i] = static_cast<std::uint8_t>(i / 256);
    std::vector<char> colour(kSide * kSide * 3, 0);
    std::vector<std::int32_t> depth(kSide * kSide, 0);
    tagRECT viewport{0, 0, kSide, kSide};
    float shades[3] = {10, 10, 10};
    float depths[3] = {1, 1, 1};
    tagPOINT corners[3] = {{0, 0}, {kSide, 0}, {0, kSide}};
    DrawGouroTriangle24(viewport, 0, reinterpret_cast<unsigned short*>(shade_table.data()), shades, colour.data(),
                        0x123456, reinterpret_cast<float*>(depth.data()), corners, depths);

    auto pixel = [&](int x, int y) {
        const char* p = &colour[(y * kSide + x) * 3];
        return (static_cast<std::uint8_t>(p[0]) << 16) | (static_cast<std::uint8_t>(p[1]) << 8) |
               static_cast<std::uint8_t>(p[2]);
    };
    const bool inside_drawn = pixel(1, 1) == 0x123456 && depth[1 * kSide + 1] > 0;
    const bool outside_kept = pixel(kSide - 1, kSide - 1) == 0 && depth[kSide * kSide - 1] == 0;
    if (!inside_drawn || !outside_kept) {
        std::printf("unexpected pixels: inside %06x, outside %06x\n", pixel(1, 1), pixel(kSide - 1, kSide - 1));
        return 1;
    }
    std::printf("drew a triangle with Vexo_Main\n");
    return 0;
}
