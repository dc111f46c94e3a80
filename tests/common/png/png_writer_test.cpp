/*
 * Checks the PNG writer from outside: pixels go in as blue, green, red rows, and the resulting
 * file is read back with libpng or compared byte for byte with the in-memory encoder's output. The
 * other half of the tests concerns the output path: what may be replaced, what must be refused,
 * and that neither temporary files nor changes to neighbouring files are left behind. Each test
 * works in a temporary folder of its own, created before it and removed after it, so counting the
 * folder's entries is enough to reveal a stray file.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>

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
    // The test's name keeps tests that run side by side out of each other's folders. A
    // parameterized name contains a slash, as in IsRefusedAndLeftAsItWas/Folder, so the path can
    // be two levels deep and SetUp() needs create_directories().
    fs::path dir = fs::temp_directory_path() / ("vexo_png_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // The names in the folder, sorted.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before tests compare
        // them.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Reads a PNG back as RGB rows.
std::vector<unsigned char> read_rgb(const std::string& path, unsigned& w, unsigned& h) {
    png_image image;
    // libpng's simplified interface expects a zeroed structure with the version set before the
    // first call. On failure the result is empty and w and h keep their old values.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Set between the two calls: libpng then converts to three bytes a pixel whatever the file
    // holds, and PNG_IMAGE_SIZE depends on it.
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
            // Rows start 10 bytes apart though their pixels fill 9. A writer that ignored the
            // stride would take the 0xEE filler for the second row's first blue value.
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
            // The image read back has no padding, so its rows are 9 bytes apart, and red comes
            // first where the input had blue.
            const unsigned char* p = rgb.data() + (y * 3 + x) * 3;
            EXPECT_EQ(p[0], 200 + x + y);
            EXPECT_EQ(p[1], 100 + y);
            EXPECT_EQ(p[2], 10 * x);
        }
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.png"}) << "no temporary file is left behind";
}

TEST_F(PngWriter, FastCompressionKeepsEveryPixel) {
    std::vector<unsigned char> bgr(64 * 48 * 3);
    // Multiplying by 7 alone would repeat every 256 bytes; the slow i / 97 term shifts the
    // pattern, so misplaced rows do not go unnoticed.
    for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<unsigned char>(i * 7 + i / 97);
    const std::string small = (dir / "small.png").string(), fast = (dir / "fast.png").string();
    ASSERT_EQ(vexo::png::write_bgr24(small, 64, 48, bgr.data(), 64 * 3, vexo::png::Compression::kSmall), "");
    ASSERT_EQ(vexo::png::write_bgr24(fast, 64, 48, bgr.data(), 64 * 3, vexo::png::Compression::kFast), "");
    unsigned w = 0, h = 0;
    const auto a = read_rgb(small, w, h);
    // A failed read returns an empty vector, and two of those would compare equal below; the size
    // check rules that out.
    ASSERT_EQ(a.size(), bgr.size());
    EXPECT_EQ(read_rgb(fast, w, h), a);
}

TEST_F(PngWriter, ReplacesARegularFileKeepingItsPermissions) {
    const std::string path = (dir / "old.png").string();
    // The unnamed stream closes at the end of the statement, so the old content is on file before
    // the writer runs.
    std::ofstream(path) << "old";
    // Mode 0640 is neither the usual default for new files nor the owner-only mode common for
    // temporary ones, so a replacement that merely kept its own mode would be noticed.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    unsigned char px[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(vexo::png::write_bgr24(path, 2, 1, px, 6), "");
    unsigned w = 0, h = 0;
    EXPECT_EQ(read_rgb(path, w, h).size(), 6u);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// What may already sit at the output path, other than a regular file; each is refused and
// left as it was, and whatever it leads to is not touched.
struct Occupant {
    const char* name;
    // A plain function pointer, so the lambdas given for it cannot capture; what they need comes
    // in as arguments.
    void (*make)(const fs::path& at, const fs::path& victim);
};

class NotARegularFile : public PngWriter, public ::testing::WithParamInterface<Occupant> {};

TEST_P(NotARegularFile, IsRefusedAndLeftAsItWas) {
    const fs::path out = dir / "out.png", victim = dir / "victim";
    std::ofstream(victim) << "precious";
    GetParam().make(out, victim);
    // symlink_status() looks at the link itself. status() would follow it and could not tell a
    // link from the file it points to.
    const auto type = fs::symlink_status(out).type();
    unsigned char px[6] = {};
    const std::string error = vexo::png::write_bgr24(out.string(), 2, 1, px, 6);
    // The wording is checked as well, so that a failure for some unrelated reason does not pass as
    // a refusal.
    EXPECT_NE(error.find("is not replaced"), std::string::npos) << error;
    EXPECT_EQ(fs::symlink_status(out).type(), type);
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "precious");
    // The victim and the occupant make two. For the dangling link this also shows that it was not
    // followed, since that would have created "nowhere" in the same folder.
    EXPECT_EQ(Entries().size(), 2u) << "no temporary file is left behind";
}

// The last argument turns each occupant's name into part of the test's name, where GoogleTest
// accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Occupants, NotARegularFile,
    ::testing::Values(Occupant{"SymbolicLinkToAFile", [](const fs::path& at, const fs::path& victim) { fs::create_symlink(victim, at); }},
                      Occupant{"DanglingSymbolicLink",
                               [](const fs::path& at, const fs::path&) { fs::create_symlink("nowhere", at); }},
                      Occupant{"Folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
                      // A device stand-in that would block an open for writing.
                      Occupant{"NamedPipe", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PngWriter, FollowsNoLinkPlantedBesideTheOutput) {
    // Names a writer might pick for its temporary file, each a link to a file of the user's.
    const fs::path victim = dir / "victim";
    std::ofstream(victim) << "precious";
    // Opening any of these for writing would follow the link and truncate the victim, which the
    // check on its text would show.
    for (const char* planted : {"out.png.part", ".out.png.tmp", "out.png.tmp", "out.png~"}) fs::create_symlink(victim, dir / planted);
    unsigned char px[6] = {};
    ASSERT_EQ(vexo::png::write_bgr24((dir / "out.png").string(), 2, 1, px, 6), "");
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "precious");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out.png")));
    // The victim, four links and the new picture: the links themselves must survive too.
    EXPECT_EQ(Entries().size(), 6u);
}

TEST_F(PngWriter, RefusesBadArgumentsAndKeepsExistingFile) {
    const std::string path = (dir / "keep.png").string();
    std::ofstream(path) << "old";
    unsigned char px[6] = {};
    // Two pixels need 6 bytes, so a stride of 5 is one short. Each refused call must leave the old
    // file alone, which the read at the end confirms for those aimed at it.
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
    unsigned char px[2 * 8] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    const std::string path = (dir / "same.png").string();
    ASSERT_EQ(vexo::png::write_bgr24(path, 2, 2, px, 8), "");
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep the line from being parsed as a function declaration.
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> bytes;
    ASSERT_EQ(vexo::png::encode_bgr24(2, 2, px, 8, bytes), "");
    // Holds only while both routes use the same compression settings and write nothing that varies
    // between runs, such as a time.
    EXPECT_EQ(bytes, file);
    EXPECT_NE(vexo::png::encode_bgr24(2, 2, px, 5, bytes), "") << "stride shorter than a row";
    EXPECT_NE(vexo::png::encode_bgr24(2, 2, nullptr, 8, bytes), "");
}

}  // namespace
