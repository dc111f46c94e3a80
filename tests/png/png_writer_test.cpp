/*
 * Writes small blue-green-red images through the PNG writer and checks the result by reading it
 * back with libpng or by comparing bytes. The writer returns an empty string on success and a
 * message on failure, so the checks compare with "". Each test works in its own directory, created
 * before the body and removed after it. The in-memory encoder is held to the bytes the file writer
 * produces.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vexo_png/png_writer.hpp"

namespace {

namespace fs = std::filesystem;

class PngWriter : public ::testing::Test {
protected:
    // The test name in the path keeps the tests of one program apart.
    fs::path dir = fs::temp_directory_path() / ("vexo_png_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

// Reads a PNG back as RGB rows.
std::vector<unsigned char> read_rgb(const std::string& path, unsigned& w, unsigned& h) {
    // The simplified libpng interface needs a zeroed structure with the version set before the
    // first call.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Asks libpng for 3 bytes per pixel in red, green, blue order; the row stride of 0 below means
    // rows without padding.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
    w = image.width;
    h = image.height;
    return out;
}

TEST_F(PngWriter, WritesBlueGreenRedRowsWithPadding) {
    // 3 x 2 pixels, rows of 9 bytes plus 1 byte of padding.
    std::vector<unsigned char> bgr(20, 0xEE);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Rows start 10 bytes apart, not 9. Pixel (2, 1) gets 20, 101, 203 and must read back
            // as 203, 101, 20.
            unsigned char* p = bgr.data() + y * 10 + x * 3;
            p[0] = static_cast<unsigned char>(10 * x);       // blue
            p[1] = static_cast<unsigned char>(100 + y);      // green
            p[2] = static_cast<unsigned char>(200 + x + y);  // red
        }
    const std::string path = (dir / "a.png").string();
    ASSERT_EQ(vexo::png::write_bgr24(path, 3, 2, bgr.data(), 10), "");
    unsigned w = 0, h = 0;
    const auto rgb = read_rgb(path, w, h);
    ASSERT_EQ(w, 3u);
    ASSERT_EQ(h, 2u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const unsigned char* p = rgb.data() + (y * 3 + x) * 3;
            EXPECT_EQ(p[0], 200 + x + y);
            EXPECT_EQ(p[1], 100 + y);
            EXPECT_EQ(p[2], 10 * x);
        }
    // No ".part" file may remain beside the finished image.
    EXPECT_FALSE(fs::exists(path + ".part"));
}

// Each call has one thing wrong. Two pixels need 6 bytes, so a stride of 5 is too short; a missing
// directory is an error and is not created.
TEST_F(PngWriter, RefusesBadArgumentsAndKeepsExistingFile) {
    const std::string path = (dir / "keep.png").string();
    std::ofstream(path) << "old";
    unsigned char px[6] = {};
    EXPECT_NE(vexo::png::write_bgr24(path, 2, 1, px, 5), "") << "stride shorter than a row";
    EXPECT_NE(vexo::png::write_bgr24(path, 0, 1, px, 6), "");
    EXPECT_NE(vexo::png::write_bgr24(path, 2, 1, nullptr, 6), "");
    EXPECT_NE(vexo::png::write_bgr24((dir / "missing" / "x.png").string(), 2, 1, px, 6), "");
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
}

TEST_F(PngWriter, EncodesInMemoryTheBytesOfTheFile) {
    // Two pixels of 6 bytes and 2 bytes of padding per row.
    unsigned char px[2 * 8] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    const std::string path = (dir / "same.png").string();
    ASSERT_EQ(vexo::png::write_bgr24(path, 2, 2, px, 8), "");
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> bytes;
    ASSERT_EQ(vexo::png::encode_bgr24(2, 2, px, 8, bytes), "");
    EXPECT_EQ(bytes, file);
    EXPECT_NE(vexo::png::encode_bgr24(2, 2, px, 5, bytes), "") << "stride shorter than a row";
    EXPECT_NE(vexo::png::encode_bgr24(2, 2, nullptr, 8, bytes), "");
}

}  // namespace
