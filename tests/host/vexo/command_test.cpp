// The vexo program run as users run it: arguments in, exit code, messages and a PNG out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vexo_fixtures.hpp"
#include "vexo_writers/md2_writer.hpp"

namespace vexo::test::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;


// A right triangle in the z = 0 plane with its legs on the x and y axes. Tests alter it to get
// other files, for instance with point index 7 where only 0 to 2 exist, which the importer
// refuses.
bvn::File OneTriangle() {
    bvn::File f;
    f.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    f.faces = {bvn::Face{{0, 1, 2}, kRed, 1, 0, {}}};
    // No file of this name lies in the scratch folder until a test writes one.
    f.texture = "none.bmp";
    return f;
}

// An exact match without tolerance: a pixel of a slightly different colour already counts as part
// of the model.
bool IsBackground(Pixel p) { return p == kBackground; }

// Parameter tables print as their case names.
template <class Case>
    requires requires(const Case& c) { c.name; }
// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// same namespace as the case types. Without it a failing case would be printed as raw bytes. The
// constraint limits it to types that have a name.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// ---------------------------------------------------------------- plugins

TEST(VexoPlugins, ListsEveryPluginWithKindLabelAndDescriptionInUtf8) {
    Scratch s;
    const Outcome o = RunVexo({"plugins"}, s.dir());
    // A fatal check, because the text checks below would only repeat the failure of the run; the
    // error output is attached to tell the cause.
    ASSERT_EQ(o.exit_code, 0) << o.err;
    for (const char* line : {"Import3DS (import)", "ImportMD2 (import)", "ImportBorvin (import)", "EdgeSplitter (tool)",
                             "SoftSplitter (tool)", "PointBinder (tool)", "Vexo Area (tool)"}) {
        EXPECT_THAT(o.out, HasSubstr(line));
    }
    // The 3DS label is expected in English and in Russian. The Russian strings are compared as
    // UTF-8 bytes, so output left in another code page would not match.
    EXPECT_THAT(o.out, HasSubstr("Autodesk 3dStudio file (*.3ds)|*.3ds|"));
    EXPECT_THAT(o.out, HasSubstr("Autodesk 3dStudio файл (*.3ds)|*.3ds|"));
    EXPECT_THAT(o.out, HasSubstr("Импорт файлов Autodesk 3dStudio"));
    EXPECT_THAT(o.out, HasSubstr("Разбить грани по ребрам"));
    EXPECT_THAT(o.out, HasSubstr("Простое создание привязок."));
}

TEST(VexoPlugins, PluginsFolderOptionReplacesTheProgramFolder) {
    Scratch s;
    // The folder holds a single plug-in, so a listing with Import3DS in it would show that the
    // program's own folder was searched too.
    fs::create_directories(s / "only");
    fs::copy_file(BinDir() / "ImportBorvin.so", s / "only" / "ImportBorvin.so");
    const Outcome o = RunVexo({"plugins", "--plugins", (s / "only").string()}, s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    EXPECT_THAT(o.out, HasSubstr("ImportBorvin (import)"));
    EXPECT_THAT(o.out, Not(HasSubstr("Import3DS")));

    // The importer is chosen among the plug-ins of that folder only.
    WriteFile(s / "model.3ds", {0x4D, 0x4D, 6, 0, 0, 0});
    // The six bytes are a bare 3DS main chunk, id 0x4D4D with length 6. They play no part in the
    // result: the importer is chosen by the extension, and with only ImportBorvin in the folder
    // that choice already fails.
    const Outcome r =
        RunVexo({"render", (s / "model.3ds").string(), "-o", (s / "x.png").string(), "--plugins", (s / "only").string()},
                s.dir());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr("no importer for \".3ds\" files (importers: ImportBorvin (Borvin файл (*.bvn)|*.bvn|))"));
}

// ---------------------------------------------------------------- rendering

TEST(VexoRender, WritesThePngAtTheRequestedSizeWithModelOverBackground) {
    Scratch s;
    bvn::File f;
    // The square is made of two triangles, hence the 2 faces in the summary line.
    AddSquare(f, 0, 0, 0, 2, kRed);
    const fs::path model = WriteModel(s, "square.bvn", f);
    // The sides are odd and unequal, so swapped dimensions or a wrong row length would show in the
    // picture.
    const Outcome o = RunVexo({"render", model.string(), "-o", (s / "out.png").string(), "--size", "321x203"}, s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    EXPECT_THAT(o.out, HasSubstr("wrote"));
    EXPECT_THAT(o.out, HasSubstr("2 faces drawn, 0 textured"));
    EXPECT_EQ(o.err, "") << "the texture name of a model without textured faces is not looked for";
    const Picture pic = ReadPng(s / "out.png");
    ASSERT_TRUE(pic.ok);
    EXPECT_EQ(pic.width, 321);
    EXPECT_EQ(pic.height, 203);
    // The last column is 320 and the last row 202. All four corners must be free of the model,
    // which means that the view leaves room around it.
    for (auto [x, y] : {std::pair{0, 0}, {320, 0}, {0, 202}, {320, 202}}) EXPECT_EQ(pic.at(x, y), kBackground);
    EXPECT_EQ(pic.at(160, 101).r > 0, true);
    EXPECT_TRUE(Reddish(pic.at(160, 101)));
    const int model_pixels = pic.Count([](Pixel p) { return !IsBackground(p); });
    // At least a tenth of the 65163 pixels, so that a speck in the middle does not pass for the
    // square.
    EXPECT_GT(model_pixels, 321 * 203 / 10);
    EXPECT_EQ(model_pixels, pic.Count(Reddish)) << "a red face (0x0000FF) draws red pixels only";
}

TEST(VexoRender, DashWritesThePictureToStandardOutput) {
    Scratch s;
    const fs::path model = WriteModel(s, "tri.bvn", OneTriangle());
    const Outcome o = RunVexo({"render", model.string(), "-o", "-", "--size", "40x30"}, s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    // The summary goes to standard error here, because standard output carries the picture.
    EXPECT_THAT(o.err, HasSubstr("wrote standard output (40x30)"));
    // The run's standard output was kept in this file. A PNG starts with a fixed signature, so
    // even one line of text ahead of it would make the decoding fail.
    const Picture pic = ReadPng(s / "stdout.txt");
    ASSERT_TRUE(pic.ok) << "standard output holds the PNG and nothing else";
    EXPECT_EQ(pic.width, 40);
    EXPECT_GT(pic.Count([](Pixel p) { return !IsBackground(p); }), 0);
}

TEST(VexoRender, BackgroundOption) {
    Scratch s;
    const fs::path model = WriteModel(s, "tri.bvn", OneTriangle());
    const Outcome o = RunVexo(
        {"render", model.string(), "-o", (s / "out.png").string(), "--size", "64x48", "--background", "102030"}, s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    // 102030 splits into 0x10, 0x20 and 0x30 for red, green and blue. The three values differ, so
    // swapped channels would be noticed.
    EXPECT_EQ(ReadPng(s / "out.png").at(0, 0), (Pixel{0x10, 0x20, 0x30}));
}

// A square seen head-on covers an axis-aligned rectangle of pixels, whatever the row
// padding of the 24-bit buffer (odd widths pad each row by one byte).
class FrontalSquare : public ::testing::TestWithParam<int> {};

// Measures the box around the pixels that are not background, then requires each pixel in that box
// to be green. A wrong row length would slant the edges of the square and leave background inside
// the box.
TEST_P(FrontalSquare, CoversAnAxisAlignedRectangle) {
    Scratch s;
    bvn::File f;
    AddSquare(f, 0, 0, 0, 2, kGreen);
    const fs::path model = WriteModel(s, "square.bvn", f);
    const int width = GetParam();
    // Yaw and pitch are stated so that the shape does not depend on the default view.
    const Outcome o = RunVexo({"render", model.string(), "-o", (s / "out.png").string(), "--size",
                               std::to_string(width) + "x101", "--yaw", "0", "--pitch", "0"},
                              s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    const Picture pic = ReadPng(s / "out.png");
    ASSERT_TRUE(pic.ok);
    // The bounds start out inverted, so the first model pixel sets all four. In an empty picture
    // x1 stays at -1, and the ASSERT_GE below ends the test.
    int x0 = pic.width, x1 = -1, y0 = pic.height, y1 = -1;
    for (int y = 0; y < pic.height; ++y) {
        for (int x = 0; x < pic.width; ++x) {
            if (IsBackground(pic.at(x, y))) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    ASSERT_GE(x1, x0);
    EXPECT_GT(y1 - y0, 80);
    EXPECT_NEAR(x1 - x0, y1 - y0, 2) << "a square stays square";
    // Holds for both widths: the middle is expected at 60 for 120 pixels and at 60.5 for 121, give
    // or take 2.
    EXPECT_NEAR((x0 + x1) / 2.0, width / 2.0, 2) << "the model is centred";
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) ASSERT_TRUE(Greenish(pic.at(x, y))) << x << "," << y;
    }
}

// A 24-bit row of 120 pixels takes 360 bytes, a multiple of 4. A row of 121 pixels takes 363 and
// needs one more byte to reach 364.
INSTANTIATE_TEST_SUITE_P(EvenAndOddWidths, FrontalSquare, ::testing::Values(120, 121));

// Two overlapping squares: the nearer one shows where they overlap, whichever is drawn first.
struct DepthCase {
    const char* name;
    double small_z;     // the big red square lies at z = 0; the camera looks along +z
    bool small_first;   // order of the squares in the file
    bool small_visible;
};

class DepthOrder : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DepthOrder, NearerSquareWins) {
    const DepthCase& c = GetParam();
    Scratch s;
    bvn::File big, small, f;
    AddSquare(big, 0, 0, 0, 2, kRed);
    AddSquare(small, 0, 0, c.small_z, 0.6, kBlue);
    // This order becomes the order of the faces in the file, the very thing the picture must not
    // depend on.
    for (const bvn::File* part : c.small_first ? std::vector{&small, &big} : std::vector{&big, &small}) {
        // A part numbers its points from 0, so its indices move up by the points already merged: 0
        // for the first part, the size of the first part for the second.
        const auto base = static_cast<std::int32_t>(f.points.size());
        // Taken by copy, because the part is const and its indices change.
        for (auto face : part->faces) {
            for (auto& p : face.point) p += base;
            f.faces.push_back(face);
        }
        // Appended only after the faces were shifted, because base counts the points that came
        // before this part.
        f.points.insert(f.points.end(), part->points.begin(), part->points.end());
    }
    const fs::path model = WriteModel(s, "two.bvn", f);
    const Outcome o = RunVexo(
        {"render", model.string(), "-o", (s / "out.png").string(), "--size", "200x200", "--yaw", "0", "--pitch", "0"},
        s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    const Picture pic = ReadPng(s / "out.png");
    ASSERT_TRUE(pic.ok);
    if (c.small_visible) {
        // Pixel (100, 100) is the middle of the picture, where the two squares overlap.
        EXPECT_TRUE(Bluish(pic.at(100, 100)));
        EXPECT_GT(pic.Count(Bluish), 500);
    } else {
        EXPECT_TRUE(Reddish(pic.at(100, 100)));
        // A hidden square may not leave a single blue pixel, not even along its edges.
        EXPECT_EQ(pic.Count(Bluish), 0);
    }
    // Expected in all four cases: the small square can cover only part of the big one, so red
    // remains visible around it.
    EXPECT_GT(pic.Count(Reddish), 5000);
}

// At z = -0.5 the small square is on the camera's side of the big one at 0; at 0.5 it is behind.
// Without a depth test the square drawn last would win, and InFrontDrawnFirst and BehindDrawnLast
// would fail.
INSTANTIATE_TEST_SUITE_P(
    Squares, DepthOrder,
    ::testing::Values(DepthCase{"InFrontDrawnFirst", -0.5, true, true}, DepthCase{"InFrontDrawnLast", -0.5, false, true},
                      DepthCase{"BehindDrawnFirst", 0.5, true, false}, DepthCase{"BehindDrawnLast", 0.5, false, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(VexoRender, BackOfAFaceIsDrawnAndLit) {
    Scratch s;
    bvn::File f;
    AddSquare(f, 0, 0, 0, 2, kRed);
    const fs::path model = WriteModel(s, "square.bvn", f);
    // Yaw 180 looks at the square from behind, so skipping faces that point away from the camera
    // would leave only background in the middle.
    const Outcome o = RunVexo({"render", model.string(), "-o", (s / "out.png").string(), "--size", "100x100", "--yaw",
                               "180", "--pitch", "0"},
                              s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    const Pixel centre = ReadPng(s / "out.png").at(50, 50);
    EXPECT_TRUE(Reddish(centre));
    EXPECT_GT(centre.r, 200) << "lit from the camera's side, not left at the ambient level";
}

// square.bvn: a blue square of two textured faces whose texture has the given name.
fs::path TexturedSquare(const Scratch& s, const char* texture_name) {
    bvn::File f;
    // Texture mode 0 marks the faces as textured. Blue is the colour they fall back to, so blue
    // pixels tell a test that no texture was applied.
    AddSquare(f, 0, 0, 0, 2, kBlue, /*texture_mode=*/0);
    f.texture = texture_name;
    // The name matters: the placeholder case expects the image square.bmp beside this model.
    return WriteModel(s, "square.bvn", f);
}

// Textured faces take their colours from the image the texture name stands for.
struct TextureCase {
    const char* name;
    const char* texture_name;  // as the model file gives it
    const char* file;          // what lies in the model's folder
    // Selects the format of the bytes written to the file: PCX when true, BMP otherwise.
    bool pcx;
};

class Textures : public ::testing::TestWithParam<TextureCase> {};

TEST_P(Textures, TexelsReplaceTheFaceColour) {
    const TextureCase& c = GetParam();
    Scratch s;
    const fs::path model = TexturedSquare(s, c.texture_name);
    // Half red, half green, and neither is the blue of the faces, so each colour in the picture
    // tells where it came from.
    WriteFile(s / c.file, c.pcx ? SplitPcx({255, 0, 0}, {0, 255, 0}) : SplitBmp({255, 0, 0}, {0, 255, 0}));
    const Outcome o = RunVexo(
        {"render", model.string(), "-o", (s / "out.png").string(), "--size", "160x120", "--yaw", "0", "--pitch", "0"},
        s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    // Both triangles of the square must count as textured, not just one.
    EXPECT_THAT(o.out, HasSubstr("2 faces drawn, 2 textured"));
    EXPECT_THAT(o.err, Not(HasSubstr("not found")));
    const Picture pic = ReadPng(s / "out.png");
    ASSERT_TRUE(pic.ok);
    EXPECT_GT(pic.Count(Reddish), 2000);
    EXPECT_GT(pic.Count(Greenish), 2000);
    EXPECT_EQ(pic.Count(Bluish), 0);
    // Texture column u runs with x: red (u < 128) on the left, green on the right.
    EXPECT_TRUE(Reddish(pic.at(50, 60)));
    // The middle of the picture is x = 80. The two samples lie 30 pixels to either side of it,
    // away from the seam between the colours.
    EXPECT_TRUE(Greenish(pic.at(110, 60)));
}

// The cases walk through the ways a name leads to a file: another letter case, a Windows path of
// which only the last part counts, and a missing suffix that is filled in. The name "texture"
// leads to the image named after the model, so square.bvn takes square.bmp.
INSTANTIATE_TEST_SUITE_P(
    Files, Textures,
    ::testing::Values(TextureCase{"Bmp", "tex.bmp", "tex.bmp", false}, TextureCase{"Pcx", "tex.pcx", "tex.pcx", true},
                      TextureCase{"NameInOtherLetterCase", "TEX.BMP", "tex.bmp", false},
                      TextureCase{"WindowsPath", "C:\\maps\\tex.bmp", "tex.bmp", false},
                      TextureCase{"NameWithoutSuffix", "tex", "tex.pcx", true},
                      TextureCase{"PlaceholderNameUsesTheModelsImage", "texture", "square.bmp", false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(VexoRender, TextureOptionDrawsTexturedFacesWithThatImage) {
    Scratch s;
    // The model's own texture does not exist, so texels can come only from the option, and the
    // missing name must not be reported.
    const fs::path model = TexturedSquare(s, "absent.bmp");
    fs::create_directories(s / "elsewhere");
    // A TGA in another folder: the option takes more formats than the BMP and PCX tried for a
    // model's own texture, and it takes a full path.
    WriteFile(s / "elsewhere" / "paint.tga", SplitTga(64, 64, {255, 0, 0}, {0, 255, 0}));
    const Outcome o = RunVexo({"render", model.string(), "-o", (s / "out.png").string(), "--size", "160x120", "--yaw",
                               "0", "--pitch", "0", "--texture", (s / "elsewhere" / "paint.tga").string()},
                              s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    EXPECT_THAT(o.out, HasSubstr("2 faces drawn, 2 textured"));
    EXPECT_THAT(o.err, Not(HasSubstr("not found")));
    const Picture pic = ReadPng(s / "out.png");
    EXPECT_TRUE(Reddish(pic.at(50, 60)));
    EXPECT_TRUE(Greenish(pic.at(110, 60)));
}

// A texture that cannot be used is reported; its faces keep their colour.
struct UnusableTextureCase {
    const char* name;
    const char* texture_name;
    std::vector<std::uint8_t> contents;  // of a file of that name; empty: no such file
    const char* message;
};

class UnusableTextures : public ::testing::TestWithParam<UnusableTextureCase> {};

// An unusable texture is a notice and not a failure: the run exits with 0, names the problem on
// standard error and still writes a picture.
TEST_P(UnusableTextures, AreReportedAndFacesKeepTheirColour) {
    const UnusableTextureCase& c = GetParam();
    Scratch s;
    const fs::path model = TexturedSquare(s, c.texture_name);
    if (!c.contents.empty()) WriteFile(s / c.texture_name, c.contents);
    const Outcome o = RunVexo({"render", model.string(), "-o", (s / "out.png").string(), "--size", "80x60"}, s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    EXPECT_THAT(o.err, HasSubstr(c.message));
    EXPECT_THAT(o.out, HasSubstr("0 textured"));
    // Blue is the colour stored with the faces. More than 500 of the 4800 pixels must show it.
    EXPECT_GT(ReadPng(s / "out.png").Count(Bluish), 500);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnusableTextures,
    ::testing::Values(UnusableTextureCase{"Missing", "absent.bmp", {}, "texture \"absent.bmp\" not found"},
                      UnusableTextureCase{"NoImage", "bad.bmp", {'n', 'o', 't', ' ', 'b', 'm', 'p'},
                                          "could not be read as a BMP or PCX image"}),
    [](const auto& p) { return std::string(p.param.name); });

// --frame draws the points of that animation frame: a triangle that turns from frame to frame.
TEST(VexoRender, FrameOptionPicksTheAnimationFrame) {
    Scratch s;
    md2::File f;
    f.st = {{0, 0}, {255, 0}, {0, 255}};
    f.triangles = {md2::Triangle{{0, 1, 2}, {0, 1, 2}}};
    // The moving corner sits at 50 * k, which is 0, 50 and 100 for frames 0, 1 and 2, while the
    // other two stay at 0 and 100. It starts above the left corner and ends above the right one.
    for (int k = 0; k < 3; ++k) {
        md2::Frame frame;
        frame.name = "turn0" + std::to_string(k + 1);
        // Quake's z is the host's y: frame k leans the top corner further to one side.
        frame.vertices = {{0, 0, 0}, {100, 0, 0}, {static_cast<std::uint8_t>(50 * k), 0, 100}};
        f.frames.push_back(frame);
    }
    WriteFile(s / "turn.md2", md2::write(f));
    auto render = [&](const char* frame) {
        const std::string out = (s / (std::string("f") + frame + ".png")).string();
        const Outcome o = RunVexo({"render", (s / "turn.md2").string(), "-o", out, "--size", "90x90", "--yaw", "0",
                                   "--pitch", "0", "--frame", frame},
                                  s.dir());
        // A fatal check cannot be used in a lambda that returns a value, because it returns
        // without one. The caller checks ok on both pictures instead.
        EXPECT_EQ(o.exit_code, 0) << o.err;
        return ReadPng(out);
    };
    const Picture first = render("0"), last = render("2");
    ASSERT_TRUE(first.ok && last.ok);
    // The triangle's top corner lies over its left corner in frame 0 and over its right one in
    // frame 2 (seen from the front, with Quake's y turned into the host's -z).
    auto top_row_x = [](const Picture& pic) {
        // Rows are scanned from the top and each from the left, so the first hit is the leftmost
        // model pixel of the topmost row, close to the moving corner. An empty picture gives -1.
        for (int y = 0; y < pic.height; ++y) {
            for (int x = 0; x < pic.width; ++x) {
                if (!IsBackground(pic.at(x, y))) return x;
            }
        }
        return -1;
    };
    // In a picture 90 pixels wide, 30 and 60 mark off the outer thirds, so the corner has to
    // change sides between the two frames.
    EXPECT_LT(top_row_x(first), 30);
    EXPECT_GT(top_row_x(last), 60);
    // Frames count from 0, so 3 is one past the last of three.
    const Outcome beyond = RunVexo({"render", (s / "turn.md2").string(), "-o", (s / "x.png").string(), "--frame", "3"},
                                   s.dir());
    EXPECT_EQ(beyond.exit_code, 1);
    EXPECT_THAT(beyond.err, HasSubstr("frame 3 does not exist: the model has 3 animation frames (0 to 2)"));
}

// ---------------------------------------------------------------- tools

TEST(VexoTools, EdgeSplitterDividesTheSelectedFaces) {
    Scratch s;
    const fs::path model = WriteModel(s, "tri.bvn", OneTriangle());
    const Outcome o = RunVexo({"run", "EdgeSplitter", "--in", model.string(), "--select-all", "--dump"}, s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    // Each of the three edges gains a midpoint, 3 + 3 = 6 points, and the face becomes 4: one at
    // each corner and one in the middle.
    EXPECT_THAT(o.out, HasSubstr("points 6\n"));
    EXPECT_THAT(o.out, HasSubstr("faces 4\n"));
    // Points 0 to 2 keep their places, so 3 is the first new one: halfway between (0, 0, 0) and
    // (1, 0, 0), and selected like its neighbours.
    EXPECT_THAT(o.out, HasSubstr("  3: 0.5 0 0 object 0 selected 1\n")) << "the midpoint of the first edge";
}

TEST(VexoTools, MessageBoxesOfAToolGoToStandardErrorInUtf8) {
    Scratch s;
    const fs::path model = WriteModel(s, "tri.bvn", OneTriangle());
    // Without --select-all no point is selected, so the tool shows its box and the model keeps its
    // one face.
    const Outcome o = RunVexo({"run", "EdgeSplitter", "--in", model.string()}, s.dir());
    EXPECT_EQ(o.exit_code, 0) << "nothing selected is a notice, not a failure";
    // The box is reduced to one line: the plug-in, the caption in brackets, then the text
    // converted to UTF-8.
    EXPECT_THAT(o.err, HasSubstr("EdgeSplitter: message box [Edge Splitter] Не выделено ни одного ребра"));
    EXPECT_THAT(o.out, HasSubstr("faces 1,"));
}

TEST(VexoTools, ToolsRunInOrderBeforeRendering) {
    Scratch s;
    bvn::File f;
    // Two squares at z = 0 and z = 1 give 4 faces, the number that the counts below start from.
    AddSquare(f, 0, 0, 0, 2, kRed);
    AddSquare(f, 0, 0, 1, 2, kRed);
    const fs::path model = WriteModel(s, "two.bvn", f);
    // Seen from below, where the area tool's rectangle at the lowest y faces the camera.
    const std::vector<std::string> base{"render", model.string(), "--size", "120x120", "--pitch", "-40"};
    // Adds the output file and then the extra options to the shared arguments; --tool options run
    // in the order in which they are given.
    auto with = [&](std::vector<std::string> extra, const char* out) {
        std::vector<std::string> args = base;
        args.insert(args.end(), {"-o", (s / out).string()});
        args.insert(args.end(), extra.begin(), extra.end());
        return RunVexo(args, s.dir());
    };
    const Outcome plain = with({}, "plain.png");
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    // The model alone shows no blue, so blue in the next picture can come only from the area tool.
    EXPECT_EQ(ReadPng(s / "plain.png").Count(Bluish), 0);

    // The area tool lays a rectangle (colour 0xFF0000, blue to the host) under the model.
    const Outcome area = with({"--tool", "Vexo Area"}, "area.png");
    ASSERT_EQ(area.exit_code, 0) << area.err;
    // The 4 faces of the squares and 2 for the rectangle.
    EXPECT_THAT(area.out, HasSubstr("6 faces drawn"));
    EXPECT_GT(ReadPng(s / "area.png").Count(Bluish), 100);

    // Splitting twice with every point selected: 4 faces become 16, then 64... and the
    // second area rectangle comes after both splits.
    const Outcome many =
        with({"--select-all", "--tool", "SoftSplitter", "--percent", "30", "--tool", "EdgeSplitter", "--tool", "Vexo Area"},
             "many.png");
    ASSERT_EQ(many.exit_code, 0) << many.err;
    // 64 faces after the two splits and 2 for the rectangle.
    EXPECT_THAT(many.out, HasSubstr("66 faces drawn"));
}

// The tools get normals computed from the faces when the model has none: the soft
// splitter then pushes its new points off the edges; without them it splits as the edge
// splitter does.
TEST(VexoTools, SoftSplitterSmoothsWithNormalsFromTheFaces) {
    Scratch s;
    const std::string box = (SamplesDir() / "box.bvn").string();
    // Runs one tool on the box with all points selected and returns only the text of the resulting
    // point table, so that two runs can be compared by where their points ended up.
    auto points = [&](std::vector<std::string> args) {
        // Goes in front because the caller's list begins with the plug-in's name, which has to
        // follow the command.
        args.insert(args.begin(), {"run"});
        args.insert(args.end(), {"--in", box, "--select-all", "--dump"});
        const Outcome o = RunVexo(args, s.dir());
        EXPECT_EQ(o.exit_code, 0) << o.err;
        // The point table: from its title to the next table's.
        const std::size_t start = o.out.find("points "), end = o.out.find("faces ", start);
        return o.out.substr(start, end - start);
    };
    const std::string edge = points({"EdgeSplitter"});
    EXPECT_NE(points({"SoftSplitter"}), edge);
    EXPECT_EQ(points({"SoftSplitter", "--no-normals"}), edge);
    // The percentage must reach the tool and change the outcome; equal tables would mean that it
    // was ignored.
    EXPECT_NE(points({"SoftSplitter", "--percent", "100"}), points({"SoftSplitter", "--percent", "10"}));
}

// ---------------------------------------------------------------- failures

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the scratch folder
    // Looked for within standard error, so it may be just part of a line.
    const char* message;
};

class Errors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, ExitWithOneAndSayWhy) {
    const ErrorCase& c = GetParam();
    Scratch s;
    WriteModel(s, "tri.bvn", OneTriangle());
    // Index 7 where only points 0 to 2 exist makes a file the importer refuses. The file without
    // faces below is different: it loads, but leaves nothing to draw.
    bvn::File bad = OneTriangle();
    bad.faces[0].point = {0, 1, 7};
    WriteModel(s, "bad.bvn", bad);
    bvn::File empty = OneTriangle();
    empty.faces.clear();
    WriteModel(s, "empty.bvn", empty);
    // An extension that no importer handles.
    WriteFile(s / "model.xyz", {1, 2, 3});
    // Occupies an output name with a folder, which the program must not replace.
    fs::create_directory(s / "folder.png");
    std::vector<std::string> args;
    // Taken by value, because the mark is replaced in place. Only the first "@" of an argument is
    // replaced, and arguments without one pass unchanged.
    for (std::string a : c.args) {
        if (const auto at = a.find('@'); at != std::string::npos) a.replace(at, 1, s.dir().string());
        args.push_back(a);
    }
    const Outcome o = RunVexo(args, s.dir());
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_THAT(o.err, HasSubstr(c.message));
    EXPECT_FALSE(fs::exists(s / "out.png")) << "nothing is written after a failure";
}

// Messages that stop after a colon or an opening bracket are cut on purpose: a path or a list of
// plug-ins follows there, and it depends on the machine.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Errors,
    ::testing::Values(
        ErrorCase{"NoCommand", {}, "vexo: no command given"},
        ErrorCase{"UnknownCommand", {"paint"}, "unknown command \"paint\""},
        ErrorCase{"UnknownOption", {"render", "@/tri.bvn", "-o", "@/out.png", "--shiny"}, "unknown option --shiny"},
        ErrorCase{"OptionOfAnotherCommand", {"info", "--dump"}, "--dump is not an option of \"info\""},
        ErrorCase{"OptionWithoutValue", {"render", "@/tri.bvn", "-o"}, "-o needs a value"},
        ErrorCase{"MissingModel", {"render", "@/missing.3ds", "-o", "@/out.png"}, "model file not found: "},
        ErrorCase{"ModelIsAFolder", {"render", "@", "-o", "@/out.png"}, "not a file: "},
        ErrorCase{"NoImporterForExtension", {"render", "@/model.xyz", "-o", "@/out.png"},
                  "no importer for \".xyz\" files (importers: Import3DS"},
        ErrorCase{"NoOutput", {"render", "@/tri.bvn"}, "render needs an output file: -o OUT.png"},
        ErrorCase{"ZeroSize", {"render", "@/tri.bvn", "-o", "@/out.png", "--size", "0x10"},
                  "--size width must be 1 to 8192, not 0"},
        ErrorCase{"HugeSize", {"render", "@/tri.bvn", "-o", "@/out.png", "--size", "100000x10"},
                  "--size width must be 1 to 8192, not 100000"},
        ErrorCase{"SizeNotWxH", {"render", "@/tri.bvn", "-o", "@/out.png", "--size", "big"}, "--size needs WIDTHxHEIGHT"},
        ErrorCase{"AngleNotANumber", {"render", "@/tri.bvn", "-o", "@/out.png", "--yaw", "left"},
                  "--yaw needs an angle in degrees"},
        ErrorCase{"PercentOutOfRange", {"render", "@/tri.bvn", "-o", "@/out.png", "--percent", "150"},
                  "--percent must be 0 to 100"},
        ErrorCase{"PercentWithoutTheSoftSplitter",
                  {"render", "@/tri.bvn", "-o", "@/out.png", "--tool", "EdgeSplitter", "--percent", "20"},
                  "--percent is the soft splitter's: add --tool SoftSplitter"},
        ErrorCase{"BadBackground", {"render", "@/tri.bvn", "-o", "@/out.png", "--background", "red"},
                  "--background needs a colour RRGGBB"},
        ErrorCase{"UnknownTool", {"render", "@/tri.bvn", "-o", "@/out.png", "--tool", "Polisher"},
                  "unknown plug-in \"Polisher\" (plug-ins: "},
        ErrorCase{"ImporterAsTool", {"render", "@/tri.bvn", "-o", "@/out.png", "--tool", "Import3DS"},
                  "Import3DS is not a tool plug-in"},
        ErrorCase{"ImporterRefusesTheFile", {"render", "@/bad.bvn", "-o", "@/out.png"},
                  "bad.bvn: ImportBorvin: error loading *.bvn file"},
        ErrorCase{"ModelWithoutFaces", {"render", "@/empty.bvn", "-o", "@/out.png"}, "has no faces to draw"},
        ErrorCase{"FrameOfAModelWithoutAnimations", {"render", "@/tri.bvn", "-o", "@/out.png", "--frame", "1"},
                  "frame 1 does not exist: the model has 0 animation frames"},
        ErrorCase{"TextureFileMissing", {"render", "@/tri.bvn", "-o", "@/out.png", "--texture", "@/none.png"},
                  "texture file not found: "},
        ErrorCase{"TextureFileNotAnImage", {"render", "@/tri.bvn", "-o", "@/out.png", "--texture", "@/tri.bvn"},
                  "--texture reads BMP, PCX, PNG, JPEG and TGA files"},
        ErrorCase{"OutputNotPng", {"render", "@/tri.bvn", "-o", "@/out.jpg"},
                  "render writes PNG files only: "},
        ErrorCase{"OutputIsAFolder", {"render", "@/tri.bvn", "-o", "@/folder.png"},
                  "folder.png is a folder; it is not replaced"},
        ErrorCase{"OutputFolderMissing", {"render", "@/tri.bvn", "-o", "@/no/such/folder/out.png"},
                  "vexo: cannot create a file beside "},
        ErrorCase{"SequenceFolderMissing", {"render", "@/tri.bvn", "-o", "@/no/out.png", "--turntable", "2"},
                  "vexo: cannot create a file beside "},
        ErrorCase{"PluginsFolderMissing", {"plugins", "--plugins", "@/nowhere"}, "plug-in folder not found: "},
        ErrorCase{"PluginsFolderEmpty", {"plugins", "--plugins", "@"}, "no plug-ins found in "},
        ErrorCase{"InfoWithoutModel", {"info"}, "info needs a model file (the plug-ins are listed by \"vexo plugins\")"},
        ErrorCase{"RunToolWithoutModel", {"run", "EdgeSplitter"}, "run EdgeSplitter needs a model to work on: --in MODEL"},
        ErrorCase{"RunImporterWithoutInput", {"run", "ImportBorvin"}, "run ImportBorvin needs the file to import"},
        ErrorCase{"RunUnknownPlugin", {"run", "Nothing", "--in", "@/tri.bvn"}, "unknown plug-in \"Nothing\""}),
    [](const auto& p) { return std::string(p.param.name); });

// A model file an importer cannot read: one line naming the file and what is wrong, exit
// status 1, and nothing written.
struct DamagedCase {
    const char* name;
    const char* file;
    // A function rather than the bytes themselves, so sample files are read when a case runs and
    // not when the cases are registered. A lambda without captures converts to it.
    std::vector<std::uint8_t> (*bytes)();
    const char* line;  // the whole error output, "@" for the scratch folder
};

// Returns the first keep bytes of a sample, or all of it if it is shorter. The header of a file
// cut this way still announces the full length: crate.3ds cut to 300 bytes goes on claiming 941.
std::vector<std::uint8_t> SampleBytes(const char* sample, std::size_t keep) {
    std::vector<std::uint8_t> bytes;
    const std::string all = Slurp(SamplesDir() / sample);
    bytes.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(keep, all.size())));
    return bytes;
}

class DamagedFiles : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedFiles, FailWithOneLineNamingTheFileAndTheFault) {
    const DamagedCase& c = GetParam();
    Scratch s;
    WriteFile(s / c.file, c.bytes());
    const Outcome o = RunVexo({"render", (s / c.file).string(), "-o", (s / "out.png").string()}, s.dir());
    EXPECT_EQ(o.exit_code, 1);
    std::string line = c.line;
    // Each expected line holds an "@"; without one, find would return npos and replace would
    // throw.
    line.replace(line.find('@'), 1, s.dir().string());
    // Compares the complete error output, so one extra line or note makes the case fail.
    EXPECT_EQ(o.err, line + "\n");
    EXPECT_FALSE(fs::exists(s / "out.png"));
}

// The 3DS lines end with the missing faces, because that importer reports no error of its own,
// while the MD2 lines quote the importer's message. The cut decides which fault is named: 40 bytes
// are fewer than the 68 of the MD2 header, while 200 hold the header but not the 1016 bytes it
// announces.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFiles,
    ::testing::Values(
        DamagedCase{"Empty3ds", "e.3ds", [] { return std::vector<std::uint8_t>{}; },
                    "vexo: @/e.3ds: empty file; the model has no faces to draw"},
        DamagedCase{"Not3ds", "t.3ds", [] { return std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}; },
                    "vexo: @/t.3ds: not a 3DS file: it does not start with a main chunk; the model has no faces to draw"},
        DamagedCase{"Truncated3ds", "c.3ds", [] { return SampleBytes("crate.3ds", 300); },
                    "vexo: @/c.3ds: truncated: the main chunk announces 941 bytes, the file has 300; the model has no "
                    "faces to draw"},
        DamagedCase{"EmptyMd2", "e.md2", [] { return std::vector<std::uint8_t>{}; },
                    "vexo: @/e.md2: empty file (ImportMD2: Error loading *.mod file)"},
        DamagedCase{"NotMd2", "t.md2", [] { return std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}; },
                    "vexo: @/t.md2: not an MD2 file: it does not start with IDP2 (ImportMD2: Error loading *.mod file)"},
        DamagedCase{"Md2HeaderCut", "h.md2", [] { return SampleBytes("gem.md2", 40); },
                    "vexo: @/h.md2: truncated: shorter than the 68-byte MD2 header (ImportMD2: Error loading *.mod file)"},
        DamagedCase{"Md2DataCut", "d.md2", [] { return SampleBytes("gem.md2", 200); },
                    "vexo: @/d.md2: truncated: the MD2 header announces 1016 bytes, the file has 200 (ImportMD2: Error "
                    "loading *.mod file)"},
        DamagedCase{"BvnIndexOutOfRange", "b.bvn",
                    [] {
                        bvn::File bad = OneTriangle();
                        bad.faces[0].point = {0, 1, 7};
                        return bvn::write(bad);
                    },
                    "vexo: @/b.bvn: ImportBorvin: error loading *.bvn file"}),
    [](const auto& p) { return std::string(p.param.name); });

// Every numeric option at the ends of its range and one step beyond: accepted values run
// (exit 0, or a complaint that is not the option's), refused ones name the range.
struct BoundaryCase {
    const char* name;
    // May begin with the word "pick", which chooses that command instead of render.
    std::vector<std::string> options;  // after "render tri.bvn -o out.png"
    const char* refusal;               // null: accepted
};

class OptionBoundaries : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(OptionBoundaries, AcceptTheEndsAndRefuseBeyond) {
    const BoundaryCase& c = GetParam();
    Scratch s;
    const fs::path model = WriteModel(s, "tri.bvn", OneTriangle());
    std::vector<std::string> args{"render", model.string(), "-o", (s / "out.png").string()};
    // pick is a command and takes no output file, so the whole list is replaced; the loop below
    // then leaves out the word itself.
    if (c.options.front() == "pick") args = {"pick", model.string()};
    for (const auto& o : c.options) {
        if (o != "pick") args.push_back(o);
    }
    const Outcome o = RunVexo(args, s.dir());
    if (c.refusal == nullptr) {
        EXPECT_EQ(o.exit_code, 0) << o.err;
    } else {
        EXPECT_EQ(o.exit_code, 1);
        EXPECT_THAT(o.err, HasSubstr(c.refusal));
    }
}

// Limits are tested in neighbouring pairs, such as 8192 accepted and 8193 refused. The accepted
// percentages name SoftSplitter, since --percent is refused without it; the values out of range
// need no tool, because the range is complained about first. The limits of pick follow the picture
// size: 639 and 479 by default, and 9 with --size 10x10.
INSTANTIATE_TEST_SUITE_P(
    Ranges, OptionBoundaries,
    ::testing::Values(
        BoundaryCase{"PercentLowest", {"--tool", "SoftSplitter", "--percent", "0"}, nullptr},
        BoundaryCase{"PercentHighest", {"--tool", "SoftSplitter", "--percent", "100"}, nullptr},
        BoundaryCase{"PercentBelow", {"--percent", "-1"}, "--percent must be 0 to 100, not -1"},
        BoundaryCase{"PercentAbove", {"--percent", "101"}, "--percent must be 0 to 100, not 101"},
        BoundaryCase{"SizeSmallest", {"--size", "1x1"}, nullptr},
        BoundaryCase{"SizeWidest", {"--size", "8192x2"}, nullptr},
        BoundaryCase{"SizeTallest", {"--size", "2x8192"}, nullptr},
        BoundaryCase{"SizeTooWide", {"--size", "8193x2"}, "--size width must be 1 to 8192, not 8193"},
        BoundaryCase{"SizeTooTall", {"--size", "2x8193"}, "--size height must be 1 to 8192, not 8193"},
        BoundaryCase{"SizeZero", {"--size", "1x0"}, "--size height must be 1 to 8192, not 0"},
        BoundaryCase{"YawHighest", {"--yaw", "36000"}, nullptr},
        BoundaryCase{"YawLowest", {"--yaw", "-36000"}, nullptr},
        BoundaryCase{"YawAbove", {"--yaw", "36000.5"}, "--yaw needs an angle in degrees (-36000 to 36000)"},
        BoundaryCase{"PitchBelow", {"--pitch", "-36001"}, "--pitch needs an angle in degrees (-36000 to 36000)"},
        BoundaryCase{"PitchNotFinite", {"--pitch", "nan"}, "--pitch needs an angle in degrees"},
        // The largest frame number is read; the model then has no such frame.
        BoundaryCase{"FrameHighest", {"--frame", "16777216"}, "frame 16777216 does not exist"},
        BoundaryCase{"FrameAbove", {"--frame", "16777217"}, "--frame must be 0 to 16777216, not 16777217"},
        BoundaryCase{"FrameBelow", {"--frame", "-1"}, "--frame must be 0 to 16777216, not -1"},
        BoundaryCase{"FramesHighest", {"--frames", "0-16777216"}, "--frames 0-16777216: the model has 0 animation"},
        BoundaryCase{"FramesAbove", {"--frames", "0-16777217"}, "--frames must be 0 to 16777216, not 16777217"},
        BoundaryCase{"FramesReversed", {"--frames", "3-2"}, "--frames needs FIRST-LAST with FIRST not above LAST"},
        BoundaryCase{"TurntableOne", {"--turntable", "1"}, nullptr},
        BoundaryCase{"TurntableMost", {"--turntable", "3600", "--size", "1x1"}, nullptr},
        BoundaryCase{"TurntableNone", {"--turntable", "0"}, "--turntable must be 1 to 3600, not 0"},
        BoundaryCase{"TurntableAbove", {"--turntable", "3601"}, "--turntable must be 1 to 3600, not 3601"},
        BoundaryCase{"JobsOne", {"--turntable", "2", "--jobs", "1"}, nullptr},
        BoundaryCase{"JobsMost", {"--turntable", "2", "--jobs", "1024"}, nullptr},
        BoundaryCase{"JobsNone", {"--jobs", "0"}, "--jobs must be 1 to 1024, not 0"},
        BoundaryCase{"JobsAbove", {"--jobs", "1025"}, "--jobs must be 1 to 1024, not 1025"},
        BoundaryCase{"GlassFirstFace", {"--glass", "0"}, nullptr},
        BoundaryCase{"GlassLastFace", {"--glass", "2147483647"}, nullptr},
        BoundaryCase{"GlassNegative", {"--glass", "-1"}, "--glass must be 0 to 2147483647, not -1"},
        BoundaryCase{"GlassBeyondInt", {"--glass", "2147483648"}, "--glass must be 0 to 2147483647, not 2147483648"},
        BoundaryCase{"PickLastPixel", {"pick", "639", "479"}, nullptr},
        BoundaryCase{"PickFirstPixel", {"pick", "0", "0"}, nullptr},
        BoundaryCase{"PickBeyondWidth", {"pick", "640", "0"}, "pick X must be 0 to 639, not 640"},
        BoundaryCase{"PickBeyondHeight", {"pick", "0", "480"}, "pick Y must be 0 to 479, not 480"},
        BoundaryCase{"PickBeyondSize", {"pick", "10", "5", "--size", "10x10"}, "pick X must be 0 to 9, not 10"},
        BoundaryCase{"PickNegative", {"pick", "-1", "0"}, "pick X must be 0 to 639, not -1"}),
    [](const auto& p) { return std::string(p.param.name); });

// The 3DS importer accepts any bytes and returns nothing: writing or reporting that empty
// model as the file's would pass a failure off as success.
TEST(VexoErrors, CommandsOtherThanInfoRefuseADamagedFileThatGaveNoFaces) {
    Scratch s;
    WriteFile(s / "t.3ds", {'h', 'e', 'l', 'l', 'o'});
    const std::string model = (s / "t.3ds").string();
    // Four ways to use the model: writing a file, asking about a pixel, running a tool on it and
    // running the importer itself.
    const std::vector<std::vector<std::string>> commands{
        {"convert", model, "-o", (s / "out.glb").string()},
        {"pick", model, "1", "1"},
        {"run", "EdgeSplitter", "--in", model, "--select-all"},
        {"run", "Import3DS", "--in", model},
    };
    for (const auto& args : commands) {
        const Outcome o = RunVexo(args, s.dir());
        EXPECT_EQ(o.exit_code, 1) << args[0];
        // All four commands must give the same single line, and nothing on standard output that
        // could be taken for a result.
        EXPECT_EQ(o.err, "vexo: " + model + ": not a 3DS file: it does not start with a main chunk; the import read no "
                         "faces from it\n");
        EXPECT_EQ(o.out, "") << args[0];
    }
    EXPECT_FALSE(fs::exists(s / "out.glb"));
    // info is the exception: it describes the file, so the damage is part of its normal output and
    // the exit code stays 0.
    const Outcome info = RunVexo({"info", model}, s.dir());
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_THAT(info.out, HasSubstr("damage: not a 3DS file"));
}

TEST(VexoErrors, AnImportThatKeptPartOfADamagedFileIsNoted) {
    Scratch s;
    // 700 of the 941 bytes are enough for the importer to return faces, unlike the 300 of the
    // truncated case above, so the picture is drawn and the damage becomes a note.
    WriteFile(s / "cut.3ds", SampleBytes("crate.3ds", 700));
    const Outcome o = RunVexo({"render", (s / "cut.3ds").string(), "-o", (s / "out.png").string()}, s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    EXPECT_THAT(o.err, HasSubstr("vexo: note: " + (s / "cut.3ds").string() +
                                 ": truncated: the main chunk announces 941 bytes, the file has 700; the import kept "
                                 "what it read"));
}

TEST(VexoHelp, UsageOnStandardOutput) {
    Scratch s;
    const Outcome o = RunVexo({"help"}, s.dir());
    EXPECT_EQ(o.exit_code, 0);
    for (const char* line : {"vexo plugins", "vexo info MODEL", "vexo render MODEL -o OUT.png", "vexo run PLUGIN"}) {
        EXPECT_THAT(o.out, HasSubstr(line));
    }
}

struct HelpCase {
    // Serves both as the subcommand to run and as the name of the test case.
    const char* name;
    const char* shown;   // an option the subcommand takes
    const char* hidden;  // one it does not
};

class SubcommandHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(SubcommandHelp, ListsTheOptionsOfThatSubcommandOnly) {
    const HelpCase& c = GetParam();
    Scratch s;
    for (const char* spelling : {"--help", "-h"}) {
        // No model is given, although info and render need one: help has to be answered before the
        // arguments are checked for completeness.
        const Outcome o = RunVexo({c.name, spelling}, s.dir());
        EXPECT_EQ(o.exit_code, 0) << o.err;
        EXPECT_THAT(o.out, HasSubstr(std::string("usage: vexo ") + c.name));
        EXPECT_THAT(o.out, HasSubstr(c.shown));
        EXPECT_THAT(o.out, Not(HasSubstr(c.hidden)));
    }
    const Outcome same = RunVexo({"help", c.name}, s.dir());
    // Both ways of asking must print the same text, character for character.
    EXPECT_EQ(same.out, RunVexo({c.name, "--help"}, s.dir()).out);
    const Outcome version = RunVexo({c.name, "--version"}, s.dir());
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_THAT(version.out, ::testing::StartsWith("vexo "));
}

// Each hidden option is one that another subcommand takes. --dump, for example, belongs to run, so
// it must be absent from the help of render.
INSTANTIATE_TEST_SUITE_P(EverySubcommand, SubcommandHelp,
                         ::testing::Values(HelpCase{"plugins", "--plugins DIR", "--size"},
                                           HelpCase{"info", "--json", "--size"},
                                           HelpCase{"render", "--size WxH", "--dump"},
                                           HelpCase{"run", "--dump", "--tool"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(VexoHelp, VersionAndUsageHintOnlyWhereTheCommandLineWasNotUnderstood) {
    Scratch s;
    const Outcome version = RunVexo({"--version"}, s.dir());
    EXPECT_EQ(version.exit_code, 0);
    // MatchesRegex covers the whole output, so nothing may stand before or after the one line.
    EXPECT_THAT(version.out, ::testing::MatchesRegex("vexo [0-9]+\\.[0-9]+\\.[0-9]+\n"));

    const Outcome unknown = RunVexo({"render", "--shiny"}, s.dir());
    EXPECT_EQ(unknown.exit_code, 1);
    // The hint names the subcommand once that was recognised; with no command at all, as below, it
    // points to the general help.
    EXPECT_THAT(unknown.err, HasSubstr("run \"vexo render --help\" for the usage"));
    const Outcome no_command = RunVexo({}, s.dir());
    EXPECT_THAT(no_command.err, HasSubstr("run \"vexo help\" for the usage"));
    // A failure about the files named is no usage problem.
    const Outcome missing = RunVexo({"render", (s / "none.bvn").string(), "-o", (s / "x.png").string()}, s.dir());
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_THAT(missing.err, Not(HasSubstr("usage")));
    // Exactly one line feed, so the complaint is a single line.
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
}

// ---------------------------------------------------------------- info

TEST(VexoInfo, TablesTexturesAndBoundsAsTextAndJson) {
    Scratch s;
    bvn::File f = OneTriangle();
    // Moves the second corner so that the bounds differ on each axis. With (0, 0, 0) and (0, 1, 0)
    // unchanged, x runs from 0 to 4, y from -1 to 1 and z from 0 to 2.
    f.points[1] = {4, -1, 2};
    const fs::path model = WriteModel(s, "tri.bvn", f);
    const Outcome text = RunVexo({"info", model.string()}, s.dir());
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("points 3, faces 1,"));
    EXPECT_THAT(text.out, HasSubstr("texture: \"none.bmp\" not found"));
    EXPECT_THAT(text.out, HasSubstr("bounds: x 0 to 4, y -1 to 1, z 0 to 2"));

    // Written between the two runs on purpose: the text run has to report the texture as missing
    // and the JSON run as found.
    WriteFile(s / "none.bmp", SplitBmp(Pixel{255, 0, 0}, Pixel{0, 0, 255}));
    const Outcome json = RunVexo({"info", model.string(), "--json"}, s.dir());
    ASSERT_EQ(json.exit_code, 0) << json.err;
    // Throws if the output is not valid JSON, which GoogleTest reports as a failure of this test.
    const auto parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ(parsed["counts"]["points"], 3);
    EXPECT_EQ(parsed["counts"]["faces"], 1);
    EXPECT_EQ(parsed["textures"][0]["found"], true);
    EXPECT_EQ(parsed["textures"][0]["file"], (s / "none.bmp").string());
    // Compared as parsed numbers, so it makes no difference whether the program prints 4 or 4.0.
    EXPECT_EQ(parsed["bounds"]["max"], nlohmann::json::parse("[4.0, 1.0, 2.0]"));
}

TEST(VexoInfo, JsonOfAFileNameThatIsNotUtf8) {
    Scratch s;
    // The byte 0xFF does not occur in valid UTF-8, but a Linux file name may contain it.
    const fs::path model = WriteModel(s, "tri\xff.bvn", OneTriangle());
    const Outcome o = RunVexo({"info", model.string(), "--json"}, s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    // JSON text has to be valid UTF-8, so the byte comes out as U+FFFD, the replacement character,
    // which is encoded as EF BF BD.
    EXPECT_EQ(nlohmann::json::parse(o.out)["file"], (s / "tri\xef\xbf\xbd.bvn").string());
}

TEST(VexoInfo, AnimationsWithTheirFrameRanges) {
    Scratch s;
    const Outcome o = RunVexo({"info", (SamplesDir() / "gem.md2").string()}, s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    // Frame numbers run on through the whole file: idle takes 0 to 3, so the 8 frames of spin are
    // 4 to 11. These are the numbers that --frame takes.
    EXPECT_THAT(o.out, HasSubstr("animation: idle, 4 frames (0 to 3)"));
    EXPECT_THAT(o.out, HasSubstr("animation: spin, 8 frames (4 to 11)"));
}

// ---------------------------------------------------------------- bundled samples

// Every model file in samples/: each renders with its textures found.
std::vector<std::string> BundledModels() {
    std::vector<std::string> files;
    // With an error code the iterator does not throw for a missing folder, it just yields no
    // entries. That matters because this function runs while the cases are being registered,
    // outside any test that could report the failure.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(SamplesDir(), ec)) {
        const std::string ext = e.path().extension().string();
        if (ext == ".3ds" || ext == ".md2" || ext == ".bvn") files.push_back(e.path().filename().string());
    }
    // A directory is listed in no particular order; sorting gives the cases the same order on each
    // machine.
    std::sort(files.begin(), files.end());
    return files;
}

class Samples : public ::testing::TestWithParam<std::string> {};

TEST_P(Samples, RenderWithTheirTextures) {
    const fs::path model = SamplesDir() / GetParam();
    Scratch s;
    const Outcome o = RunVexo({"render", model.string(), "-o", (s / "out.png").string(), "--size", "320x240"}, s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    EXPECT_THAT(o.err, Not(HasSubstr("not found")));
    // The leading space keeps a count such as "10 textured" from matching.
    EXPECT_THAT(o.out, Not(HasSubstr(" 0 textured")));
    const Picture pic = ReadPng(s / "out.png");
    ASSERT_TRUE(pic.ok);
    const int model_pixels = pic.Count([](Pixel p) { return !IsBackground(p); });
    // At least a twentieth of the picture, 3840 pixels, must show the model.
    EXPECT_GT(model_pixels, 320 * 240 / 20);
    // The importers' flat colours are greys; texels bring colour.
    const int coloured = pic.Count([](Pixel p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 24; });
    // In a grey the three channels are equal and the spread is 0. (200, 190, 180) spreads by 20
    // and still counts as grey, (200, 150, 100) by 100 and counts as coloured. A quarter of the
    // model's pixels must pass.
    EXPECT_GT(coloured, model_pixels / 4) << o.out;
}

// Test names may hold only letters, digits and underscores, so gem.md2 becomes gem_md2.
INSTANTIATE_TEST_SUITE_P(Bundled, Samples, ::testing::ValuesIn(BundledModels()), [](const auto& p) {
    std::string n = p.param;
    for (char& c : n) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return n;
});

// A missing samples folder must not pass as zero cases.
TEST(Samples, OneOfEachFormatIsBundled) {
    const std::vector<std::string> models = BundledModels();
    // Each of these formats has its own importer, so one sample of each keeps all three importers
    // under the render test above.
    for (const char* ext : {".3ds", ".md2", ".bvn"}) {
        EXPECT_TRUE(std::any_of(models.begin(), models.end(), [&](const std::string& m) { return m.ends_with(ext); }))
            << "no " << ext << " model in " << SamplesDir();
    }
}

}  // namespace
}  // namespace vexo::test::cli
