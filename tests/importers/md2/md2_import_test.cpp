// ImportMD2 through the reference host: messages, records, animation blocks, failures.
#include "import_checks.hpp"
#include "temp_file.hpp"
#include "vexo_test/harness.hpp"
#include "vexo_writers/md2_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace w = vexo::test::md2;
using vexo::test::TempFile;
using namespace vexo;
using namespace vexo::test;

namespace {

constexpr char kPlugin[] = "ImportMD2";

// HM_COMMAND with HC_IMPORTDONE is not among them, which is why the delivery test expects
// import_done to stay false.
const std::vector<Req> kAllRequests = {HM_SETFACES, HM_SETPOINTS, HM_SETANIMATIONS, HM_SETTEXTURENAMES,
                                       HM_SETTEXTUREFACES};

Box LoadErrorBox() { return Box{"Error loading *.mod file", std::string("Plugin"), MB_OK | MB_ICONERROR, true}; }

// The sum and the factor 8 are worked out in double and rounded to float once, because the tests
// compare the results exactly. A byte of 10 with scale 0.5 and translate 1 gives (5 + 1) * 8 = 48.
float Decoded(std::uint8_t b, float scale, float translate) {
    return static_cast<float>((static_cast<double>(b) * static_cast<double>(scale) + static_cast<double>(translate)) *
                              8.0);
}

// (x, z, -y) of a decoded file vertex: the host's axes.
std::array<float, 3> HostPosition(const w::Frame& f, std::size_t v) {
    const auto& p = f.vertices[v];
    // The sign of y flips after rounding, so a decoded 0 becomes -0.0f, and the bytewise
    // comparison of animation vertices tells that from 0.0f.
    return {Decoded(p.x, f.scale[0], f.translate[0]), Decoded(p.z, f.scale[2], f.translate[2]),
            -Decoded(p.y, f.scale[1], f.translate[1])};
}

std::vector<std::string> StandAndRun() {
    // Gives 46 names, stand01 to stand40 and run1 to run6, which must split into two animations
    // named without their digits. The two styles cover numbers with and without a leading zero.
    std::vector<std::string> names;
    for (int i = 1; i <= 40; ++i) names.push_back((i < 10 ? "stand0" : "stand") + std::to_string(i));
    for (int i = 1; i <= 6; ++i) names.push_back("run" + std::to_string(i));
    return names;
}

}  // namespace

TEST(ImportMD2, EntryPointTexts) {
    Session s(kPlugin);
    ASSERT_TRUE(s.loaded());
    EXPECT_EQ(s.plugin().GetType(), 1);
    EXPECT_EQ(std::string(s.plugin().GetInfo(0)), ToCp1251("описание плагина"));
    EXPECT_STREQ(s.plugin().GetInfo(1), "this is some plug-in");
    EXPECT_STREQ(s.plugin().GetInfo(7), "this is some plug-in");
    EXPECT_STREQ(s.plugin().ReturnLabel(0), "Quake2 Model files (*.md2)|*.md2|");
    EXPECT_STREQ(s.plugin().ReturnLabel(1), "Quake2 Model files (*.md2)|*.md2|");
}

TEST(ImportMD2, DeliversFacesPointsAnimationsTextureNameAndTextureFaces) {
    w::File f = w::quad(StandAndRun());
    // Four different pairs, so a corner that is given the wrong entry shows up in the comparison.
    f.st = {{0, 0}, {255, 7}, {128, 255}, {3, 200}};
    TempFile file("quad.md2", w::write(f));
    Session s(kPlugin);
    ASSERT_TRUE(s.loaded());
    const RunResult run = s.Run(file.path());
    EXPECT_EQ(run.result, 1);
    ExpectRequests(run, kAllRequests);
    ExpectBoxes(run, {}, s.host().window());
    EXPECT_FALSE(run.import_done);

    Tables expected;
    TextureNameRecord name{};
    std::strcpy(name.name, "texture");
    expected.texture_names = {name};
    for (std::size_t i = 0; i < f.triangles.size(); ++i) {
        const auto& t = f.triangles[i];
        // Reversed corners: c, b, a; skin 256 x 256 keeps the coordinates.
        expected.faces.push_back({{t.vertex[2], t.vertex[1], t.vertex[0]}, 0x3085, 0xC8C8C8});
        TextureFaceRecord tex{};
        tex.face = static_cast<std::int32_t>(i);
        for (int k = 0; k < 3; ++k) {
            // Corner k of the record takes corner 2 - k of the file, the same reversal as for the
            // vertices. Without it the first and last corners would swap their texture
            // coordinates.
            const auto& st = f.st[static_cast<std::size_t>(t.st[static_cast<std::size_t>(2 - k)])];
            tex.uv[k][0] = st[0];
            tex.uv[k][1] = st[1];
        }
        expected.texture_faces.push_back(tex);
    }
    for (std::size_t v = 0; v < 4; ++v) {
        const auto p = HostPosition(f.frames[0], v);
        expected.points.push_back({p[0], p[1], p[2], 0, 0, 0});
    }
    ExpectTablesEqual(s.model(), expected);

    const auto& anims = s.model().animations.records();
    ASSERT_EQ(anims.size(), 2u);
    // The last field is where an animation's frames begin in the file: 40 stand frames come before
    // run, so frame 2 of run is file frame 42.
    const struct {
        const char* name;
        std::uint16_t frames;
        std::size_t first;
    } want[] = {{"stand", 40, 0}, {"run", 6, 40}};
    for (std::size_t a = 0; a < 2; ++a) {
        const AnimationRecord& r = anims[a];
        // The array is zero beyond the name, so comparing all 36 bytes also checks the padding.
        char expected_name[36] = {};
        std::strcpy(expected_name, want[a].name);
        EXPECT_EQ(std::memcmp(r.name, expected_name, sizeof expected_name), 0) << a;
        EXPECT_EQ(r.frame_count, want[a].frames);
        EXPECT_EQ(r.fixed, 100);
        EXPECT_EQ(r.vertex_count, 4);
        EXPECT_EQ(r.reserved, 0);
        // A null block must end the test here, because the loops below compare vertices from it.
        ASSERT_NE(r.vertices, nullptr);
        EXPECT_NE(r.extra, nullptr);
        for (int fr = 0; fr < r.frame_count; ++fr) {
            for (int v = 0; v < 4; ++v) {
                const auto p = HostPosition(f.frames[want[a].first + static_cast<std::size_t>(fr)],
                                            static_cast<std::size_t>(v));
                const float* got = s.model().animations.Vertex(a, fr, v);
                EXPECT_EQ(std::memcmp(got, p.data(), sizeof p), 0) << a << " frame " << fr << " vertex " << v;
            }
        }
        // The one position of room behind the last frame is handed over zeroed.
        const float* spare = s.model().animations.Vertex(a, r.frame_count, 0);
        EXPECT_EQ(spare[0], 0.0f);
        EXPECT_EQ(spare[1], 0.0f);
        EXPECT_EQ(spare[2], 0.0f);
    }
}

TEST(ImportMD2, PointsHoldTheFirstFrameOnly) {
    w::File f = w::quad({"a1", "a2", "a3"});
    // Only frame 0 gets this offset, so points taken from a later frame would not match.
    f.frames[0].translate = {100, 200, 300};
    TempFile file("frames.md2", w::write(f));
    Session s(kPlugin);
    ASSERT_TRUE(s.loaded());
    ASSERT_EQ(s.Run(file.path()).result, 1);
    ASSERT_EQ(s.model().points.size(), 4u);
    const auto p = HostPosition(f.frames[0], 2);
    EXPECT_EQ(s.model().points[2].x, p[0]);
    EXPECT_EQ(s.model().points[2].y, p[1]);
    EXPECT_EQ(s.model().points[2].z, p[2]);
    ASSERT_EQ(s.model().animations.size(), 1u);
    EXPECT_EQ(s.model().animations.records()[0].frame_count, 3);
}

TEST(ImportMD2, TextureCoordinatesScaleTo256) {
    struct Case {
        std::int32_t width, height;
        std::int16_t s, t;
        std::int32_t u, v;
    };
    // A coordinate is multiplied by 256 over the skin size and its fraction dropped: 299 in a
    // width of 300 gives 255.15, so 255. A size of zero or less gives 0. Results are neither
    // clamped nor wrapped: 3 in a width of 1 gives 768.
    const Case cases[] = {
        {256, 256, 17, 250, 17, 250},
        {128, 256, 17, 3, 34, 3},
        {256, 64, 100, 10, 100, 40},
        // 256/220 as a float is 1.16363633..., 219 x that = 254.83...
        {220, 193, 219, 192, 254, 254},
        {300, 300, 299, 1, 255, 0},
        {0, -5, 100, 100, 0, 0},
        {256, 256, -5, -32768, -5, -32768},
        {1, 1, 3, -2, 768, -512},
    };
    for (const auto& c : cases) {
        w::File f = w::quad({"a"});
        f.skin_width = c.width;
        f.skin_height = c.height;
        // The table is cut to one entry and all three corners below use index 0, so each pair of
        // the face must show the same result.
        f.st = {{c.s, c.t}};
        f.triangles = {{{0, 1, 2}, {0, 0, 0}}};
        TempFile file("uv.md2", w::write(f));
        Session s(kPlugin);
        ASSERT_TRUE(s.loaded());
        ASSERT_EQ(s.Run(file.path()).result, 1);
        ASSERT_EQ(s.model().texture_faces.size(), 1u);
        for (const auto& uv : s.model().texture_faces[0].uv) {
            EXPECT_EQ(uv[0], c.u) << c.width << " s " << c.s;
            EXPECT_EQ(uv[1], c.v) << c.height << " t " << c.t;
        }
    }
}

TEST(ImportMD2, AnimationNamesKeepFifteenCharacters) {
    // The first two names have 16 letters, one more than is kept. The third frame has a different
    // name without a digit, yet joins the running animation, so all three frames form one.
    TempFile file("long.md2", w::write(w::quad({"abcdefghijklmnop", "abcdefghijklmnop", "x"})));
    Session s(kPlugin);
    ASSERT_TRUE(s.loaded());
    ASSERT_EQ(s.Run(file.path()).result, 1);
    ASSERT_EQ(s.model().animations.size(), 1u);
    const auto& r = s.model().animations.records()[0];
    char name[36] = "abcdefghijklmno";
    EXPECT_EQ(std::memcmp(r.name, name, sizeof name), 0);
    EXPECT_EQ(r.frame_count, 3);
}

TEST(ImportMD2, ModelWithoutTrianglesOrFramesSendsEmptyTables) {
    TempFile file("empty.md2", w::write(w::File{}));
    Session s(kPlugin);
    ASSERT_TRUE(s.loaded());
    const RunResult run = ExpectImportOver(s, file.path(), ExistingTables(), kAllRequests);
    // In the order of kAllRequests: the texture name is sent even for an empty model, and the four
    // other requests go out with a count of 0.
    ExpectRequestCounts(run, {0, 0, 0, 1, 0});
    EXPECT_TRUE(s.model().points.empty());
    EXPECT_EQ(s.model().texture_names.size(), 1u);
}

TEST(ImportMD2, FileThatCannotBeReadIsALoadErrorWithNothingSent) {
    w::File bad_index = w::quad({"a1", "a2"});
    // The quad's four vertices have the indices 0 to 3, so 4 is the first one outside.
    bad_index.triangles[0].vertex[1] = 4;
    w::File bad_st = w::quad({"a1"});
    bad_st.triangles[1].st[0] = 9;
    w::File no_frames = w::quad({});
    // With the count set to 4 the triangles' indices stay below it, so the missing frames are what
    // makes this file fail.
    no_frames.vertex_count = 4;
    w::File negative = w::quad({"a1"});
    negative.frame_count = -1;
    auto truncated = w::write(w::quad({"a1", "a2"}));
    truncated.resize(truncated.size() - 1);

    ExpectLoadErrors(kPlugin, ".md2", LoadErrorBox(), ExistingTables(), {
        {"vertex index outside the frames", w::write(bad_index)},
        {"texture coordinate index outside the table", w::write(bad_st)},
        {"triangles without frames", w::write(no_frames)},
        {"negative frame count", w::write(negative)},
        {"truncated frames", truncated},
        {"empty file", {}},
    });
}

TEST(ImportMD2, RefusalOfEachRequestEndsTheRun) {
    TempFile file("quad.md2", w::write(w::quad(StandAndRun())));
    // The number n is the place of the refused request, counted from 1. Refusing 1 to 3 leaves the
    // host without animations; a refusal of 4 or 5 comes after the stand and run blocks were
    // accepted.
    ExpectEachRefusalEndsTheRun(kPlugin, file.path(), kAllRequests, [](std::size_t n, const Model& m) {
        // The animations reach the host only when 1248 is accepted (blocks are freed otherwise).
        EXPECT_EQ(m.animations.size(), n > 3 ? 2u : 0u);
    });
}

TEST(ImportMD2, SecondImportReplacesTheFirst) {
    TempFile first("a.md2", w::write(w::quad(StandAndRun())));
    TempFile second("b.md2", w::write(w::quad({"walk1", "walk2"})));
    Session s(kPlugin);
    ASSERT_TRUE(s.loaded());
    ASSERT_EQ(s.Run(first.path()).result, 1);
    ASSERT_EQ(s.Run(second.path()).result, 1);
    // The first import left two animations in the same session, so a count of 1 shows that they
    // were replaced and not added to.
    ASSERT_EQ(s.model().animations.size(), 1u);
    EXPECT_STREQ(s.model().animations.records()[0].name, "walk");
    EXPECT_EQ(s.model().animations.records()[0].frame_count, 2);
}
