// Vexo_Main loaded at run time like a host loads it, every export found by its exported
// (typed) name, drawing triangles and lines into buffers whose hashes go to the transcript.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "host_model.hpp"
#include "vexo/api.h"
#include "vexo/images.h"

namespace vexo::harness {
namespace {

using Tri = void (*)(tagRECT, int, unsigned short*, float*, char*, int, float*, tagPOINT*, float*);
using TexTri = void (*)(tagRECT, int, unsigned short*, float*, char*, float*, tagPOINT*, tagPOINT*, float*, char*);
using TestTri = int (*)(tagPOINT, tagRECT, int, char*, float*, tagPOINT*, float*);
using Line16 = void (*)(int, int, int, int, int, int, std::uint16_t*, float*, std::uint16_t);
using Line24Fn = void (*)(int, int, int, int, int, int, _COLOR*, float*, _COLOR);
using Sel16 = void (*)(int, int, int, int, int, int, std::uint16_t*, float*);
using Sel24 = void (*)(int, int, int, int, int, int, _COLOR*, float*);
using Line3d16 = void (*)(int, int, int, int, float, float, int, int, std::uint16_t*, float*, std::uint16_t);
using Line3d24Fn = void (*)(int, int, int, int, float, float, int, int, _COLOR*, float*, _COLOR);

std::uint64_t Fnv(const void* data, std::size_t n) {
    std::uint64_t h = 14695981039346656037ull;
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

std::string HashLine(const char* what, const void* data, std::size_t n) {
    char b[160];
    std::snprintf(b, sizeof b, "  %s: %zu bytes, fnv %016" PRIx64, what, n, Fnv(data, n));
    return b;
}

std::string F(float v) {
    char b[32];
    // Nine significant digits are enough to tell any two different floats apart, so a difference
    // in the last bit shows in the transcript.
    std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
    return b;
}

// The exported names: the library keeps C++ linkage for its typed, overloaded names.
struct Exports {
    void* module = nullptr;
    // Looks up an export and casts it to the caller's function type. The cast is unchecked, so Fn
    // must agree with the parameter codes in the name. A missing export is reported here and comes
    // back null, so callers test the pointer before using it.
    template <class Fn>
    Fn Get(const char* name) {
        auto fn = reinterpret_cast<Fn>(ModuleSymbol(module, name));
        Check(fn != nullptr, std::string("Vexo_Main does not export ") + name);
        return fn;
    }
};

constexpr int kW = 64, kH = 48;

// Rows of colour are bpp * 64 + pad bytes long: with 2 bytes per pixel and 6 of padding that is
// 134, and 48 rows make 6432 bytes. The padding is part of the buffer that gets hashed, so a write
// that strays into it changes the transcript.
struct Frame {
    int bytes_per_pixel;
    int padding;
    std::vector<char> colour;
    std::vector<std::int32_t> depth;
    Frame(int bpp, int pad)
        : bytes_per_pixel(bpp), padding(pad), colour(static_cast<std::size_t>((bpp * kW + pad) * kH), 0x11),
          depth(static_cast<std::size_t>(kW * kH), INT32_MIN) {}
    // The cells are stored as 32-bit integers, while the exported functions declare the buffer as
    // float*; the cast only satisfies that signature and converts nothing.
    float* depth_cells() { return reinterpret_cast<float*>(depth.data()); }
};

struct Triangle {
    tagPOINT v[3];
    float shades[3];
    float depths[3];
    tagPOINT uv[3];
};

// Overlapping, clipped, flat-topped, degenerate and off-screen triangles.
const Triangle kTriangles[] = {
    {{{5, 3}, {50, 10}, {20, 40}}, {2, 20, 31}, {1.0f, 2.0f, 3.0f}, {{0, 0}, {255, 10}, {30, 200}}},
    {{{10, 10}, {40, 10}, {25, 30}}, {30, 30, 0}, {2.5f, 2.5f, 2.5f}, {{-1, 0}, {256, 0}, {128, 256}}},
    {{{-10, -5}, {70, 20}, {30, 60}}, {5, 10, 15}, {0.5f, 4.0f, 1.5f}, {{10, 10}, {20, 250}, {240, 5}}},
    {{{3, 45}, {60, 45}, {30, 45}}, {1, 2, 3}, {9.0f, 9.0f, 9.0f}, {{0, 0}, {1, 1}, {2, 2}}},
    {{{100, 100}, {120, 110}, {110, 130}}, {1, 2, 3}, {9.0f, 9.0f, 9.0f}, {{0, 0}, {1, 1}, {2, 2}}},
    {{{33, 20}, {63, 47}, {0, 47}}, {31, 0, 16}, {-1.0f, 7.5f, 0.25f}, {{300, -20}, {5, 5}, {128, 64}}},
};

}  // namespace

// Each group below looks up its exports first and is skipped when one of them is missing. The
// skipped lines then also show up as a difference in the transcript. The work folder must already
// exist, as the bitmap is written there.
void RasterScenario(const std::string& work) {
    BeginScenario("Vexo_Main");
    std::string error;
    Exports x;
    x.module = LoadModule(PluginFile("Vexo_Main"), error);
    if (!Check(x.module != nullptr, "cannot load Vexo_Main: " + error)) return;

    // Colour conversion in both modes.
    auto init = x.Get<void (*)(int)>("_Z13InitColorWorki");
    auto word3 = x.Get<std::uint16_t (*)(int, int, int)>("_Z12GetWORDColoriii");
    auto word1 = x.Get<std::uint16_t (*)(int)>("_Z12GetWORDColori");
    auto rgb = x.Get<int (*)(std::uint16_t)>("_Z11GetRGBColort");
    auto rgbf = x.Get<float* (*)(_COLOR)>("_Z9GetR_G_Bf6_COLOR");
    auto rgbfloat = x.Get<float* (*)(_COLOR)>("_Z13GetR_G_Bfloat6_COLOR");
    if (init && word3 && word1 && rgb && rgbf && rgbfloat) {
        for (int mode : {15, 16}) {
            init(mode);
            std::string s = "  mode " + std::to_string(mode) + ":";
            for (int c : {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFFFFFF, 0x7F8081}) {
                // Each colour goes through both overloads, the second with the value split into
                // bytes, lowest first: 0x123456 becomes word3(0x56, 0x34, 0x12). The two results
                // stand side by side in the transcript.
                s += " " + std::to_string(word1(c)) + "/" + std::to_string(word3(c & 0xFF, (c >> 8) & 0xFF, c >> 16));
            }
            for (int p : {0x0000, 0x001F, 0x03E0, 0x7C00, 0x7FFF, 0xFFFF, 0x8421}) {
                s += " " + std::to_string(rgb(static_cast<std::uint16_t>(p)));
            }
            Emit(s);
        }
        // The loop ends in mode 16, so mode 15 is selected again for everything that follows.
        init(15);
        const _COLOR c{10, 128, 255};
        const float* a = rgbf(c);
        const float* b = rgbfloat(c);
        Emit("  GetR_G_Bf " + F(a[0]) + " " + F(a[1]) + " " + F(a[2]) + " GetR_G_Bfloat " + F(b[0]) + " " + F(b[1]) +
             " " + F(b[2]));
    }

    // Shade tables: deterministic bytes, read as 16-bit entries or as a byte table.
    std::vector<unsigned short> shade(65536u * 32u);
    // The entry is bits 13 to 28 of the product. They lie within the low 32 bits, so the table is
    // the same whether size_t has 32 or 64 bits.
    for (std::size_t i = 0; i < shade.size(); ++i) shade[i] = static_cast<unsigned short>((i * 2654435761u) >> 13);
    std::vector<char> texture16(256 * 256 * 2), texture24(256 * 256 * 3);
    // A row is 512 bytes, and 512 * 7 is a multiple of 256, so without the shifted term all rows
    // would be equal and a wrong row could go unnoticed. The term adds 1 per row.
    for (std::size_t i = 0; i < texture16.size(); ++i) texture16[i] = static_cast<char>(i * 7 + (i >> 9));
    // The same holds here: a row is 768 bytes and 768 * 13 = 39 * 256, so the shifted term, which
    // grows every 1024 bytes, is what makes rows differ.
    for (std::size_t i = 0; i < texture24.size(); ++i) texture24[i] = static_cast<char>(i * 13 + (i >> 10));

    struct Form {
        const char* name;
        const char* symbol;
        int bpp;
        bool textured;
    };
    // The textured flag picks the signature the symbol is cast to, TexTri or Tri, and bpp picks
    // the frame layout and the texture. Both must match the function named in the same row.
    const Form forms[] = {
        {"DrawGouroTriangle", "_Z17DrawGouroTriangle7tagRECTiPtPfPciS1_P8tagPOINTS1_", 2, false},
        {"DrawGouroTriangle24", "_Z19DrawGouroTriangle247tagRECTiPtPfPciS1_P8tagPOINTS1_", 3, false},
        {"DrawGouroGlassTriangle", "_Z22DrawGouroGlassTriangle7tagRECTiPtPfPciS1_P8tagPOINTS1_", 2, false},
        {"DrawGouroGlassTriangle24", "_Z24DrawGouroGlassTriangle247tagRECTiPtPfPciS1_P8tagPOINTS1_", 3, false},
        {"DrawTexturedGouroTriangle", "_Z25DrawTexturedGouroTriangle7tagRECTiPtPfPcS1_P8tagPOINTS4_S1_S2_", 2, true},
        {"DrawTexturedGouroTriangle24", "_Z27DrawTexturedGouroTriangle247tagRECTiPtPfPcS1_P8tagPOINTS4_S1_S2_", 3,
         true},
        {"DrawTexturedGouroGlassTriangle", "_Z30DrawTexturedGouroGlassTriangle7tagRECTiPtPfPcS1_P8tagPOINTS4_S1_S2_",
         2, true},
        {"DrawTexturedGouroGlassTriangle24",
         "_Z32DrawTexturedGouroGlassTriangle247tagRECTiPtPfPcS1_P8tagPOINTS4_S1_S2_", 3, true},
    };
    auto test = x.Get<TestTri>("_Z12TestTriangle8tagPOINT7tagRECTiPcPfPS_S2_");
    for (const auto& form : forms) {
        // Every form starts with a fresh frame, so its hashes depend on that function alone. The
        // triangles of one form share the frame, so later ones meet the colours and depths left by
        // earlier ones.
        Frame frame(form.bpp, form.bpp == 2 ? 6 : 3);
        tagRECT viewport{};
        viewport.right = kW;
        viewport.bottom = kH;
        void* fn = ModuleSymbol(x.module, form.symbol);
        if (!Check(fn != nullptr, std::string("Vexo_Main does not export ") + form.symbol)) continue;
        std::string sorted;
        for (const auto& t : kTriangles) {
            Triangle c = t;  // the functions sort the arrays they get
            if (form.textured) {
                char* tex = form.bpp == 2 ? texture16.data() : texture24.data();
                reinterpret_cast<TexTri>(fn)(viewport, frame.padding, shade.data(), c.shades, frame.colour.data(),
                                             frame.depth_cells(), c.v, c.uv, c.depths, tex);
            } else {
                reinterpret_cast<Tri>(fn)(viewport, frame.padding, shade.data(), c.shades, frame.colour.data(),
                                          form.bpp == 2 ? 0x5A3C : 0x20A0F0, frame.depth_cells(), c.v, c.depths);
            }
            // The y values are read after the call, so they show the order in which the function
            // left the vertices.
            sorted += " (" + std::to_string(c.v[0].y) + "," + std::to_string(c.v[1].y) + "," +
                      std::to_string(c.v[2].y) + ")";
            Check(std::memcmp(c.uv, t.uv, sizeof c.uv) == 0, std::string(form.name) + " changed the texture coordinates");
        }
        Emit("  " + std::string(form.name) + " sorted" + sorted);
        Emit(HashLine((std::string(form.name) + " colour").c_str(), frame.colour.data(), frame.colour.size()));
        Emit(HashLine((std::string(form.name) + " depth").c_str(), frame.depth.data(), frame.depth.size() * 4));
        if (test != nullptr) {
            // The last triangle drawn, tested at a few pixels.
            std::string hits;
            // The pixels include one just below the top corner (33,20) and one, (5,5), above the
            // whole triangle. Each test gets its own copy of the vertices and adds its result to
            // the string; the depth cells are those the form above has just drawn.
            for (tagPOINT p : {tagPOINT{33, 21}, tagPOINT{30, 40}, tagPOINT{1, 46}, tagPOINT{62, 46}, tagPOINT{5, 5}}) {
                Triangle c = kTriangles[5];
                hits += std::to_string(test(p, viewport, 0, nullptr, frame.depth_cells(), c.v, c.depths));
            }
            Emit("  TestTriangle after " + std::string(form.name) + ": " + hits);
        }
    }

    // Lines, clipped at every side.
    auto line = x.Get<Line16>("_Z4LineiiiiiiPtPft");
    auto line24 = x.Get<Line24Fn>("_Z6Line24iiiiiiP6_COLORPfS_");
    auto sel = x.Get<Sel16>("_Z12SelectedLineiiiiiiPtPf");
    auto sel24 = x.Get<Sel24>("_Z14SelectedLine24iiiiiiP6_COLORPf");
    auto l3d = x.Get<Line3d16>("_Z6Line3diiiiffiiPtPft");
    auto l3d24 = x.Get<Line3d24Fn>("_Z8Line3d24iiiiffiiP6_COLORPfS_");
    if (line && line24 && sel && sel24 && l3d && l3d24) {
        // The second segment runs out at the left and right, the third at the top and bottom, and
        // the last is a single point.
        const int seg[][4] = {{0, 0, 63, 47}, {-5, 10, 70, 12}, {30, -3, 31, 60}, {60, 2, 2, 40}, {7, 7, 7, 7}};
        std::vector<std::uint16_t> c16(kW * kH, 0x1111);
        std::vector<std::int32_t> d16(kW * kH, 12345);
        // An odd width gets one byte of padding so that the row length is even: 64 pixels take 192
        // bytes, while 63 would take 190.
        const int stride24 = 3 * kW + kW % 2;
        std::vector<unsigned char> c24(static_cast<std::size_t>(stride24 * kH), 0x22);
        std::vector<std::int32_t> d24(kW * kH, 12345);
        auto* d16f = reinterpret_cast<float*>(d16.data());
        auto* d24f = reinterpret_cast<float*>(d24.data());
        auto* c24p = reinterpret_cast<_COLOR*>(c24.data());
        for (const auto& s : seg) {
            // The plain lines are given no depth buffer. The shifts by 1, 2 and 3 pixels keep the
            // functions from all drawing over the same pixels, and since they share the buffers,
            // changing the order of the calls can change the hashes.
            line(s[0], s[1], s[2], s[3], kW, kH, c16.data(), nullptr, 0x7C1F);
            line24(s[0], s[1] + 1, s[2], s[3] + 1, kW, kH, c24p, nullptr, _COLOR{1, 2, 3});
            sel(s[0] + 2, s[1], s[2] + 2, s[3], kW, kH, c16.data(), d16f);
            sel24(s[0] + 2, s[1], s[2] + 2, s[3], kW, kH, c24p, d24f);
            l3d(s[0], s[1] + 3, s[2], s[3] + 3, 0.5f, 7.25f, kW, kH, c16.data(), d16f, 0x03E0);
            l3d24(s[0], s[1] + 3, s[2], s[3] + 3, -2.0f, 3.0f, kW, kH, c24p, d24f, _COLOR{9, 8, 7});
        }
        Emit(HashLine("lines 16-bit colour", c16.data(), c16.size() * 2));
        Emit(HashLine("lines 16-bit depth", d16.data(), d16.size() * 4));
        Emit(HashLine("lines 24-bit colour", c24.data(), c24.size()));
        Emit(HashLine("lines 24-bit depth", d24.data(), d24.size() * 4));
    }

    // Texture files and image operations; every returned block is the caller's (malloc).
    auto load_bmp = x.Get<char* (*)(char*, int)>("_Z14LoadBitmapFilePci");
    auto to16 = x.Get<char* (*)(char*)>("_Z18Create16BitTexturePc");
    auto to24 = x.Get<char* (*)(char*)>("_Z18Create24BitTexturePc");
    auto scale = x.Get<char* (*)(_COLOR*, int, int)>("_Z10ScaleImageP6_COLORii");
    auto cut = x.Get<char* (*)(char*, int, int)>("_Z8CutImagePcii");
    auto smooth = x.Get<char* (*)(_COLOR*)>("_Z12AntiAliasingP6_COLOR");
    auto bright = x.Get<void (*)(_COLOR*, int)>("_Z7YarkostP6_COLORi");
    auto dlint = x.Get<float (*)(float, float, float, float)>("_Z5DLintffff");
    auto sqint = x.Get<float (*)(_FRECT, _FRECT)>("_Z9SQIntRect6_FRECTS_");
    // Returns a malloc block filled with a pattern fixed by the seed. The shifted term keeps the
    // pattern from repeating every 256 bytes. A failed allocation skips the fill and returns null.
    auto block = [](std::size_t bytes, unsigned seed) {
        auto* p = static_cast<unsigned char*>(std::malloc(bytes));
        for (std::size_t i = 0; p != nullptr && i < bytes; ++i) p[i] = static_cast<unsigned char>(i * seed + (i >> 8));
        return p;
    };
    // Hashes a result and then frees it, so the pointer is dead afterwards. The byte count must
    // not exceed the block's real size, since all of it is read. A null result gets its own line,
    // and free accepts it.
    auto report = [](const char* what, const char* result, std::size_t bytes) {
        if (result == nullptr) {
            Emit(std::string("  ") + what + ": null");
        } else {
            Emit(HashLine(what, result, bytes));
        }
        std::free(const_cast<char*>(result));
    };
    if (load_bmp) {
        // A 5 x 3 bottom-up 24-bit BMP (rows padded to 16 bytes).
        std::vector<unsigned char> bmp(54 + 16 * 3, 0);
        // Writes the value lowest byte first, as BMP requires, one byte at a time because offsets
        // such as 2 and 10 are not aligned for a 32-bit store.
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        bmp[0] = 'B';
        bmp[1] = 'M';
        put32(2, static_cast<std::uint32_t>(bmp.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, 5);
        put32(22, 3);
        bmp[26] = 1;
        bmp[28] = 24;
        put32(34, 16 * 3);
        for (std::size_t i = 54; i < bmp.size(); ++i) bmp[i] = static_cast<unsigned char>(i * 31);
        const std::string path = work + "/harness-5x3.bmp";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the library opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()),
                                                    static_cast<std::streamsize>(bmp.size()));
        // The export takes a char* that is not const, so it gets a writable copy of the path with
        // its own terminating null.
        std::vector<char> name(path.begin(), path.end());
        name.push_back(0);
        for (int fit : {0, 2, 3}) {
            report(("LoadBitmapFile fit " + std::to_string(fit)).c_str(), load_bmp(name.data(), fit), 196608);
        }
    }
    if (to16 && to24) {
        init(16);
        unsigned char* b24 = block(196608, 5);
        char* b16 = to16(reinterpret_cast<char*>(b24));
        // 131072 is 256 * 256 pixels of 2 bytes; the 196608 used elsewhere is the same image with
        // 3 bytes per pixel.
        report("Create16BitTexture", b16 != nullptr ? b16 : nullptr, 131072);
        unsigned char* s16 = block(131072, 3);
        report("Create24BitTexture", to24(reinterpret_cast<char*>(s16)), 196608);
        // report has freed the two results; the source blocks are still the scenario's and are
        // freed here.
        std::free(b24);
        std::free(s16);
        init(15);
    }
    if (scale && cut && smooth && bright) {
        // One source is smaller than 256 in both directions and the other larger, so both
        // enlarging and shrinking are covered.
        report("ScaleImage 10 x 7", scale(reinterpret_cast<_COLOR*>(block(10 * 7 * 3, 11)), 10, 7), 196608);
        report("ScaleImage 300 x 260", scale(reinterpret_cast<_COLOR*>(block(300 * 260 * 3, 17)), 300, 260), 196608);
        report("CutImage 300 x 260", cut(reinterpret_cast<char*>(block(300 * 260 * 3, 19)), 300, 260), 196608);
        report("CutImage 100 x 50", cut(reinterpret_cast<char*>(block(100 * 50 * 3, 23)), 100, 50), 196608);
        // The same block passes through all three steps in place, so each hash also depends on the
        // steps before it.
        unsigned char* b = block(196608, 29);
        bright(reinterpret_cast<_COLOR*>(b), 1);
        Emit(HashLine("Yarkost brighter", b, 196608));
        bright(reinterpret_cast<_COLOR*>(b), 0);
        Emit(HashLine("Yarkost darker", b, 196608));
        const char* r = smooth(reinterpret_cast<_COLOR*>(b));
        // The returned pointer has to be the block passed in; the single free below relies on
        // that.
        Check(r == reinterpret_cast<char*>(b), "AntiAliasing did not return its block");
        Emit(HashLine("AntiAliasing", b, 196608));
        std::free(b);
    }
    if (dlint && sqint) {
        // No expected values are held here: the results go to the transcript in full precision,
        // and the comparison between the platforms judges them.
        Emit("  DLint " + F(dlint(0, 4, 2, 9)) + " " + F(dlint(0, 1, 1, 2)) + " " + F(dlint(5, 1, 0, 3)) +
             " SQIntRect " + F(sqint(_FRECT{0, 0, 4, 4}, _FRECT{1, 2, 6, 3})) + " " +
             F(sqint(_FRECT{0, 0, 1, 1}, _FRECT{2, 2, 3, 3})));
    }
}

}  // namespace vexo::harness
