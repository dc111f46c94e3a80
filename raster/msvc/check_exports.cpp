// Plays a Win32 host that finds Vexo_Main's functions by their MSVC decorated names.
//
// Usage: check_exports.exe <Vexo_Main.dll> <Vexo_Main.def> <scratch folder>
// Every "msvc=gcc" line of the alias file must resolve through GetProcAddress to one and the
// same address under both names; then a few functions are called through each name and must
// give identical (and plausible) results. Exit status 0 when everything holds.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "vexo/colour.h"
#include "vexo/textures.h"
#include "vexo/triangles.h"

namespace {

// Failed conditions are printed and counted here by expect instead of ending the run, so one pass
// reports as many mismatches as it can, and main turns the total into the exit status. main loads
// the DLL, compares the two addresses of each alias pair, then hands the module to three checks
// that call functions through the typed pointers lookup returns. A check returns early when a
// pointer it would call is null. Wrong usage exits with 2 before anything is loaded.
int failures = 0;

// Returns to the caller even on failure, so code that goes on to use the tested value must guard
// itself, as the null tests after each lookup do.
void expect(bool ok, const std::string& what) {
    if (!ok) {
        std::printf("FAIL: %s\n", what.c_str());
        ++failures;
    }
}

struct Alias {
    std::string msvc;
    std::string gcc;
};

// The "name=internal" lines below EXPORTS; comments and blank lines are skipped.
std::vector<Alias> read_aliases(const char* path) {
    std::vector<Alias> aliases;
    std::ifstream in(path);
    std::string line;
    // Stays false until the EXPORTS line, so an "=" in an earlier statement is not taken for an
    // alias. A file that cannot be opened gives an empty list, which main reports.
    bool exports = false;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == ';') continue;
        // Trims both ends, including the carriage return of a CRLF file: "  a=b\r" has first 2 and
        // last 4, so three characters are kept.
        line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
        if (line == "EXPORTS") {
            exports = true;
            continue;
        }
        const auto eq = line.find('=');
        // Splits at the first "="; an export without one has no second name to compare and is
        // passed over.
        if (exports && eq != std::string::npos) aliases.push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
    return aliases;
}

// The same function under both of its names.
template <class Fn>
struct Pair {
    Fn* msvc;
    Fn* gcc;
};

// Fn must be the function's true signature: nothing checks the cast, and a wrong one would corrupt
// the call. Two missing names compare equal, so the null test is what catches them.
template <class Fn>
Pair<Fn> lookup(HMODULE dll, const char* msvc, const char* gcc) {
    Pair<Fn> p{reinterpret_cast<Fn*>(reinterpret_cast<void*>(GetProcAddress(dll, msvc))),
               reinterpret_cast<Fn*>(reinterpret_cast<void*>(GetProcAddress(dll, gcc)))};
    expect(p.msvc != nullptr && p.gcc != nullptr, std::string("both names resolve: ") + msvc);
    expect(p.msvc == p.gcc, std::string("one address for ") + msvc + " and " + gcc);
    return p;
}

using WordColor3 = std::uint16_t(int, int, int);
using WordColor1 = std::uint16_t(int);

void check_colours(HMODULE dll) {
    auto init = lookup<decltype(InitColorWork)>(dll, "?InitColorWork@@YAXH@Z", "_Z13InitColorWorki");
    auto by3 = lookup<WordColor3>(dll, "?GetWORDColor@@YAGHHH@Z", "_Z12GetWORDColoriii");
    auto by1 = lookup<WordColor1>(dll, "?GetWORDColor@@YAGH@Z", "_Z12GetWORDColori");
    // init.gcc is not tested because it is never called; the mode is set through the MSVC name
    // only.
    if (!init.msvc || !by3.msvc || !by3.gcc || !by1.msvc || !by1.gcc) return;
    struct Case {
        int blue, green, red;
    };
    const Case cases[] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {17, 130, 201}};
    for (int mode : {15, 16}) {
        init.msvc(mode);
        for (const Case& c : cases) {
            const std::string what = "GetWORDColor mode " + std::to_string(mode) + " (" + std::to_string(c.blue) +
                                     "," + std::to_string(c.green) + "," + std::to_string(c.red) + ")";
            const std::uint16_t m3 = by3.msvc(c.blue, c.green, c.red);
            expect(m3 == by3.gcc(c.blue, c.green, c.red), what + ": both names agree");
            // Packs red in the low byte: blue 17, green 130, red 201 becomes 0x1182C9.
            const int colorref = c.red | c.green << 8 | c.blue << 16;
            expect(by1.msvc(colorref) == by1.gcc(colorref), what + ": COLORREF form, both names agree");
        }
        // White sets every colour bit of the mode, black none: the overloads are not swapped.
        expect(by3.msvc(255, 255, 255) == (mode == 15 ? 0x7FFF : 0xFFFF), "GetWORDColor white");
        expect(by3.msvc(0, 0, 0) == 0 && by1.msvc(0) == 0, "GetWORDColor black");
    }
    // Leaves the DLL in mode 16 whatever order the loop above tries the modes in.
    init.msvc(16);
}

void check_triangle(HMODULE dll) {
    auto draw = lookup<decltype(DrawGouroTriangle24)>(dll, "?DrawGouroTriangle24@@YAXUtagRECT@@HPAGPAMPADH2PAUtagPOINT@@2@Z",
                                                      "_Z19DrawGouroTriangle247tagRECTiPtPfPciS1_P8tagPOINTS1_");
    if (!draw.msvc || !draw.gcc) return;
    // The stride is 3 * 16 + 4 = 52 bytes, so the padding after each row lies inside the buffer
    // and is compared too.
    constexpr int kSide = 16, kPadding = 4, kStride = 3 * kSide + kPadding;
    // Shade table read as bytes [channel * 256 + level]: level times 3, channel added.
    std::vector<unsigned short> table(32768);
    auto* table_bytes = reinterpret_cast<unsigned char*>(table.data());
    // Index 0x0205 is channel 2, level 5 and holds 5 * 3 + 2 = 17; larger sums wrap to a byte.
    for (int i = 0; i < 65536; ++i) table_bytes[i] = static_cast<unsigned char>((i & 0xFF) * 3 + (i >> 8));
    std::vector<char> colour[2];
    std::vector<std::int32_t> depth[2];
    for (int k = 0; k < 2; ++k) {
        colour[k].assign(kStride * kSide, 0x55);
        // INT32_MIN marks a cell not yet written, which the count below relies on. Both passes
        // must start from identical buffers for the comparison to mean anything.
        depth[k].assign(kSide * kSide, INT32_MIN);
        tagRECT viewport{0, 0, kSide, kSide};
        float shades[3] = {10.0f, 40.0f, 70.0f};
        float depths[3] = {1.0f, 2.0f, 3.0f};
        tagPOINT vertices[3] = {{2, 1}, {14, 6}, {5, 15}};
        (k == 0 ? draw.msvc : draw.gcc)(viewport, kPadding, table.data(), shades, colour[k].data(), 0x102030,
                                        reinterpret_cast<float*>(depth[k].data()), vertices, depths);
    }
    expect(colour[0] == colour[1] && depth[0] == depth[1], "DrawGouroTriangle24: both names draw the same");
    int drawn = 0;
    for (std::int32_t cell : depth[0]) drawn += cell != INT32_MIN;
    // The vertices enclose (12 * 14 - 3 * 5) / 2 = 76.5 pixels, so 20 is a loose floor that
    // catches a call drawing nothing without fixing the edge rules.
    expect(drawn > 20, "DrawGouroTriangle24 draws the triangle");
}

void check_bitmap(HMODULE dll, const std::string& scratch) {
    auto load = lookup<decltype(LoadBitmapFile)>(dll, "?LoadBitmapFile@@YAPADPADH@Z", "_Z14LoadBitmapFilePci");
    if (!load.msvc || !load.gcc) return;
    // A 256 x 256 24-bit bottom-up BMP whose texel (x, y) is blue x, green y, red x ^ y.
    constexpr int kSide = 256;
    // A row is 3 * 256 = 768 bytes, already a multiple of four, so the BMP needs no row padding.
    std::vector<unsigned char> file(14 + 40 + 3 * kSide * kSide);
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfSize = static_cast<DWORD>(file.size());
    fh.bfOffBits = 14 + 40;
    BITMAPINFOHEADER ih{};
    ih.biSize = 40;
    ih.biWidth = kSide;
    ih.biHeight = kSide;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biCompression = BI_RGB;
    std::memcpy(file.data(), &fh, 14);
    std::memcpy(file.data() + 14, &ih, 40);
    for (int y = 0; y < kSide; ++y) {
        // Bottom-up storage: y 0 goes to the last file row, at 54 + 768 * 255 = 195894.
        unsigned char* row = file.data() + 54 + 3 * kSide * (kSide - 1 - y);
        for (int x = 0; x < kSide; ++x) {
            row[3 * x] = static_cast<unsigned char>(x);
            row[3 * x + 1] = static_cast<unsigned char>(y);
            row[3 * x + 2] = static_cast<unsigned char>(x ^ y);
        }
    }
    std::string path = scratch + "\\msvc_names.bmp";
    {
        // The inner scope closes the stream, flushing the file before the loaders open it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        expect(static_cast<bool>(out), "write " + path);
    }
    // Fit mode 0 is enough because the picture is exactly 256 x 256.
    char* by_msvc = load.msvc(path.data(), 0);
    char* by_gcc = load.gcc(path.data(), 0);
    expect(by_msvc != nullptr && by_gcc != nullptr, "LoadBitmapFile loads through both names");
    if (by_msvc && by_gcc) {
        expect(std::memcmp(by_msvc, by_gcc, 3 * kSide * kSide) == 0, "LoadBitmapFile: both names give the same block");
        // The offset is 3 * (256 * 7 + 200) = 5976, where red should be 200 ^ 7 = 207. A block
        // left bottom-up would show green 248 here.
        const auto* t = reinterpret_cast<const unsigned char*>(by_msvc) + 3 * (kSide * 7 + 200);  // x 200, y 7
        expect(t[0] == 200 && t[1] == 7 && t[2] == (200 ^ 7), "LoadBitmapFile: block top row first, blue green red");
    }
    std::string missing = scratch + "\\no such file.bmp";
    expect(load.msvc(missing.data(), 0) == nullptr, "LoadBitmapFile: a missing file gives null");
    // The blocks belong to the caller, and free requires that the DLL allocated them from the same
    // C runtime heap. Null is accepted.
    std::free(by_msvc);
    std::free(by_gcc);
    DeleteFileA(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::printf("usage: %s <Vexo_Main.dll> <Vexo_Main.def> <scratch folder>\n", argv[0]);
        return 2;
    }
    HMODULE dll = LoadLibraryA(argv[1]);
    if (dll == nullptr) {
        std::printf("FAIL: LoadLibraryA(%s): error %lu\n", argv[1], GetLastError());
        return 1;
    }
    const auto aliases = read_aliases(argv[2]);
    // Without this, an empty or unreadable alias file would skip the loop below and pass
    // unnoticed.
    expect(!aliases.empty(), std::string("aliases listed in ") + argv[2]);
    for (const Alias& a : aliases) {
        FARPROC msvc = GetProcAddress(dll, a.msvc.c_str());
        FARPROC gcc = GetProcAddress(dll, a.gcc.c_str());
        expect(msvc != nullptr, "exported: " + a.msvc);
        expect(gcc != nullptr, "exported: " + a.gcc);
        expect(msvc == gcc, "one address for " + a.msvc + " and " + a.gcc);
    }
    check_colours(dll);
    check_triangle(dll);
    check_bitmap(dll, argv[3]);
    std::printf("%s: %zu MSVC names checked, %d failure(s)\n", failures ? "FAIL" : "OK", aliases.size(), failures);
    return failures ? 1 : 0;
}
