// The drawing options of the vexo command: pixel formats, overlays, the up axis, sequences
// of pictures drawn on several threads, and picking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "vexo_fixtures.hpp"
#include "vexo_writers/md2_writer.hpp"

namespace vexo::test::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;


// A red square seen face-on.
fs::path RedSquare(const Scratch& s) {
    bvn::File f;
    AddSquare(f, 0, 0, 0, 2, kRed);
    return WriteModel(s, "square.bvn", f);
}

// Calls that keep the default name overwrite out.png, so the picture is read before returning. The
// extra options go last: the up-axis test adds a second --yaw and counts on the later value taking
// effect.
Picture Draw(const Scratch& s, const fs::path& model, std::vector<std::string> options, const char* out = "out.png") {
    std::vector<std::string> args{"render", model.string(), "-o", (s / out).string(), "--size", "120x90", "--yaw", "0",
                                  "--pitch", "0"};
    args.insert(args.end(), options.begin(), options.end());
    const Outcome o = RunVexo(args, s.dir());
    EXPECT_EQ(o.exit_code, 0) << o.err;
    return ReadPng(s / out);
}

// ---------------------------------------------------------------- formats

struct FormatCase {
    const char* format;
    int red_step, green_step;  // what the widened channels are multiples of
};

class Formats : public ::testing::TestWithParam<FormatCase> {};

// Draws one model twice, once in the default format and once in the one under test, and compares
// the two pictures pixel by pixel and as a whole.
TEST_P(Formats, DrawThroughThatPixelLayout) {
    Scratch s;
    const fs::path model = RedSquare(s);
    const Picture full = Draw(s, model, {}, "full.png");
    const Picture pic = Draw(s, model, {"--format", GetParam().format});
    ASSERT_TRUE(pic.ok && full.ok);
    // The middle of a 120 x 90 picture, which the face-on square covers.
    const Pixel centre = pic.at(60, 45), reference = full.at(60, 45);
    EXPECT_TRUE(Reddish(centre));
    EXPECT_EQ(centre.r % GetParam().red_step, 0);
    EXPECT_EQ(centre.g % GetParam().green_step, 0);
    // 32 brightness levels and the dropped low bits keep it near the 24-bit picture.
    EXPECT_NEAR(centre.r, reference.r, 16);
    // A format may shift the shade but not the outline, so the same number of pixels has to be
    // red.
    EXPECT_EQ(pic.Count(Reddish), full.Count(Reddish));
}

// A channel of 5 bits loses its low 3, which leaves multiples of 8. Green in 5-6-5 keeps 6 bits
// and so gives multiples of 4. The 24-bit case has steps of 1, where the remainder checks hold for
// any value.
INSTANTIATE_TEST_SUITE_P(Layouts, Formats,
                         ::testing::Values(FormatCase{"24", 1, 1}, FormatCase{"555", 8, 8}, FormatCase{"565", 8, 4}),
                         [](const auto& p) { return std::string("F") + p.param.format; });

// ---------------------------------------------------------------- overlays

// The line colours as 24 bits hold them and as 5-6-5 widens them.
bool Wire(Pixel p) { return p.r >= 224 && p.r <= 230 && p.g >= 224 && p.g <= 230 && p.b >= 224 && p.b <= 230; }
// The greatest 5-bit value widens to 31 * 8 = 248, so white drawn in 5-6-5 still counts.
bool White(Pixel p) { return p.r >= 248 && p.g >= 248 && p.b >= 248; }
// Zero stays zero in every format, so no tolerance is needed.
bool Black(Pixel p) { return p == Pixel{0, 0, 0}; }

// Works by counting pixels in the line colours, in both a 24-bit and a 16-bit format, because each
// may draw its lines differently.
TEST(VexoOverlays, WireDrawsEveryEdgeAndSelectedTheSelectedOnes) {
    Scratch s;
    const fs::path model = RedSquare(s);
    for (const char* format : {"24", "565"}) {
        const Picture plain = Draw(s, model, {"--format", format});
        // Shows that the shaded square has no pixel in the wire colour, so what is counted with
        // --wire comes from the lines.
        EXPECT_EQ(plain.Count(Wire), 0);
        // Four sides and the diagonal.
        EXPECT_GT(Draw(s, model, {"--format", format, "--wire"}).Count(Wire), 4 * 70) << format;
        EXPECT_EQ(Draw(s, model, {"--format", format, "--selected"}).Count(Black), 0) << "no point is selected";
        // Selected edges must show up in both white and black, with more than 140 pixels of each.
        const Picture selected = Draw(s, model, {"--format", format, "--selected", "--select-all"});
        EXPECT_GT(selected.Count(White), 2 * 70) << format;
        EXPECT_GT(selected.Count(Black), 2 * 70) << format;
    }
}

TEST(VexoOverlays, GlassFacesLetWhatLiesBehindShowOnEveryOtherRow) {
    Scratch s;
    bvn::File f;
    AddSquare(f, 0, 0, 0, 2, kBlue);           // faces 0, 1 behind
    AddSquare(f, 0, 0, -0.5, 1, kRed);         // faces 2, 3 in front
    const fs::path model = WriteModel(s, "two.bvn", f);
    // Counts the matching pixels down the middle column, which crosses both squares.
    auto column = [](const Picture& pic, bool (*colour)(Pixel)) {
        int n = 0;
        for (int y = 0; y < pic.height; ++y) n += colour(pic.at(pic.width / 2, y)) ? 1 : 0;
        return n;
    };
    const Picture solid = Draw(s, model, {});
    const Picture glass = Draw(s, model, {"--glass", "2-3"});
    // Each row of the glass square shows either itself or the square behind it, so red and blue
    // together stay the same and no background comes through.
    EXPECT_EQ(column(solid, Bluish) + column(solid, Reddish), column(glass, Bluish) + column(glass, Reddish));
    const int red_solid = column(solid, Reddish), red_glass = column(glass, Reddish);
    // With 41 red rows in the solid picture, for example, the glass one may have 18 to 22. The
    // margin allows for which row the pattern starts on.
    EXPECT_NEAR(red_glass, red_solid / 2, 2) << "half the rows of the front square show the back one";
    EXPECT_EQ(Draw(s, model, {"--glass", "0,1"}).Count(Reddish), solid.Count(Reddish)) << "glass behind changes nothing";
}

// ---------------------------------------------------------------- up axis

TEST(VexoRender, UpAxisZStandsAModelUpright) {
    Scratch s;
    bvn::File f;
    // A post two units tall along z, a tenth wide.
    f.points = {{0, 0, 0}, {0.1, 0, 0}, {0.1, 0, 2}, {0, 0, 2}};
    f.faces = {bvn::Face{{0, 1, 2}, kRed, 1, 0, {}}, bvn::Face{{0, 2, 3}, kRed, 1, 0, {}}};
    const fs::path model = WriteModel(s, "post.bvn", f);
    // Returns the width and height of the area that differs from the background. The limits start
    // out reversed, so the first covered pixel sets all four, and both ends are included, hence
    // the + 1.
    auto box = [](const Picture& pic) {
        int x0 = pic.width, x1 = -1, y0 = pic.height, y1 = -1;
        for (int y = 0; y < pic.height; ++y) {
            for (int x = 0; x < pic.width; ++x) {
                if (pic.at(x, y) == kBackground) continue;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
        return std::make_pair(x1 - x0 + 1, y1 - y0 + 1);
    };
    // Seen from the side (yaw 90) with y up the post lies flat; with z up it stands.
    const auto [flat_w, flat_h] = box(Draw(s, model, {"--yaw", "90"}, "y.png"));
    const auto [up_w, up_h] = box(Draw(s, model, {"--yaw", "90", "--up", "z"}, "z.png"));
    // Asks only which way the post points, not how large it is drawn: the long side must be more
    // than three times the short one.
    EXPECT_GT(flat_w, 3 * flat_h);
    EXPECT_GT(up_h, 3 * up_w);
}

// ---------------------------------------------------------------- sequences

// A triangle that slides to the right from frame to frame, in two animations of 3 and 2.
fs::path SlidingTriangle(const Scratch& s) {
    md2::File f;
    f.st = {{0, 0}, {255, 0}, {0, 255}};
    f.triangles = {md2::Triangle{{0, 1, 2}, {0, 1, 2}}};
    // The digits number the frames, and the name before them tells the animations apart: walk with
    // three frames, jump with two.
    const char* names[] = {"walk01", "walk02", "walk03", "jump01", "jump02"};
    for (int k = 0; k < 5; ++k) {
        md2::Frame frame;
        frame.name = names[k];
        // The positions must fit a byte: the last frame starts at 120 and its right corner lies at
        // 180.
        const auto x = static_cast<std::uint8_t>(30 * k);
        frame.vertices = {{x, 0, 0}, {static_cast<std::uint8_t>(x + 60), 0, 0}, {x, 0, 60}};
        f.frames.push_back(frame);
    }
    WriteFile(s / "slide.md2", md2::write(f));
    return s / "slide.md2";
}

// The leftmost column the model covers.
int LeftEdge(const Picture& pic) {
    // Goes column by column so that the first hit is the leftmost. A blank picture gives -1.
    for (int x = 0; x < pic.width; ++x) {
        for (int y = 0; y < pic.height; ++y) {
            if (!(pic.at(x, y) == kBackground)) return x;
        }
    }
    return -1;
}

TEST(VexoSequences, FramesAreNumberedFramedAlikeAndTheSameOnAnyNumberOfThreads) {
    Scratch s;
    const fs::path model = SlidingTriangle(s);
    // Both runs write the same file names, so each needs a folder of its own for the comparison.
    fs::create_directories(s / "one");
    fs::create_directories(s / "many");
    const std::vector<std::string> common{"render", model.string(), "--size", "100x60", "--yaw", "0", "--pitch", "0",
                                          "--frames", "0-4"};
    // The two runs differ in nothing but the output folder and the number of threads.
    auto run = [&](const fs::path& out, const char* jobs) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"-o", out.string(), "--jobs", jobs});
        return RunVexo(args, s.dir());
    };
    const Outcome one = run(s / "one" / "slide.png", "1");
    ASSERT_EQ(one.exit_code, 0) << one.err;
    EXPECT_THAT(one.out, HasSubstr("wrote 5 pictures " + (s / "one" / "slide-0000.png").string() + " to " +
                                   (s / "one" / "slide-0004.png").string() + " (100x60) on 1 thread"));
    EXPECT_THAT(one.err, Not(HasSubstr("\r"))) << "no progress bar when standard error is no terminal";
    const Outcome many = run(s / "many" / "slide.png", "4");
    ASSERT_EQ(many.exit_code, 0) << many.err;
    // Also the result of LeftEdge for a blank picture, so an empty first frame fails the
    // comparison below.
    int previous = -1;
    for (int k = 0; k < 5; ++k) {
        const std::string name = "slide-000" + std::to_string(k) + ".png";
        // Compares the files byte for byte, so neither the drawing nor the PNG encoding may depend
        // on the number of threads.
        EXPECT_EQ(Slurp(s / "one" / name), Slurp(s / "many" / name)) << name;
        // One camera for all: the triangle moves across the picture instead of being re-centred.
        const int left = LeftEdge(ReadPng(s / "one" / name));
        EXPECT_GT(left, previous) << name;
        previous = left;
    }
}

TEST(VexoSequences, AnAnimationByNameAndATurntable) {
    Scratch s;
    const fs::path model = SlidingTriangle(s);
    const Outcome jump = RunVexo({"render", model.string(), "-o", (s / "j.png").string(), "--size", "40x30",
                                  "--animation", "JUMP"},
                                 s.dir());
    // The frames are called jump01 and jump02, so the name given in capitals has to match
    // regardless of case. Two frames mean the files 0000 and 0001 and no third.
    ASSERT_EQ(jump.exit_code, 0) << jump.err;
    EXPECT_TRUE(fs::exists(s / "j-0001.png"));
    EXPECT_FALSE(fs::exists(s / "j-0002.png"));
    // The jump's first frame is frame 3 of the file.
    const Outcome third = RunVexo({"render", model.string(), "-o", (s / "f.png").string(), "--size", "40x30",
                                   "--frames", "0-3"},
                                  s.dir());
    ASSERT_EQ(third.exit_code, 0) << third.err;
    // Both files show the same pose. They differ because the camera takes in frames 0 to 3 in one
    // run and only the two jump frames in the other.
    EXPECT_NE(Slurp(s / "f-0003.png"), Slurp(s / "j-0000.png")) << "framed on the animation's own frames";

    const Outcome turn = RunVexo({"render", model.string(), "-o", (s / "t.png").string(), "--size", "40x30",
                                  "--turntable", "4"},
                                 s.dir());
    ASSERT_EQ(turn.exit_code, 0) << turn.err;
    EXPECT_THAT(turn.out, HasSubstr("wrote 4 pictures"));
    // Four pictures are numbered 0000 to 0003, and the view has to turn between the first two.
    EXPECT_NE(Slurp(s / "t-0000.png"), Slurp(s / "t-0001.png"));
    EXPECT_FALSE(fs::exists(s / "t-0004.png"));
}

TEST(VexoSequences, ShowAProgressBarOnATerminal) {
    if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "needs script (bsdutils) for a terminal";
    Scratch s;
    const fs::path model = SlidingTriangle(s);
    // script gives the command a terminal for its standard streams.
    const std::string command = "/usr/bin/script -qec \"'" + (BinDir() / "vexo").string() + "' render '" +
                                model.string() + "' -o '" + (s / "p.png").string() +
                                "' --size 20x20 --frames 0-4 --jobs 2\" /dev/null";
    // The -e option makes script return the command's own exit status, which pclose passes on
    // below. Through the terminal the progress bar and the normal output arrive in this one pipe.
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string seen;
    char chunk[256];
    // Reads to the end before closing, since a command still writing into a full pipe would not
    // finish.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) seen.append(chunk, n);
    EXPECT_EQ(::pclose(pipe), 0) << seen;
    // The carriage return redraws the bar on the same line. At 5 of 5 all 40 places are filled.
    EXPECT_THAT(seen, HasSubstr("\r[" + std::string(40, '#') + "] 5/5"));
    EXPECT_THAT(seen, HasSubstr("wrote 5 pictures"));
}

struct SequenceError {
    const char* name;
    std::vector<std::string> options;
    // Only a part of the error text, looked for anywhere in standard error.
    const char* message;
};

class SequenceErrors : public ::testing::TestWithParam<SequenceError> {};

// Each case adds options to a valid render command, so the refusal must come from those options
// alone.
TEST_P(SequenceErrors, AreRefusedBeforeAnythingIsWritten) {
    Scratch s;
    const fs::path model = SlidingTriangle(s);
    std::vector<std::string> args{"render", model.string(), "-o", (s / "x.png").string()};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const Outcome o = RunVexo(args, s.dir());
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_THAT(o.err, HasSubstr(GetParam().message));
    // Looks for the first picture a sequence would write, to show that the options are checked
    // before the drawing starts.
    EXPECT_FALSE(fs::exists(s / "x-0000.png"));
}

// The frame range 2-5 misses by one, as the last of five frames is number 4. The other refused
// combinations ask for two things that exclude each other.
INSTANTIATE_TEST_SUITE_P(
    Options, SequenceErrors,
    ::testing::Values(
        SequenceError{"UnknownAnimation", {"--animation", "fly"}, "no animation \"fly\" in the model (animations: walk, jump)"},
        SequenceError{"FramesBeyondTheModel", {"--frames", "2-5"}, "--frames 2-5: the model has 5 animation frames (0 to 4)"},
        SequenceError{"TwoSequences", {"--frames", "0-1", "--turntable", "3"}, "choose one"},
        SequenceError{"ToolsAndFrames", {"--frames", "0-1", "--tool", "EdgeSplitter"}, "--tool cannot be combined"},
        SequenceError{"OneFrameAndFrames", {"--frames", "0-1", "--frame", "1"}, "--frame picks one frame"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- pick

TEST(VexoPick, PrintsTheVisibleFaceAndItsNearestCorner) {
    Scratch s;
    bvn::File f;
    AddSquare(f, 0, 0, 0, 2, kBlue);    // faces 0, 1; points 0-3
    AddSquare(f, 0, 0, -0.5, 1, kRed);  // faces 2, 3 in front; points 4-7
    const fs::path model = WriteModel(s, "two.bvn", f);
    // Yaw and pitch of 0 show the squares face-on, so a place in the picture corresponds directly
    // to x and y in the model.
    auto pick = [&](const char* x, const char* y) {
        const Outcome o = RunVexo({"pick", model.string(), x, y, "--size", "100x100", "--yaw", "0", "--pitch", "0"},
                                  s.dir());
        EXPECT_EQ(o.exit_code, 0) << o.err;
        return o.out;
    };
    // Both squares are cut by a diagonal from the bottom left to the top right. Two rows below the
    // centre lies under that line, in the first triangle of the front square, while (8, 8) is
    // above it and outside the smaller square, in the back square's second triangle.
    EXPECT_THAT(pick("50", "52"), HasSubstr("face 2 (points 4 5 6)")) << "the front square hides the back one";
    // Near the top-left corner of the picture's model: the back square's corner 3 (-1, 1, 0).
    EXPECT_EQ(pick("8", "8"), "face 1 (points 0 2 3)\npoint 3 (-1 1 0)\n");
    // The corner of the picture lies outside both squares.
    EXPECT_EQ(pick("0", "0"), "background at 0 0\n");
}

}  // namespace
}  // namespace vexo::test::cli
