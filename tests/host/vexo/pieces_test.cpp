// The pieces of the vexo command called directly: file filters, texture look-up, the
// checks around plug-in runs, frames, and drawing models that no importer would make.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include <stb_image_write.h>

#include "catalogue.hpp"
#include "scene.hpp"
#include "session.hpp"
#include "vexo_png/png_writer.hpp"
#include "vexo_fixtures.hpp"
#include "vexo_writers/md2_writer.hpp"

namespace vexo::test::cli {
namespace {

using vexo::cli::Catalogue;
using vexo::cli::FilterMatches;
using vexo::cli::WildcardMatches;
using ::testing::HasSubstr;

struct FilterCase {
    // Fields separated by bars, alternating between text for display and patterns. Several
    // patterns in one field are separated by semicolons.
    const char* filter;
    const char* file;
    bool matches;
};

// The second and fourth fields hold patterns here. Display text that looks like a pattern must not
// match, spaces around a pattern are ignored, and a filter without a pattern field matches
// nothing. The pattern *.* needs a real dot, so it takes readme.txt but not readme.
TEST(FileFilters, PatternFieldsAloneDecide) {
    const FilterCase cases[] = {
        {"Autodesk 3dStudio file (*.3ds)|*.3ds|", "crate.3ds", true},
        {"Autodesk 3dStudio file (*.3ds)|*.3ds|", "CRATE.3DS", true},  // Windows dialogs ignore case
        {"Autodesk 3dStudio file (*.3ds)|*.3ds|", "crate.3ds.bak", false},
        {"Autodesk 3dStudio file (*.3ds)|*.3ds|", "crate3ds", false},
        {"Quake2 Model files (*.md2)|*.md2|", "crate.3ds", false},
        {"*.md2|*.3ds|", "x.md2", false},  // the first field is display text
        {"*.md2|*.3ds|", "x.3ds", true},
        {"Images|*.bmp; *.pcx|", "a.pcx", true},
        {"Images|*.bmp;*.pcx|Any|*.*|", "readme", false},
        {"Images|*.bmp;*.pcx|Any|*.*|", "readme.txt", true},
        {"Borvin файл (*.bvn)|*.bvn|", "дом.bvn", true},
        {"", "a.3ds", false},
        {"No patterns", "a.3ds", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FilterMatches(c.filter, c.file), c.matches) << c.filter << " / " << c.file;
}

TEST(FileFilters, Wildcards) {
    // A star may stand for nothing at all, whereas a question mark needs exactly one character.
    EXPECT_TRUE(WildcardMatches("*", ""));
    EXPECT_TRUE(WildcardMatches("a?c", "abc"));
    EXPECT_FALSE(WildcardMatches("a?c", "ac"));
    EXPECT_TRUE(WildcardMatches("*.tar.*", "x.tar.gz"));
    // The matcher has to let a star grow: the first two cover "xx", then a matches, and the last
    // star covers "xx" again before the b.
    EXPECT_TRUE(WildcardMatches("**a*b", "xxaxxb"));
    // The only a is the last character, so nothing is left for the b to match.
    EXPECT_FALSE(WildcardMatches("*a*b", "xxbxxa"));
    EXPECT_FALSE(WildcardMatches("", "a"));
}

TEST(Catalogue, ImporterByExtensionAndPluginsByNameOrLabel) {
    std::vector<std::string> notes;
    Catalogue catalogue = Catalogue::Scan(BinDir(), notes);
    // Any note from the scan counts as a failure, so every plug-in in the folder has to load
    // without complaint.
    for (const auto& n : notes) ADD_FAILURE() << n;
    ASSERT_NE(catalogue.ImporterFor("a/b/Model.MD2"), nullptr);
    // The folders in the path do not matter and the case of the suffix is ignored. The file need
    // not exist, because only its name is looked at.
    EXPECT_EQ(catalogue.ImporterFor("a/b/Model.MD2")->name, "ImportMD2");
    EXPECT_EQ(catalogue.ImporterFor("x.bvn")->name, "ImportBorvin");
    EXPECT_EQ(catalogue.ImporterFor("x.obj"), nullptr);
    ASSERT_NE(catalogue.Find("edgesplitter"), nullptr);
    EXPECT_EQ(catalogue.Find("edgesplitter")->name, "EdgeSplitter");
    // A label finds the same entry as the name does.
    EXPECT_EQ(catalogue.Find("Разбить грани по ребрам")->name, "EdgeSplitter");
    EXPECT_EQ(catalogue.Find("Simple Connect Creating")->name, "PointBinder");
    EXPECT_EQ(catalogue.Find("vexo area")->name, "Vexo Area");
    // Part of a name is not enough, even though EdgeSplitter contains it.
    EXPECT_EQ(catalogue.Find("Splitter"), nullptr);
}

TEST(Textures, ResolvedInsideTheModelsFolderOnly) {
    Scratch s;
    fs::create_directories(s / "maps");
    // One byte will do as content, since looking up a name does not decode the image.
    WriteFile(s / "maps" / "wood.bmp", {1});
    WriteFile(s / "Stone.PCX", {1});
    WriteFile(s / "knight.pcx", {1});
    fs::create_directories(s / "inner");
    WriteFile(s / "secret.bmp", {1});
    // A model in this folder must not reach secret.bmp one level above, neither through .. nor by
    // its full path.
    const fs::path inner = s / "inner";
    using vexo::cli::ResolveTexture;
    EXPECT_EQ(ResolveTexture("maps/wood.bmp", s.dir(), "m"), s / "maps" / "wood.bmp");
    EXPECT_EQ(ResolveTexture("maps\\wood.bmp", s.dir(), "m"), s / "maps" / "wood.bmp");
    // The result carries the name as it is spelled on disk, not as the model wrote it. This
    // matters where file names are case-sensitive.
    EXPECT_EQ(ResolveTexture("stone.pcx", s.dir(), "m"), s / "Stone.PCX");
    EXPECT_EQ(ResolveTexture("STONE", s.dir(), "m"), s / "Stone.PCX");
    // The placeholder name leads to an image named after the model, which is what the third
    // argument is for.
    EXPECT_EQ(ResolveTexture("texture", s.dir(), "knight"), s / "knight.pcx");
    EXPECT_EQ(ResolveTexture("unknown file name", s.dir(), "knight"), fs::path()) << "the 3DS placeholder names no image";
    EXPECT_EQ(ResolveTexture("", s.dir(), "knight"), fs::path());
    EXPECT_EQ(ResolveTexture("../secret.bmp", inner, "m"), fs::path()) << "a name cannot lead out of the folder";
    EXPECT_EQ(ResolveTexture((s / "secret.bmp").string(), inner, "m"), fs::path());
    EXPECT_EQ(ResolveTexture("maps", s.dir(), "m"), fs::path()) << "folders are no images";
    // Written this late because a wood image in the folder itself would take part in the look-ups
    // above.
    WriteFile(s / "wood.jpg", {1});
    WriteFile(s / "wood.bmp", {1});
    EXPECT_EQ(ResolveTexture("WOOD.JPG", s.dir(), "m"), s / "wood.jpg") << "JPEG is read as named";
    EXPECT_EQ(ResolveTexture("wood.gif", s.dir(), "m"), s / "wood.bmp") << "a readable image beside an unreadable one";
    // Swapping the suffix needs an image with the same stem, and a wood image does not stand in
    // for other.jpg.
    EXPECT_EQ(ResolveTexture("other.jpg", s.dir(), "m"), fs::path());
}

TEST(Textures, PlaceholderNameFallsBackToTheOnlyImage) {
    Scratch s;
    using vexo::cli::ResolveTexture;
    WriteFile(s / "tris.md2", {1});
    // The model file itself shares the stem but is no image, so there is nothing to fall back on.
    EXPECT_EQ(ResolveTexture("texture", s.dir(), "tris"), fs::path());
    WriteFile(s / "skin.PCX", {1});
    EXPECT_EQ(ResolveTexture("texture", s.dir(), "tris"), s / "skin.PCX");
    EXPECT_EQ(ResolveTexture("texture.bmp", s.dir(), "tris"), fs::path()) << "a name with a suffix names one file";
    WriteFile(s / "skin2.bmp", {1});
    EXPECT_EQ(ResolveTexture("texture", s.dir(), "tris"), fs::path()) << "two images: no guess";
    // An image named after the model settles the choice, even with two others beside it.
    WriteFile(s / "tris.bmp", {1});
    EXPECT_EQ(ResolveTexture("texture", s.dir(), "tris"), s / "tris.bmp");
}

TEST(Textures, EachFolderIsListedOnceForAllNames) {
    Scratch s;
    // Many files and many names, so that a listing per name would show in the count and in the
    // running time.
    for (int i = 0; i < 2000; ++i) WriteFile(s / ("file" + std::to_string(i) + ".dat"), {});
    // Passed to every look-up below, so that the listing made for the first name serves the rest,
    // including the placeholder.
    vexo::cli::FolderIndex index;
    for (int i = 0; i < 5000; ++i) {
        EXPECT_EQ(vexo::cli::ResolveTexture("missing" + std::to_string(i) + ".bmp", s.dir(), "m", index), fs::path());
    }
    EXPECT_EQ(vexo::cli::ResolveTexture("texture", s.dir(), "m", index), fs::path());
    EXPECT_EQ(index.listings(), 1u);
}

// Image files decoded by the command rather than the raster library's loaders.
struct DecodedCase {
    const char* name;
    const char* file;
    // A function rather than ready bytes, so that the image is made while the test runs. The PNG
    // case contains an expectation of its own, which needs a running test to report to.
    std::vector<std::uint8_t> (*make)();
};

class DecodedTextures : public ::testing::TestWithParam<DecodedCase> {};

constexpr Pixel kRedPixel{255, 0, 0}, kBluePixel{0, 0, 255};

// The images are red on the left and blue on the right, which shows both a wrong scale and swapped
// colour bytes.
TEST_P(DecodedTextures, AreFittedTo256x256) {
    Scratch s;
    const fs::path file = s / GetParam().file;
    WriteFile(file, GetParam().make());
    std::string problem;
    std::vector<std::string> notes;
    char* block = vexo::cli::LoadTextureFile(file, problem, notes);
    ASSERT_NE(block, nullptr) << problem;
    EXPECT_TRUE(notes.empty());
    // Rows of 256 texels with three bytes each, stored as blue, green, red. Texel (235, 250)
    // starts at byte 3 * (250 * 256 + 235) = 192705.
    auto texel = [&](int u, int v) {
        const auto* t = reinterpret_cast<const unsigned char*>(block) + 3 * (v * 256 + u);
        return Pixel{t[2], t[1], t[0]};
    };
    // The samples keep well away from column 128, where the halves meet and scaling or JPEG
    // compression may blend them.
    EXPECT_TRUE(Reddish(texel(20, 10))) << "left half";
    EXPECT_TRUE(Bluish(texel(235, 250))) << "right half";
    // The caller owns the block that LoadTextureFile returns and releases it with free.
    std::free(block);
}

// Covers images smaller than the block, both square and twice as wide as high, and one that
// already has its size.
INSTANTIATE_TEST_SUITE_P(
    Formats, DecodedTextures,
    ::testing::Values(
        DecodedCase{"Png", "a.png",
                    [] {
                        const auto rgb = SplitRgb(40, 20, kRedPixel, kBluePixel);
                        std::vector<std::uint8_t> bgr;
                        // The encoder wants blue first, so the first and third bytes of every
                        // pixel change places. Its 120 is the length of a row: 40 pixels of three
                        // bytes.
                        for (std::size_t i = 0; i < rgb.size(); i += 3) bgr.insert(bgr.end(), {rgb[i + 2], rgb[i + 1], rgb[i]});
                        std::vector<unsigned char> png;
                        EXPECT_EQ(vexo::png::encode_bgr24(40, 20, bgr.data(), 120, png), "");
                        return std::vector<std::uint8_t>(png.begin(), png.end());
                    }},
        DecodedCase{"Jpeg", "a.JPG",
                    [] {
                        const auto rgb = SplitRgb(64, 32, kRedPixel, kBluePixel);
                        // stb hands over the encoded file in pieces, so the callback appends each
                        // one to this vector, which it receives as its context pointer.
                        std::vector<std::uint8_t> jpeg;
                        stbi_write_jpg_to_func(
                            [](void* out, void* data, int size) {
                                auto* bytes = static_cast<std::uint8_t*>(data);
                                static_cast<std::vector<std::uint8_t>*>(out)->insert(
                                    static_cast<std::vector<std::uint8_t>*>(out)->end(), bytes, bytes + size);
                            },
                            &jpeg, 64, 32, 3, rgb.data(), 95);
                        return jpeg;
                    }},
        DecodedCase{"Tga", "a.tga", [] { return SplitTga(30, 30, kRedPixel, kBluePixel); }},
        DecodedCase{"Tga256", "b.tga", [] { return SplitTga(256, 256, kRedPixel, kBluePixel); }}),
    [](const auto& p) { return std::string(p.param.name); });

// Files the command refuses to decode, with what it says about each.
struct RefusedCase {
    const char* name;
    const char* file;
    std::vector<std::uint8_t> bytes;
    // A part of the explanation, which names the reason and not just the failure.
    const char* problem;
};

class RefusedTextures : public ::testing::TestWithParam<RefusedCase> {};

// A refusal returns null, so there is no block to free, and the reason goes into problem instead
// of the notes.
TEST_P(RefusedTextures, GiveNoBlockAndSayWhy) {
    Scratch s;
    WriteFile(s / GetParam().file, GetParam().bytes);
    std::string problem;
    std::vector<std::string> notes;
    EXPECT_EQ(vexo::cli::LoadTextureFile(s / GetParam().file, problem, notes), nullptr);
    EXPECT_THAT(problem, HasSubstr(GetParam().problem));
}

// A PNG signature and header chunk announcing width x height pixels (no image data).
std::vector<std::uint8_t> PngHeader(std::uint32_t width, std::uint32_t height) {
    // The eight signature bytes, then the chunk length 13 and the chunk type.
    std::vector<std::uint8_t> b{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const std::uint32_t v : {width, height}) {
        // PNG stores numbers with the high byte first: 9000 is 0x2328 and becomes 0, 0, 0x23,
        // 0x28.
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    // Depth 8 and colour type 2 (RGB), zeros for compression, filter and interlacing, then four
    // zero bytes in the place of the checksum. The size has to be refused from the header alone,
    // before any pixels are needed.
    b.insert(b.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

// One side over the limit is enough: the huge image is only 10 pixels high.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedTextures,
    ::testing::Values(RefusedCase{"HugePng", "huge.png", PngHeader(9000, 10), "is 9000 x 10 pixels, more than the 8192"},
                      RefusedCase{"GarbagePng", "bad.png", {1, 2, 3, 4}, "could not be decoded"},
                      RefusedCase{"EmptyJpeg", "empty.jpg", {}, "could not be decoded"},
                      RefusedCase{"GarbageBmp", "bad.bmp", {1, 2, 3}, "could not be read as a BMP or PCX image"}),
    [](const auto& p) { return std::string(p.param.name); });

// A truncated image is still loaded, in contrast to the refused files above, but the user gets one
// note about it. Complete files must give none.
TEST(Textures, ImagesShorterThanTheirHeaderGetANote) {
    Scratch s;
    struct Case {
        const char* file;
        std::vector<std::uint8_t> bytes;
        // Zero does not mean an empty file: it marks the PCX case, which the loop puts together
        // differently.
        std::size_t keep;  // bytes kept of the complete file
        const char* note;
    };
    const std::vector<std::uint8_t> bmp = SplitBmp({255, 0, 0}, {0, 0, 255}), pcx = SplitPcx({255, 0, 0}, {0, 0, 255});
    const std::vector<std::uint8_t> tga = SplitTga(16, 16, {255, 0, 0}, {0, 0, 255});
    // The announced sizes follow from the headers: 18 + 16 * 16 * 3 = 786 bytes for the TGA and 54
    // + 256 * 256 * 3 = 196662 for the BMP.
    const Case cases[] = {
        {"whole.tga", tga, tga.size(), nullptr},
        {"short.tga", tga, tga.size() - 100, "shorter than the 786 its header announces"},
        {"whole.bmp", bmp, bmp.size(), nullptr},
        {"short.bmp", bmp, bmp.size() / 2, "shorter than the 196662 its header announces"},
        {"whole.pcx", pcx, pcx.size(), nullptr},
        // The palette stays at the end; the run data loses its second half.
        {"short.pcx", pcx, 0, "holds 32768 of the 65536 pixels its header announces"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(c.keep));
        if (c.keep == 0) {
            // What lies between the 128-byte header and the 769 bytes at the end, which are a
            // marker byte and 256 colours of three bytes.
            const std::size_t runs = c.bytes.size() - 128 - 769;
            bytes.assign(c.bytes.begin(), c.bytes.begin() + 128 + static_cast<std::ptrdiff_t>(runs / 2));
            // Cutting the file short would lose the palette too. Putting it back leaves an image
            // whose colours are intact and whose pixels run out halfway.
            bytes.insert(bytes.end(), c.bytes.end() - 769, c.bytes.end());
        }
        WriteFile(s / c.file, bytes);
        std::string problem;
        std::vector<std::string> notes;
        char* block = vexo::cli::LoadTextureFile(s / c.file, problem, notes);
        EXPECT_NE(block, nullptr) << c.file << ": " << problem;
        // free accepts null, so this also holds when the expectation above has failed.
        std::free(block);
        if (c.note == nullptr) {
            EXPECT_TRUE(notes.empty()) << c.file;
        } else {
            // Must stop the test if there is no note, because the next line reads the first one.
            ASSERT_EQ(notes.size(), 1u) << c.file;
            EXPECT_THAT(notes[0], HasSubstr(c.note));
        }
    }
}

TEST(Textures, ImagesOfTexturedFacesAreLoadedOnceEach) {
    Scratch s;
    WriteFile(s / "tex.bmp", SplitBmp({255, 0, 0}, {0, 255, 0}));
    host::Tables t;
    t.points.resize(3);
    // The first, second and fourth names lead to the same file. The third has no file, the fifth
    // has no face and the sixth belongs to a face that is not textured.
    const char* names[] = {"tex.bmp", "TEX.BMP", "absent.bmp", "tex", "unused.bmp", "flat.bmp"};
    for (std::int32_t i = 0; i < 6; ++i) {
        TextureNameRecord r{};
        // The record starts out zeroed and its last byte is left alone, so the name stays
        // terminated even if it were cut.
        std::strncpy(r.name, names[i], sizeof r.name - 1);
        t.texture_names.push_back(r);
        if (i == 4) continue;  // no face uses it
        // The last one belongs to a face painted in its colour alone.
        t.faces.push_back(FaceRecord{{0, 1, 2}, i == 5 ? kFaceColourOnly : kFaceTextured, 0});
        // The face number comes from the size of the list, not from i: name 4 adds no face, so
        // name 5 belongs to face 4.
        t.texture_faces.push_back(TextureFaceRecord{0, i, static_cast<std::int32_t>(t.faces.size() - 1), {}});
    }
    std::vector<std::string> notes;
    const auto set = vexo::cli::TextureSet::Load(t, s.dir(), "model", notes);
    EXPECT_EQ(set.loaded(), 1u);
    ASSERT_NE(set.Block(0), nullptr);
    // The same pointer, not merely equal pixels: different spellings of one file share a single
    // block.
    EXPECT_EQ(set.Block(1), set.Block(0));
    EXPECT_EQ(set.Block(2), nullptr);
    EXPECT_EQ(set.Block(3), set.Block(0));
    EXPECT_EQ(set.Block(4), nullptr);
    EXPECT_EQ(set.Block(5), nullptr);
    // An index past the last name or below zero gives null, so a caller can pass on a bad texture
    // number from a model without checking it first.
    EXPECT_EQ(set.Block(6), nullptr);
    EXPECT_EQ(set.Block(-1), nullptr);
    // Just the absent file is reported. Neither unused.bmp nor flat.bmp exists, yet they cause no
    // note.
    ASSERT_EQ(notes.size(), 1u) << "names no textured face uses are not looked for";
    EXPECT_NE(notes[0].find("\"absent.bmp\" not found"), std::string::npos);
    // Texel (0, 0) of the block: blue, green, red bytes of the left half's red.
    EXPECT_EQ(static_cast<unsigned char>(set.Block(0)[2]), 255);
    EXPECT_EQ(static_cast<unsigned char>(set.Block(0)[0]), 0);
}

// Runs of the real plug-ins on a prepared model.
class SessionTest : public ::testing::Test {
protected:
    // The notes are dropped here, as the catalogue test is the one that checks them.
    void SetUp() override {
        std::vector<std::string> notes;
        catalogue_ = Catalogue::Scan(BinDir(), notes);
    }
    // Throws instead of returning null, so a missing plug-in fails the test by name. The reference
    // leads into catalogue_, which lives as long as the test.
    vexo::cli::PluginEntry& Plugin(const char* name) {
        auto* p = catalogue_.Find(name);
        if (p == nullptr) throw std::runtime_error(std::string("no plug-in ") + name);
        return *p;
    }
    Catalogue catalogue_;
    // Takes what a session prints for the user. It is declared in the fixture so that a test can
    // read it after the run.
    std::ostringstream err_;
};

TEST_F(SessionTest, TablesThatBreakTheInvariantsFailTheRun) {
    vexo::cli::Session session(err_);
    session.model().points.resize(3);
    // Corner 9 points past the three points of the model.
    session.model().faces.push_back(FaceRecord{{0, 1, 9}, 0x4000, 0});
    session.model().connections.resize(0);
    std::string error;
    // The point binder sends nothing without connections, so the broken face stays.
    EXPECT_FALSE(session.RunTool(Plugin("PointBinder"), std::nullopt, error));
    EXPECT_NE(error.find("PointBinder left tables that do not fit together:"), std::string::npos) << error;
    // The message has to name the offending index too, not only the plug-in.
    EXPECT_NE(error.find("9"), std::string::npos) << error;
}

TEST_F(SessionTest, ImporterOnlyImportsAndToolOnlyTools) {
    vexo::cli::Session session(err_);
    std::string error;
    // The kind of plug-in is checked before it is run, so neither the empty model here nor the
    // file name below, which does not exist, plays a part.
    EXPECT_FALSE(session.RunTool(Plugin("ImportMD2"), std::nullopt, error));
    EXPECT_EQ(error, "ImportMD2 is not a tool plug-in");
    EXPECT_FALSE(session.Import(Plugin("Vexo Area"), "x.3ds", error));
    EXPECT_EQ(error, "Vexo Area is not an import plug-in");
}

// An MD2 file of one triangle and four frames in two animations (stand, run).
md2::File FourFrames() {
    md2::File f;
    f.st = {{0, 0}, {255, 0}, {0, 255}};
    f.triangles = {md2::Triangle{{0, 1, 2}, {0, 1, 2}}};
    for (int k = 0; k < 4; ++k) {
        md2::Frame frame;
        // Gives stand01, stand02, run1 and run2, so the digits may come with or without a leading
        // zero.
        frame.name = k < 2 ? "stand0" + std::to_string(k + 1) : "run" + std::to_string(k - 1);
        // The second vertex carries the frame number in its x, from 10 to 13, which lets a test
        // tell which frame the model is showing.
        frame.vertices = {{0, 0, 0}, {static_cast<std::uint8_t>(10 + k), 0, 0}, {0, 10, 0}};
        f.frames.push_back(frame);
    }
    return f;
}

TEST_F(SessionTest, FramesCountThroughEveryAnimation) {
    Scratch s;
    WriteFile(s / "m.md2", md2::write(FourFrames()));
    vexo::cli::Session session(err_);
    std::string error;
    ASSERT_TRUE(session.Import(Plugin("ImportMD2"), s / "m.md2", error)) << error << err_.str();
    ASSERT_EQ(session.model().points.size(), 3u);
    ASSERT_EQ(session.model().animations.size(), 2u);
    // Jumps back and forth and across the two animations, so each selection must replace the
    // positions and not build on the last one. Frame 2, the first of run, puts the point at 12 * 8
    // = 96.
    for (int frame : {3, 0, 2, 1}) {
        ASSERT_TRUE(session.SelectFrame(frame, error)) << error;
        // Decoded x = byte x * scale * 8; the host's x is the file's x.
        EXPECT_FLOAT_EQ(session.model().points[1].x, (10 + frame) * 8.0f) << frame;
    }
    // One past the end and one before the start. The message gives the valid range, counted
    // through both animations.
    EXPECT_FALSE(session.SelectFrame(4, error));
    EXPECT_EQ(error, "frame 4 does not exist: the model has 4 animation frames (0 to 3)");
    EXPECT_FALSE(session.SelectFrame(-1, error));

    // Once a tool has added points the frames no longer fit them.
    session.SelectAll();
    // Splitting the three edges of the only face adds three points to the three there were, while
    // the stored frames still hold three positions each.
    ASSERT_TRUE(session.RunTool(Plugin("EdgeSplitter"), std::nullopt, error)) << error;
    EXPECT_FALSE(session.SelectFrame(0, error));
    EXPECT_NE(error.find("positions per frame but the model has 6 points"), std::string::npos) << error;
}

TEST_F(SessionTest, SoftSplitterDialogGetsThePercentage) {
    vexo::cli::Session session(err_);
    // A reference, so the points the tool adds are visible through it after the run.
    auto& m = session.model();
    // One edge from (0,0,0) to (2,0,0) with normals leaning 30 degrees away from its middle.
    m.points = {PointRecord{0, 0, 0, 0, 0, 1}, PointRecord{2, 0, 0, 0, 0, 1}, PointRecord{1, 0, 5, 0, 0, 0}};
    m.faces = {FaceRecord{{0, 1, 2}, 0x4000, 0}};
    // The angles come from the components: the sine of 30 degrees is 0.5 and its cosine 0.8660254.
    // The first normal leans towards negative x and the second towards positive x.
    m.normals = {NormalRecord{-0.5f, 0.8660254f, 0, 0, 0, 0}, NormalRecord{0.5f, 0.8660254f, 0, 0, 0, 1}};
    std::string error;
    // The 100 is the answer given to the plug-in's dialog. The other tests pass nullopt because
    // their tools get no value.
    ASSERT_TRUE(session.RunTool(Plugin("SoftSplitter"), 100, error)) << error;
    // Checked before the new point is read, which follows the three original ones at index 3.
    ASSERT_EQ(m.points.size(), 4u);
    EXPECT_NEAR(m.points[3].y, 0.5002, 1e-3) << "100 percent raises the new point by about half the edge";
}

TEST_F(SessionTest, MessageBoxesArePrintedWithTheirCaption) {
    vexo::cli::Session session(err_);
    session.model().points.resize(3);
    session.model().faces.push_back(FaceRecord{{0, 1, 2}, 0x4000, 0});
    session.model().edit_mode = 1;
    std::string error;
    // A message box does not fail the run: its text goes to the error stream, after the plug-in's
    // name and the caption in brackets, and the tool still returns success.
    ASSERT_TRUE(session.RunTool(Plugin("EdgeSplitter"), std::nullopt, error)) << error;
    EXPECT_EQ(err_.str(), "EdgeSplitter: message box [Edge Splitter] Не выделено ни одного ребра\n");
}

// Drawing tables the importers would never produce.
TEST(Drawing, FacesWithBadCornersAreSkippedNotDrawn) {
    host::Tables t;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    t.points = {PointRecord{0, 0, 0, 0, 0, 0}, PointRecord{1, 0, 0, 0, 0, 0}, PointRecord{0, 1, 0, 0, 0, 0},
                PointRecord{nan, 0, 0, 0, 0, 0}};
    // Only the first face is sound. The others use the point that is not a number, a negative
    // corner and one past the end, which makes the three skipped faces counted below.
    t.faces = {FaceRecord{{0, 1, 2}, 0x4000, kRed}, FaceRecord{{0, 1, 3}, 0x4000, kBlue},
               FaceRecord{{0, -1, 2}, 0x4000, kBlue}, FaceRecord{{0, 1, 99}, 0x4000, kBlue}};
    // A mapping for a face that is not there and one naming a texture that is not there.
    t.texture_faces = {TextureFaceRecord{0, 0, 7, {}}, TextureFaceRecord{0, 5, 0, {}}};
    // This face asks for a texture, but its mapping names one that is not there. It has to be
    // drawn in its own colour and not counted as textured.
    t.faces[0].flags = kFaceTextured;
    vexo::cli::RenderSettings settings;
    settings.width = 50;
    settings.height = 40;
    vexo::cli::RenderStats stats;
    const vexo::cli::Image image = vexo::cli::Render(t, vexo::cli::TextureSet(), settings, stats);
    EXPECT_EQ(stats.faces, 4);
    EXPECT_EQ(stats.drawn, 1);
    EXPECT_EQ(stats.textured, 0);
    EXPECT_EQ(stats.skipped, 3);
    // Fifty pixels of three bytes need no padding here, while the 33-pixel rows in the next test
    // grow from 99 bytes to 100.
    EXPECT_EQ(image.stride, 150u);
    int red = 0, blue = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 50; ++x) {
            const auto p = image.At(x, y);
            red += Reddish({p.r, p.g, p.b});
            blue += Bluish({p.r, p.g, p.b});
        }
    }
    EXPECT_GT(red, 100);
    // The three broken faces are blue, so a single blue pixel would mean that one of them was
    // drawn after all.
    EXPECT_EQ(blue, 0);
}

TEST(Drawing, DegenerateModelsDrawWithoutHarm) {
    struct Case {
        const char* name;
        std::vector<PointRecord> points;
    };
    // The first two have no area to draw. The huge one is 6e38 wide, more than a float can hold,
    // and in the tiny one the square of a length underflows to zero in a float.
    const Case cases[] = {
        {"one point", {PointRecord{3, 3, 3, 0, 0, 0}}},
        {"collinear", {PointRecord{0, 0, 0, 0, 0, 0}, PointRecord{1, 1, 1, 0, 0, 0}, PointRecord{2, 2, 2, 0, 0, 0}}},
        {"huge", {PointRecord{-3e38f, 0, 0, 0, 0, 0}, PointRecord{3e38f, 0, 0, 0, 0, 0}, PointRecord{0, 3e38f, 0, 0, 0, 0}}},
        {"tiny", {PointRecord{0, 0, 0, 0, 0, 0}, PointRecord{1e-30f, 0, 0, 0, 0, 0}, PointRecord{0, 1e-30f, 0, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        host::Tables t;
        t.points = c.points;
        const std::int32_t last = static_cast<std::int32_t>(c.points.size()) - 1;
        // The single point serves as all three corners, 0, 0, 0, while the models with three
        // points use 0, 1, 2. The corners are thus always valid and only the shape is unusual.
        t.faces = {FaceRecord{{0, std::min(1, last), last}, 0x4000, kRed}};
        vexo::cli::RenderSettings settings;
        settings.width = 33;
        settings.height = 17;
        vexo::cli::RenderStats stats;
        const vexo::cli::Image image = vexo::cli::Render(t, vexo::cli::TextureSet(), settings, stats);
        EXPECT_EQ(image.stride, 100u) << c.name;
        // The picture must have its full size even if nothing could be drawn into it: 17 rows of
        // 100 bytes.
        EXPECT_EQ(image.bgr.size(), 100u * 17) << c.name;
        // Whether such a face is drawn or skipped is left open, but it has to be counted exactly
        // once.
        EXPECT_EQ(stats.drawn + stats.skipped, 1) << c.name;
    }
}

}  // namespace
}  // namespace vexo::test::cli
