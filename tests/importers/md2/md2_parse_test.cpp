/*
 * Builds MD2 files in memory, parses them and compares the resulting model with values worked out
 * by hand. A test usually edits a w::File, turns it into bytes with w::write and passes them to
 * parse_ok, which keeps the bytes beside the model that views them. Tests of unusable input call
 * md2::parse themselves, since parse_ok expects LoadError::none. The naming and grouping rules are
 * tested on plain strings, without a file. Decoded coordinates are compared exactly, with no
 * tolerance.
 */
#include "md2_model.hpp"
#include "vexo_writers/md2_writer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <functional>
#include <string>
#include <vector>

namespace md2 = vexo::md2;
namespace w = vexo::test::md2;

namespace {

// The model views the bytes it was parsed from, so both are kept together.
struct Parsed {
    // Declared before the model, so the bytes are destroyed after the views into them.
    std::vector<std::uint8_t> bytes;
    md2::Model model;
};

// Parses from p.bytes, not from the parameter, so the views point into the buffer that is
// returned; moving a vector keeps its heap buffer, so they survive the return. ASSERT_EQ cannot be
// used in a function that returns a value, so after a failed parse the calling test still runs on.
Parsed parse_ok(std::vector<std::uint8_t> bytes) {
    Parsed p{std::move(bytes), {}};
    EXPECT_EQ(md2::parse(p.bytes, p.model), md2::LoadError::none);
    return p;
}

// Decoding into turned axes (x, z, -y) gives the file-axes values moved and negated.
void ExpectTurnedAxes(const md2::Model& m, std::size_t f) {
    // The first list names the source axis of each output, the second whether it is negated: (40,
    // 8, 16) becomes (40, 16, -8).
    const md2::AxisOrder turned{{0, 2, 1}, {false, false, true}};
    const auto plain = m.decode_frame(f);
    std::vector<float> t(plain.size());
    m.decode_frame(f, t.data(), turned);
    for (std::size_t i = 0; i < plain.size(); i += 3) {
        EXPECT_EQ(t[i], plain[i]) << i;
        EXPECT_EQ(t[i + 1], plain[i + 2]) << i;
        // Float equality never holds for a NaN, so this helper suits only frames that decode to
        // numbers.
        EXPECT_EQ(t[i + 2], -plain[i + 1]) << i;
    }
}

// Both ends are included, and width is a minimum: ("stand", 1, 40, 2) gives stand01 to stand40,
// while a width of 1 pads nothing.
std::vector<std::string> numbered(const std::string& stem, int first, int last, int width) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) {
        std::string n = std::to_string(i);
        while (static_cast<int>(n.size()) < width) n.insert(n.begin(), '0');
        out.push_back(stem + n);
    }
    return out;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(Md2Parse, TrianglesAreReversedWithTheirCornersTexCoords) {
    w::File f = w::quad({"stand01"});
    f.st = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    // The file pairs vertices 0, 1, 2 with texture coordinates 3, 2, 1. Reversed together they are
    // vertices 2, 1, 0 with coordinates 1, 2, 3, which are (3, 4), (5, 6) and (7, 8). Reversing
    // the vertices alone would leave 7 in t.st[0].s.
    f.triangles = {{{0, 1, 2}, {3, 2, 1}}};
    const auto parsed = parse_ok(w::write(f));
    const md2::Model& m = parsed.model;
    ASSERT_EQ(m.triangles.size(), 1u);
    const auto& t = m.triangles[0];
    EXPECT_EQ(t.vertex[0], 2);
    EXPECT_EQ(t.vertex[1], 1);
    EXPECT_EQ(t.vertex[2], 0);
    // Corner 0 is c, whose texture coordinate index is tc = 1.
    EXPECT_EQ(t.st[0].s, 3);
    EXPECT_EQ(t.st[0].t, 4);
    EXPECT_EQ(t.st[1].s, 5);
    EXPECT_EQ(t.st[2].s, 7);
    EXPECT_EQ(t.st[2].t, 8);
    ASSERT_EQ(m.skins.size(), 1u);
    EXPECT_EQ(m.skins[0], "quad.pcx");
}

TEST(Md2Parse, VerticesDecodeAsScaleTranslateTimesEight) {
    w::File f = w::quad({"a1", "a2"});
    f.frames[1].scale = {0.1f, 3.0f, -0.7f};
    f.frames[1].translate = {-12.3f, 0.01f, 1e6f};
    // The fourth byte, 99, plays no part in the three expected coordinates.
    f.frames[1].vertices[2] = {255, 7, 128, 99};
    const auto parsed = parse_ok(w::write(f));
    const md2::Model& m = parsed.model;
    ASSERT_EQ(m.frame_count(), 2u);
    ASSERT_EQ(m.vertex_count, 4u);
    const auto fr = m.decode_frame(1);
    const auto expect = [](std::uint8_t b, float s, float t) {
        // The arithmetic stays in double and rounds to float once, at the end; rounding in between
        // could change the last bits. For y this is (7 x 3 + 0.01) x 8, about 168.08.
        return static_cast<float>((static_cast<double>(b) * static_cast<double>(s) + static_cast<double>(t)) * 8.0);
    };
    EXPECT_EQ(fr[6], expect(255, 0.1f, -12.3f));
    EXPECT_EQ(fr[7], expect(7, 3.0f, 0.01f));
    EXPECT_EQ(fr[8], expect(128, -0.7f, 1e6f));
    // Frame 0 stays apart from frame 1: x of vertex 1 = (10 x 0.5 + 0) x 8.
    EXPECT_EQ(m.decode_frame(0)[3], 40.0f);
    EXPECT_EQ(m.frame_names[1], "a2");
    ExpectTurnedAxes(m, 1);
}

// Every decoding path (per vertex, per-axis tables above 64 vertices, four vertices at a
// time with AVX2, eight with AVX-512, and their leftover vertices) gives the bits of the plain formula, in file
// axes and in the host's, with infinities and NaNs among the scales and translations.
TEST(Md2Parse, EveryDecodingPathGivesTheFormulasBits) {
    const float inf = std::numeric_limits<float>::infinity();
    // Two quiet NaNs with different payloads, so the bits of a result show which operand it came
    // from.
    const float nan = std::bit_cast<float>(0x7FC01234u);
    const float other_nan = std::bit_cast<float>(0x7FFF0000u);
    const struct {
        std::array<float, 3> scale, translate;
    } decodings[] = {
        {{0.37f, -1.5e-3f, 7.25f}, {3.3f, -0.1f, -1e7f}},
        {{inf, 1.0f, -inf}, {nan, -inf, 2.5f}},  // 0 x inf gives the default NaN
        {{3.4e38f, 1e-45f, -2.0f}, {3.4e38f, -0.0f, nan}},
        // Two NaNs meet in the sum: the product's is kept, on every path and compiler.
        {{other_nan, inf, 1.0f}, {nan, nan, other_nan}},
    };
    // Comparing bits lets equal NaNs match and tells -0.0 from 0.0; comparing floats does neither.
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const auto limit : {md2::DecodeLimit::any, md2::DecodeLimit::avx2, md2::DecodeLimit::portable}) {
        const int path = static_cast<int>(limit);
        for (const auto& d : decodings) {
            // The counts sit around the group sizes and the table threshold: 7, 8, 9 around a
            // group of eight, 64 and 65 around the tables, and 303 = 37 x 8 + 7 leaves seven
            // vertices over.
            for (int n : {1, 5, 7, 8, 9, 12, 64, 65, 256, 300, 303}) {
                w::File f;
                w::Frame fr;
                fr.name = "frame" + std::to_string(n);
                fr.scale = d.scale;
                fr.translate = d.translate;
                // x counts up, y counts down and z steps by 7, all modulo 256. As 7 is odd, z also
                // takes all 256 values, so from 256 vertices on each axis meets every byte,
                // including the 0 that turns an infinite scale into a NaN.
                for (int i = 0; i < n; ++i)
                    fr.vertices.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i % 256),
                                           static_cast<std::uint8_t>(i * 7), 0});
                f.frames = {fr};
                const auto parsed = parse_ok(w::write(f));
                const md2::Model& m = parsed.model;
                const auto got = m.decode_frame(0, limit);
                std::vector<float> turned(got.size());
                m.decode_frame(0, turned.data(), {{0, 2, 1}, {false, false, true}}, limit);
                ASSERT_EQ(got.size(), 3u * static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) {
                    const auto& v = fr.vertices[static_cast<std::size_t>(i)];
                    const std::uint8_t b[3] = {v.x, v.y, v.z};
                    float want[3];
                    for (std::size_t k = 0; k < 3; ++k) {
                        const double product = static_cast<double>(b[k]) * static_cast<double>(fr.scale[k]);
                        // Which NaN a sum of two keeps can depend on the operand order the
                        // compiler picks, so the product's NaN is chosen explicitly instead of
                        // being left to the addition.
                        const double sum = std::isnan(product) ? product : product + static_cast<double>(fr.translate[k]);
                        want[k] = static_cast<float>(sum * 8.0);
                    }
                    const auto at = 3 * static_cast<std::size_t>(i);
                    for (std::size_t k = 0; k < 3; ++k)
                        EXPECT_EQ(bits(got[at + k]), bits(want[k])) << path << " " << n << " vertex " << i << " axis " << k;
                    EXPECT_EQ(bits(turned[at]), bits(want[0])) << path << " " << n << " vertex " << i;
                    EXPECT_EQ(bits(turned[at + 1]), bits(want[2])) << path << " " << n << " vertex " << i;
                    // A zero must change sign too: at vertex 255 of the third decoding, 0 x 1e-45
                    // + -0.0 is +0.0, so -0.0 is wanted here, which subtracting from zero would
                    // not give.
                    EXPECT_EQ(bits(turned[at + 2]), bits(-want[1])) << path << " " << n << " vertex " << i;
                }
            }
        }
    }
}

TEST(Md2Parse, SectionsAreReadInOrderWhateverTheOffsetsSay) {
    w::File f = w::quad({"x1"});
    f.gl_commands = {1, 2, 3};
    auto bytes = w::write(f);
    // The identifier, version, stored frame size, GL command count and the offsets.
    for (std::size_t off : {0, 4, 16, 36, 44, 48, 52, 56, 60, 64}) {
        // 0xEEEEEEEE is negative as a signed number and far beyond the file as an unsigned one, so
        // a parser relying on one of these offsets would go astray. The counts of skins, vertices,
        // texture coordinates, triangles and frames stay intact, because the sections are sized by
        // them.
        for (std::size_t i = 0; i < 4; ++i) bytes[off + i] = 0xEE;
    }
    // Bytes after the last section must not make the parse fail.
    bytes.insert(bytes.end(), {9, 9, 9});
    const auto parsed = parse_ok(bytes);
    const md2::Model& m = parsed.model;
    EXPECT_EQ(m.triangles.size(), 2u);
    EXPECT_EQ(m.decode_frame(0)[3], 40.0f);
}

// A name this long leaves no room for a terminating zero, so reading has to stop at the field's
// end.
TEST(Md2Parse, FrameNameFillingAllSixteenBytesIsSixteenCharacters) {
    const auto parsed = parse_ok(w::write(w::quad({"abcdefghijklmnop"})));
    const md2::Model& m = parsed.model;
    EXPECT_EQ(m.frame_names[0], "abcdefghijklmnop");
    ASSERT_EQ(m.animations.size(), 1u);
    EXPECT_EQ(m.animations[0].name, "abcdefghijklmnop");
}

// Having no frames is an error only when there are triangles, as the no_frames case below shows.
TEST(Md2Parse, EmptyModelWithoutTrianglesOrFramesIsValid) {
    w::File f;
    const auto parsed = parse_ok(w::write(f));
    const md2::Model& m = parsed.model;
    EXPECT_TRUE(m.triangles.empty());
    EXPECT_EQ(m.frame_count(), 0u);
    EXPECT_TRUE(m.animations.empty());
}

// The cases agree with this rule: cut at the first 0 that is not the last character, or else at
// the first digit from 1 to 9, or else keep the name. So pain101 is cut at its 0 and gives pain1,
// run10 ends in its 0 and is cut at the 1, and frame0 has nothing to cut.
TEST(Md2CleanName, CutsTheFrameNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"stand01", "stand"}, {"run10", "run"},   {"pain101", "pain1"}, {"death201", "death2"},
        {"frame0", "frame0"}, {"run1", "run"},    {"run", "run"},       {"", ""},
        {"0", "0"},           {"10", ""},         {"007", ""},          {"a0b", "a"},
        {"crattak9", "crattak"}, {"x9y0", "x"},  {"y0z", "y"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(md2::clean_frame_name(in), out) << in;
}

// An animation takes the cleaned name of its first frame and runs until a frame does not match it.
// With a1, b1, a2, b2, b1 ends "a" and a2 ends "b"; b2 is last, so it joins the second "a"
// unexamined. A name can therefore occur twice, and frames are not gathered from across the list.
TEST(Md2Grouping, FramesGroupIntoNamedAnimations) {
    struct Expected {
        std::string name;
        std::size_t first, count;
    };
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<Expected> animations;
    };
    const Case cases[] = {
        {"stand and run", concat(numbered("stand", 1, 40, 2), numbered("run", 1, 6, 1)),
         {{"stand", 0, 40}, {"run", 40, 6}}},
        {"one frame", {"jump07"}, {{"jump", 0, 1}}},
        {"two frames whatever their names", {"walk1", "zzz"}, {{"walk", 0, 2}}},
        {"last frame never examined", {"run1", "run2", "other"}, {{"run", 0, 3}}},
        {"name equal to the animation continues", {"walk1", "walk", "jump1", "jump2"},
         {{"walk", 0, 2}, {"jump", 2, 2}}},
        {"pain101 gives pain1", concat(numbered("pain10", 1, 4, 1), numbered("pain20", 1, 4, 1)),
         {{"pain1", 0, 4}, {"pain2", 4, 4}}},
        {"a longer word is a new animation", {"run1", "runner1", "runner2"}, {{"run", 0, 1}, {"runner", 1, 2}}},
        // The digit is looked for at the animation name's length, wherever the name occurs.
        {"name found later with a digit at its length", {"ab1", "cd3ab", "z"}, {{"ab", 0, 3}}},
        {"frame0 stays frame0", {"frame0", "frame0", "x"}, {{"frame0", 0, 3}}},
        {"frames alternate", {"a1", "b1", "a2", "b2"}, {{"a", 0, 1}, {"b", 1, 1}, {"a", 2, 2}}},
        {"no frames", {}, {}},
    };
    for (const auto& c : cases) {
        const auto got = md2::group_frames(c.names);
        // Must stop on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.animations.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.animations[i].name) << c.what;
            EXPECT_EQ(got[i].first_frame, c.animations[i].first) << c.what;
            EXPECT_EQ(got[i].frame_count, c.animations[i].count) << c.what;
        }
    }
}

TEST(Md2Parse, ImpossibleFilesAreLoadErrors) {
    struct Case {
        const char* what;
        // Setting a count here changes what the header claims without adding or removing records,
        // as with three frames claimed where two are written.
        std::function<void(w::File&)> mutate;
        md2::LoadError expected;
    };
    const Case cases[] = {
        {"negative skin count", [](w::File& f) { f.skin_count = -1; }, md2::LoadError::negative_count},
        {"negative vertex count", [](w::File& f) { f.vertex_count = -4; }, md2::LoadError::negative_count},
        {"negative texcoord count", [](w::File& f) { f.st_count = -1; }, md2::LoadError::negative_count},
        {"negative triangle count", [](w::File& f) { f.triangle_count = INT32_MIN; }, md2::LoadError::negative_count},
        {"negative frame count", [](w::File& f) { f.frame_count = -2; }, md2::LoadError::negative_count},
        {"skins beyond the file", [](w::File& f) { f.skin_count = 0x7FFFFFFF; }, md2::LoadError::truncated},
        {"texcoords beyond the file", [](w::File& f) { f.st_count = 1 << 30; }, md2::LoadError::truncated},
        {"triangles beyond the file", [](w::File& f) { f.triangle_count = 100000; }, md2::LoadError::truncated},
        {"frames beyond the file", [](w::File& f) { f.frame_count = 3; }, md2::LoadError::truncated},
        {"huge vertex count", [](w::File& f) { f.vertex_count = 0x7FFFFFFF; }, md2::LoadError::truncated},
        {"huge frame and vertex counts", [](w::File& f) {
             // With 40 bytes before the vertices of a frame and 4 per vertex, the frames would
             // take 0x7FFFFFFF x (40 + 4 x 0x7FFFFFFF) bytes, just over 2^64, so a plain 64-bit
             // product would wrap.
             f.vertex_count = 0x7FFFFFFF;
             f.frame_count = 0x7FFFFFFF;
         }, md2::LoadError::truncated},
        {"vertex index equal to the count", [](w::File& f) { f.triangles[1].vertex[2] = 4; },
         md2::LoadError::vertex_index},
        {"negative vertex index", [](w::File& f) { f.triangles[0].vertex[0] = -1; }, md2::LoadError::vertex_index},
        {"texcoord index equal to the count", [](w::File& f) { f.triangles[1].st[1] = 4; },
         md2::LoadError::texcoord_index},
        {"negative texcoord index", [](w::File& f) { f.triangles[0].st[2] = -32768; },
         md2::LoadError::texcoord_index},
        {"triangles but no texcoords", [](w::File& f) { f.st.clear(); }, md2::LoadError::texcoord_index},
        {"triangles but no frames", [](w::File& f) {
             // With the frames gone, the count of 4 keeps the triangles' vertex indices in range,
             // leaving the lack of frames as the only error.
             f.frames.clear();
             f.vertex_count = 4;
         }, md2::LoadError::no_frames},
    };
    for (const auto& c : cases) {
        w::File f = w::quad({"a1", "a2"});
        c.mutate(f);
        md2::Model m;
        // A failed parse must also clear what the model held before the call.
        m.skins = {"left over"};
        // The written bytes live only until the end of this statement, so afterwards the model is
        // asked only whether it is empty.
        EXPECT_EQ(md2::parse(w::write(f), m), c.expected) << c.what;
        EXPECT_TRUE(m.skins.empty() && m.triangles.empty() && m.frames.empty()) << c.what;
    }
}

TEST(Md2Parse, AnimationLongerThanItsRecordFieldIsALoadError) {
    w::File f;
    // Every frame is named a1, so all of them fall into one animation, one frame over the limit.
    f.frames.resize(md2::kMaxAnimationFrames + 1, w::Frame{{1, 1, 1}, {0, 0, 0}, "a1", {}});
    md2::Model m;
    EXPECT_EQ(md2::parse(w::write(f), m), md2::LoadError::animation_too_long);
    f.frames.pop_back();
    EXPECT_EQ(md2::parse(w::write(f), m), md2::LoadError::none);
    ASSERT_EQ(m.animations.size(), 1u);
    EXPECT_EQ(m.animations[0].frame_count, md2::kMaxAnimationFrames);
}

TEST(Md2Parse, EveryPrefixShorterThanTheFramesIsTruncated) {
    w::File f = w::quad({"stand01", "stand02", "run1"});
    f.gl_commands = {5, 6};
    const auto bytes = w::write(f);
    // The two GL commands take 4 bytes each and come last, so the frames end 8 bytes before the
    // end of the file. Losing some or all of the commands does no harm.
    const std::size_t frames_end = bytes.size() - 8;
    const auto parsed = parse_ok(bytes);
    const md2::Model& whole = parsed.model;
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        // Declared before the model, as the decoding below still reads these bytes.
        std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        md2::Model m;
        const auto e = md2::parse(prefix, m);
        if (n < frames_end) {
            EXPECT_EQ(e, md2::LoadError::truncated) << n;
        } else {
            ASSERT_EQ(e, md2::LoadError::none) << n;
            EXPECT_EQ(m.frame_names, whole.frame_names);
            for (std::size_t k = 0; k < whole.frame_count(); ++k) EXPECT_EQ(m.decode_frame(k), whole.decode_frame(k));
        }
    }
}
