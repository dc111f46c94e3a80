// Writes the bundled 3D Studio sample: a textured crate with a pyramid roof (crate.3ds)
// and its 256 x 256 texture (crate.bmp, 4 bits per pixel). Usage: make_3ds_sample <dir>
#include <cstdio>
#include <string>
#include <vector>

#include "vexo_writers/writer3ds.hpp"

namespace {

using namespace vexo::test3ds;

// Buffered bytes may reach the disk only at fclose(), so a full disk can show up there first and
// its result counts too. It stands before ok in the condition so that the file is closed even
// after a short write.
bool save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Low byte first, as BMP files store numbers: 0x1234 becomes 34 12. put32() builds on this and
// sends the low half first.
void put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, unsigned v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Planks: wood tones in horizontal boards, dark seams, a frame round the edge.
std::vector<std::uint8_t> crate_bmp() {
    constexpr int kSize = 256;
    const unsigned char palette[16][3] = {  // blue, green, red
        {20, 40, 60}, {40, 75, 110}, {50, 95, 140}, {60, 110, 160}, {70, 125, 175}, {80, 140, 190},
        {30, 55, 85}, {90, 150, 200}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
        {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    std::vector<std::uint8_t> b;
    // Two pixels share a byte, which gives 32,768 bytes. A row takes 128, already a multiple of
    // four, so the row padding that BMP asks for is not needed.
    const unsigned pixels = kSize * kSize / 2;
    // File header, info header and 16 palette entries of four bytes: 14 + 40 + 64 = 118, where the
    // pixels begin.
    const unsigned offset = 14 + 40 + 16 * 4;
    b.push_back('B');
    b.push_back('M');
    put32(b, offset + pixels);
    put32(b, 0);
    put32(b, offset);
    // The info header starts here with its own size. The positive height further down declares the
    // rows bottom-up, which the pixel loop must match.
    put32(b, 40);
    put32(b, kSize);
    put32(b, kSize);
    put16(b, 1);
    put16(b, 4);
    put32(b, 0);
    put32(b, pixels);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 16);
    put32(b, 0);
    for (const auto& c : palette) {
        b.insert(b.end(), c, c + 3);
        // A BMP palette entry is four bytes long; the fourth is reserved and zero.
        b.push_back(0);
    }
    // Gives a palette index from 0 to 6, so it fits in four bits. At y = 40, x = 28 sums to 4 + 3
    // + 0 = 7, a multiple of 7, and gives the grain tone 1; x = 21 sums to 6 and gives the board's
    // own tone, 1 + 2 = 3.
    auto index = [](int x, int y) {
        if (x < 16 || y < 16 || x >= 240 || y >= 240) return 6;   // frame
        if (y % 32 < 2) return 0;                                  // seam between boards
        return 1 + ((x / 7 + y / 32 * 3 + (x * y) % 5) % 7 == 0 ? 0 : (y / 32) % 5 + 1);
    };
    for (int row = kSize - 1; row >= 0; --row) {  // bottom-up
        // The left pixel of each pair goes into the high four bits, as the format wants.
        for (int x = 0; x < kSize; x += 2) b.push_back(static_cast<std::uint8_t>(index(x, row) << 4 | index(x + 1, row)));
    }
    return b;
}

// One side of the crate: four corners in file axes (Z up) and their texture corners.
void side(std::vector<V3>& v, std::vector<UV>& uv, std::vector<Tri>& f, V3 a, V3 b, V3 c, V3 d) {
    // Taken before the corners are added, so it is the index of the first of them. Sides share no
    // vertices, because a vertex holds one texture corner and each side needs its own: six sides
    // make 24 vertices and 12 faces.
    const auto base = static_cast<std::uint16_t>(v.size());
    v.insert(v.end(), {a, b, c, d});
    uv.insert(uv.end(), {UV{0, 0}, UV{1, 0}, UV{1, 1}, UV{0, 1}});
    // Both triangles share the diagonal from a to c and keep the corner order. Callers list
    // corners counter-clockwise as seen from outside, so that the faces point outwards.
    f.push_back({base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2)});
    f.push_back({base, static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)});
}

std::vector<std::uint8_t> crate_3ds() {
    std::vector<V3> v;
    std::vector<UV> uv;
    std::vector<Tri> f;
    const float s = 10;
    side(v, uv, f, {-s, -s, 0}, {s, -s, 0}, {s, -s, 2 * s}, {-s, -s, 2 * s});          // front
    side(v, uv, f, {s, -s, 0}, {s, s, 0}, {s, s, 2 * s}, {s, -s, 2 * s});              // right
    side(v, uv, f, {s, s, 0}, {-s, s, 0}, {-s, s, 2 * s}, {s, s, 2 * s});              // back
    side(v, uv, f, {-s, s, 0}, {-s, -s, 0}, {-s, -s, 2 * s}, {-s, s, 2 * s});          // left
    side(v, uv, f, {-s, -s, 2 * s}, {s, -s, 2 * s}, {s, s, 2 * s}, {-s, s, 2 * s});    // top
    side(v, uv, f, {-s, s, 0}, {s, s, 0}, {s, -s, 0}, {-s, -s, 0});                    // bottom
    std::vector<std::uint16_t> all;
    // One material covers the whole crate, so its group lists each face index, 0 to 11.
    for (std::uint16_t i = 0; i < f.size(); ++i) all.push_back(i);
    Chunk crate_faces = face_list(f);
    crate_faces.add(face_group("Planks", all));

    // The roof: a pyramid over the crate, mapped from above.
    const float top = 2 * s, peak = 3.2f * s;
    // Seen from above, each corner needs just one texture position, so the four faces can share
    // vertices; the peak takes the middle of the picture.
    std::vector<V3> rv = {{-s, -s, top}, {s, -s, top}, {s, s, top}, {-s, s, top}, {0, 0, peak}};
    std::vector<UV> ruv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
    Chunk roof_faces = face_list({{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
    roof_faces.add(face_group("Planks", {0, 1, 2, 3}));

    // The material's name must match the one in the face groups, and its texture the file name
    // that main() saves.
    return file({material("Planks", "crate.bmp"),
                 mesh_object("Crate", {vertex_list(v), crate_faces, mapping(uv)}),
                 mesh_object("Roof", {vertex_list(rv), roof_faces, mapping(ruv)})});
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    if (!save(dir + "/crate.3ds", crate_3ds()) || !save(dir + "/crate.bmp", crate_bmp())) {
        std::fprintf(stderr, "make_3ds_sample: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
