/*
 * Checks the .bvn reader directly on bytes in memory, with no plug-in or host involved. Most tests
 * take a fresh two_triangles(), change it, turn it into bytes with w::write and give those to
 * bvn::parse, which fills a Model and returns a LoadError. A failed parse must leave the model
 * empty, whatever it held before. The later steps, composing the face flags word and rounding a
 * coordinate to float, are tested on plain values without a file.
 */
#include "bvn_model.hpp"
#include "vexo_writers/bvn_writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace bvn = vexo::bvn;
namespace w = vexo::test::bvn;

namespace {

w::File two_triangles() {
    w::File f;
    f.faces = {{{0, 1, 2}, 0x00AABBCC, 0, 0x19, {1, 2, 3, 4, 5, 6}}, {{2, 3, 0}, 0x010203, 1, 0, {}}};
    f.points = {{0.1, 0.2, 0.3}, {1, 2, 3}, {-4.5, 1e10, 7}, {1.0 / 3, 2.0 / 3, -0.0}};
    f.texture = "skin.bmp";
    return f;
}

}  // namespace

TEST(BvnParse, FacesPointsAndTextureNameAsStored) {
    bvn::Model m;
    ASSERT_EQ(bvn::parse(w::write(two_triangles()), m), bvn::LoadError::none);
    ASSERT_EQ(m.faces.size(), 2u);
    const auto& f = m.faces[0];
    EXPECT_EQ(f.point[0], 0);
    EXPECT_EQ(f.point[2], 2);
    EXPECT_EQ(f.colour, 0x00AABBCC);
    EXPECT_TRUE(f.textured());
    EXPECT_FALSE(m.faces[1].textured());
    EXPECT_EQ(f.uv[0][0], 1);
    EXPECT_EQ(f.uv[0][1], 2);
    EXPECT_EQ(f.uv[2][1], 6);
    EXPECT_EQ(m.faces[1].point[1], 3);
    ASSERT_EQ(m.points.size(), 4u);
    EXPECT_EQ(m.points[2].y, 1e10);
    // One third has no exact float, so equality holds only while the model keeps the stored
    // double. Rounding is a separate step, nearest_float.
    EXPECT_EQ(m.points[3].x, 1.0 / 3);
    EXPECT_EQ(m.texture, "skin.bmp");
}

TEST(BvnParse, FlagsWordComposedFromModeAndFaceFlags) {
    struct Case {
        std::int32_t mode, flags, expected;
    };
    // The cases fit a sum of four choices: 0x4000 for mode 1 or else 0x2000, 0x0800 with bit 4 or
    // else 0x1000, 0x0004 with bit 3 or else 0x0040, 0x0002 with bit 0 or else 0x0001. Mode 1 with
    // flag 0x08 gives 0x4000 + 0x1000 + 0x0004 + 0x0001 = 0x5005.
    const Case cases[] = {
        {1, 0, 0x5041},
        {0, 0x19, 0x2806},
        {2, 0, 0x3041},
        {-1, 0x01, 0x3042},
        {1, 0x08, 0x5005},
        {1, 0x10, 0x4841},
        {1, ~0x19, 0x5041},  // only bits 0, 3 and 4 count
        {INT32_MIN, -1, 0x2806},
    };
    for (const auto& c : cases) {
        bvn::Face f{};
        f.texture_mode = c.mode;
        f.flags = c.flags;
        EXPECT_EQ(bvn::face_record_flags(f), c.expected) << c.mode << " " << c.flags;
    }
}

TEST(BvnParse, TextureNameField) {
    // Fifty letters fill the field with no terminator, and all must be read. The second name
    // states its length, 13, because a string built from the bare literal would end at the
    // embedded zero.
    const std::pair<std::string, std::string> cases[] = {
        {std::string(50, 'n'), std::string(50, 'n')},
        {std::string("a.bmp\0garbage", 13), "a.bmp"},
        {"", ""},
    };
    for (const auto& [stored, read] : cases) {
        w::File f = two_triangles();
        f.texture = stored;
        bvn::Model m;
        ASSERT_EQ(bvn::parse(w::write(f), m), bvn::LoadError::none);
        EXPECT_EQ(m.texture, read);
    }
}

TEST(BvnParse, NoFacesStillHasPointsAndName) {
    w::File f = two_triangles();
    f.faces.clear();
    bvn::Model m;
    ASSERT_EQ(bvn::parse(w::write(f), m), bvn::LoadError::none);
    EXPECT_TRUE(m.faces.empty());
    EXPECT_EQ(m.points.size(), 4u);
    EXPECT_EQ(m.texture, "skin.bmp");
}

TEST(BvnParse, ImpossibleFilesAreLoadErrors) {
    struct Case {
        const char* what;
        std::function<void(w::File&)> mutate;
        bvn::LoadError expected;
    };
    // One face or point too many must come out as truncated, not as a bad index. Clearing the
    // points leaves a complete file, but even index 0 is then outside the empty list.
    const Case cases[] = {
        {"negative face count", [](w::File& f) { f.face_count = -1; }, bvn::LoadError::negative_count},
        {"negative point count", [](w::File& f) { f.point_count = INT32_MIN; }, bvn::LoadError::negative_count},
        {"face count beyond the file", [](w::File& f) { f.face_count = 0x7FFFFFFF; }, bvn::LoadError::truncated},
        {"one face more than stored", [](w::File& f) { f.face_count = 3; }, bvn::LoadError::truncated},
        {"point count beyond the file", [](w::File& f) { f.point_count = 0x7FFFFFFF; }, bvn::LoadError::truncated},
        {"one point more than stored", [](w::File& f) { f.point_count = 5; }, bvn::LoadError::truncated},
        {"point index equal to the count", [](w::File& f) { f.faces[1].point[1] = 4; }, bvn::LoadError::point_index},
        {"negative point index", [](w::File& f) { f.faces[0].point[0] = -1; }, bvn::LoadError::point_index},
        {"faces but no points", [](w::File& f) { f.points.clear(); }, bvn::LoadError::point_index},
    };
    for (const auto& c : cases) {
        w::File f = two_triangles();
        c.mutate(f);
        bvn::Model m;
        // The old name shows that a failed parse clears what the model held before; the empty
        // faces and points show that nothing half read stays behind.
        m.texture = "left over";
        EXPECT_EQ(bvn::parse(w::write(f), m), c.expected) << c.what;
        EXPECT_TRUE(m.faces.empty() && m.points.empty() && m.texture.empty()) << c.what;
    }
}

TEST(BvnParse, EveryPrefixIsTruncatedAndTrailingBytesAreIgnored) {
    auto bytes = w::write(two_triangles());
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        bvn::Model m;
        EXPECT_EQ(bvn::parse(prefix, m), bvn::LoadError::truncated) << n;
    }
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
    bvn::Model m;
    EXPECT_EQ(bvn::parse(bytes, m), bvn::LoadError::none);
    EXPECT_EQ(m.faces.size(), 2u);
}

TEST(BorvinPoints, NearestFloatRoundsAndOverflowsToInfinity) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The spacing of floats just below 2^128 is 2^104, so FLT_MAX + 2^103 is the exact midpoint
    // between FLT_MAX and 2^128. Rounding to even sends that tie to infinity, while the next
    // double below it still gives FLT_MAX.
    const double half_ulp_above_max = static_cast<double>(FLT_MAX) + 0x1p103;
    const struct {
        double in;
        float out;
    } cases[] = {
        {0.1, 0.1f},
        {-0.0, -0.0f},
        {1e-50, 0.0f},
        {static_cast<double>(FLT_MAX), FLT_MAX},
        {std::nextafter(half_ulp_above_max, 0.0), FLT_MAX},
        {half_ulp_above_max, inf},
        {-half_ulp_above_max, -inf},
        {1e300, inf},
        {-std::numeric_limits<double>::infinity(), -inf},
    };
    for (const auto& c : cases) {
        const float got = bvn::nearest_float(c.in);
        // Bytes are compared because -0.0f == 0.0f is true, so a lost sign would go unnoticed.
        EXPECT_EQ(std::memcmp(&got, &c.out, sizeof got), 0) << c.in;
    }
    EXPECT_TRUE(std::isnan(bvn::nearest_float(std::numeric_limits<double>::quiet_NaN())));
    // A NaN converts as the hardware converts it: sign and leading payload bits kept.
    const float negative_nan = bvn::nearest_float(std::bit_cast<double>(0xFFFA000000000000u));
    // The double's fraction starts with the bits 101, which become 0x500000 in the float's 23-bit
    // fraction. Added to the sign and full exponent, 0xFF800000, that makes 0xFFD00000.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(negative_nan), 0xFFD00000u);
}
