/*
 * Checks the texture decoders, the loaders built on them and the 16/24-bit texel conversions.
 * Small builders assemble BMP and PCX files in memory, byte by byte, so each test knows which
 * pixels must come out; fixture files with separately decoded RGB data give a second opinion.
 * Decoded images are compared as flat blue, green, red bytes, top row first, while loader results
 * are raw 256 x 256 blocks that the test takes over and frees. Decoder tests pass bytes straight
 * in, loader tests go through a temporary directory. The conversion tests share one global colour
 * mode, which has to be put back after each of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Vexo_Main.h"
#include "textures/decode.hpp"
#include "vexo_common/byte_reader.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using vexo::raster::decode_bmp;
using vexo::raster::decode_pcx;
using vexo::raster::DecodeError;

// The tests release the blocks they get with free, not delete[], so the smart pointer needs this
// deleter.
struct Free {
    void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<std::uint8_t[], Free>;
// Takes ownership of the raw pointer. A null result becomes an empty Block, so a test can compare
// it with nullptr before reading from it.
Block adopt(char* p) { return Block(reinterpret_cast<std::uint8_t*>(p)); }

// 196608 bytes: 256 rows of 768 bytes, three bytes a texel.
constexpr std::size_t kBlockBytes = 256 * 256 * 3;
const std::filesystem::path kFixtures = std::filesystem::path(VEXO_SOURCE_DIR) / "tests/raster/fixtures";

Bytes read_file(const std::filesystem::path& p) {
    auto bytes = vexo::read_whole_file(p.string().c_str());
    // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. An
    // unreadable file is recorded as a failure and the caller goes on with an empty vector.
    EXPECT_TRUE(bytes.has_value()) << p;
    return bytes.value_or(Bytes{});
}

// Stores the low byte first, so 0x1234 becomes 34 12. It overwrites bytes in place without a
// bounds check: the caller sizes the buffer first.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v), b[at + 1] = std::uint8_t(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// A Windows BMP with the 40-byte header: palette (4 bytes an entry) from byte 54, then the
// pixel data at `offset` (default: right after the palette).
Bytes bmp(int width, int height, int bits, const Bytes& palette, const Bytes& data, std::uint32_t offset = 0,
          std::uint32_t compression = 0) {
    // Zero stands for the default, so this builder cannot produce a file whose offset field is
    // really 0. With a two-entry palette the default is 54 + 8 = 62.
    if (offset == 0) offset = std::uint32_t(54 + palette.size());
    // Without data the file ends after the palette whatever `offset` says. That lets a test state
    // an offset of 2^30 without allocating a gigabyte.
    Bytes file(data.empty() ? 54 + palette.size() : offset + data.size(), 0);
    file[0] = 'B', file[1] = 'M';
    put32(file, 2, std::uint32_t(file.size()));
    put32(file, 10, offset);
    put32(file, 14, 40);
    // Negative sizes go in as two's complement, which is how the tests ask for top-down files and
    // for invalid widths.
    put32(file, 18, std::uint32_t(width));
    put32(file, 22, std::uint32_t(height));
    put16(file, 26, 1);
    put16(file, 28, std::uint16_t(bits));
    put32(file, 30, compression);
    // The bytes are copied as given, so `palette` can also carry bit-field masks or extra filler
    // that must lie between header and pixels. Row padding is not added either: callers include it
    // in `data`.
    std::copy(palette.begin(), palette.end(), file.begin() + 54);
    // With no data the offset may lie far outside the vector, and forming that iterator would be
    // undefined, so position 0 is used for the empty copy.
    std::copy(data.begin(), data.end(), file.begin() + std::ptrdiff_t(data.empty() ? 0 : offset));
    return file;
}

// Palette entry i = blue i, green 100 + i, red 200 - i (stored with the reserved byte).
Bytes bmp_palette(int entries) {
    Bytes p;
    // The reserved byte is 0xEE and not 0, so a decoder that lets it slip into a pixel gives a
    // visible mismatch.
    for (int i = 0; i < entries; ++i) p.insert(p.end(), {std::uint8_t(i), std::uint8_t(100 + i), std::uint8_t(200 - i), 0xEE});
    return p;
}

// A 256-colour PCX: 128-byte header, run-length data, marker, palette (entry i stored as
// red i, green 2i, blue 255 - i).
Bytes pcx(int xmin, int ymin, int xmax, int ymax, const Bytes& data, int bits = 8, int planes = 1, int bpl = -1) {
    Bytes file(128, 0);
    file[0] = 0x0A, file[1] = 5, file[2] = 1, file[3] = std::uint8_t(bits);
    // The corners are stored as 16-bit values, so -5 becomes 0xFFFB and must be read back as
    // signed.
    put16(file, 4, std::uint16_t(xmin));
    put16(file, 6, std::uint16_t(ymin));
    put16(file, 8, std::uint16_t(xmax));
    put16(file, 10, std::uint16_t(ymax));
    file[65] = std::uint8_t(planes);
    // By default a scan line is as long as the image is wide. The corners are inclusive, hence the
    // + 1. Pass `bpl` to get lines with padding.
    put16(file, 66, std::uint16_t(bpl < 0 ? xmax - xmin + 1 : bpl));
    file.insert(file.end(), data.begin(), data.end());
    // The marker always sits 769 bytes before the end, with the 768 palette bytes behind it. Tests
    // use that distance to remove it.
    file.push_back(0x0C);
    // Green wraps from entry 128 on (2 * 128 is stored as 0); pcx_colour wraps in the same way, so
    // the two still agree.
    for (int i = 0; i < 256; ++i) file.insert(file.end(), {std::uint8_t(i), std::uint8_t(2 * i), std::uint8_t(255 - i)});
    return file;
}

// The _COLOR bytes of PCX palette entry i.
Bytes pcx_colour(int i) { return {std::uint8_t(255 - i), std::uint8_t(2 * i), std::uint8_t(i)}; }

Bytes pixels_of(const vexo::raster::WorkingImage& image) {
    // A failed decode has no pixels. Returning an empty vector turns that into an ordinary
    // mismatch instead of a crash in the comparison.
    if (image.pixels == nullptr) return {};
    return Bytes(image.pixels.get(), image.pixels.get() + std::size_t(image.width) * std::size_t(image.height) * 3);
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---- independent encoders ----------------------------------------------------------------

// Files written by ImageMagick and netpbm (see fixtures/make_fixtures.sh) and those tools' own
// decodes as RGB bytes.
struct FixtureCase {
    // Stem shared by the encoded file and its .rgb decode; the extension is added when the files
    // are read.
    const char* name;
    int width, height;
};

// An ASSERT that fails here leaves only this helper, so the calling loop still goes on to the next
// fixture. That is why every message carries the fixture's name.
void expect_matches_tool_decode(const FixtureCase& f, bool is_bmp) {
    const auto file = read_file(kFixtures / (std::string(f.name) + (is_bmp ? ".bmp" : ".pcx")));
    const auto rgb = read_file(kFixtures / (std::string(f.name) + ".rgb"));
    const auto decoded = is_bmp ? decode_bmp(file) : decode_pcx(file);
    ASSERT_EQ(decoded.error, DecodeError::none) << f.name;
    ASSERT_EQ(decoded.image.width, f.width) << f.name;
    ASSERT_EQ(decoded.image.height, f.height) << f.name;
    const Bytes ours = pixels_of(decoded.image);
    // The loop below indexes both buffers by the size of `rgb`, so equal sizes have to be
    // established first.
    ASSERT_EQ(ours.size(), rgb.size()) << f.name;
    for (std::size_t p = 0; p < rgb.size(); p += 3) {
        // Ours is blue, green, red; the tool's is red, green, blue.
        ASSERT_EQ(ours[p], rgb[p + 2]) << f.name << " pixel " << p / 3;
        ASSERT_EQ(ours[p + 1], rgb[p + 1]) << f.name << " pixel " << p / 3;
        ASSERT_EQ(ours[p + 2], rgb[p]) << f.name << " pixel " << p / 3;
    }
}

TEST(IndependentEncoders, BmpFilesDecodeToTheToolsPixels) {
    // Most widths leave rows that need padding: 7 pixels of 24 bits take 21 bytes and are stored
    // as 24, 5 pixels of 4 bits take 3 and are stored as 4. A wrong stride therefore shows from
    // the second row on.
    const FixtureCase cases[] = {
        {"nb1_1x3", 1, 3},      {"nb1_3x5", 3, 5},      {"nb4_1x2", 1, 2},   {"nb4_3x4", 3, 4},
        {"nb4_5x3", 5, 3},      {"nb4_7x9", 7, 9},      {"nb8_1x4", 1, 4},   {"nb8_3x7", 3, 7},
        {"nb8_5x5", 5, 5},      {"nb8_7x3", 7, 3},      {"nb24_1x3", 1, 3},  {"nb24_3x5", 3, 5},
        {"nb24_5x2", 5, 2},     {"nb24_7x9", 7, 9},     {"nb24_2x300", 2, 300},
        {"im24_5x3", 5, 3},     {"im8_7x4", 7, 4},      {"im8v5_5x6", 5, 6}, {"im32_3x5", 3, 5},
        {"im32v5_6x2", 6, 2},
        {"td_nb24_5x2", 5, 2},  {"td_nb8_3x7", 3, 7},   {"td_nb4_7x9", 7, 9}, {"td_nb1_3x5", 3, 5},
    };
    for (const auto& f : cases) expect_matches_tool_decode(f, true);
}

TEST(IndependentEncoders, PcxFilesDecodeToTheToolsPixels) {
    const FixtureCase cases[] = {
        {"np_1x4", 1, 4},   {"np_3x3", 3, 3},   {"np_5x7", 5, 7},   {"np_7x2", 7, 2}, {"np_40x3", 40, 3},
        {"im_1x4", 1, 4},   {"im_3x3", 3, 3},   {"im_5x7", 5, 7},   {"im_7x2", 7, 2}, {"im_40x3", 40, 3},
        {"im_runs_70x3", 70, 3},
    };
    for (const auto& f : cases) expect_matches_tool_decode(f, false);
}

TEST(IndependentEncoders, RunLengthCompressedBmpIsRefused) {
    EXPECT_EQ(decode_bmp(read_file(kFixtures / "rle8_7x4.bmp")).error, DecodeError::unsupported);
    // Mode 3 accepts images of other sizes, so the null here comes from the refused compression
    // and not from the 7 x 4 size.
    EXPECT_EQ(LoadBitmapFile(const_cast<char*>((kFixtures / "rle8_7x4.bmp").string().c_str()), 3), nullptr);
}

// ---- BMP layout --------------------------------------------------------------------------

TEST(Bmp, RowsAreStoredBottomUpAndTexelBytesKept) {
    // 2 x 2, 24 bits: each row 6 bytes + 2 padding. The first file row is the bottom row.
    const Bytes data = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    // A positive height means bottom-up, so the second file row (7 to 12) has to come out first
    // and the 0xEE padding must vanish.
    const auto d = decode_bmp(bmp(2, 2, 24, {}, data));
    ASSERT_EQ(d.error, DecodeError::none);
    EXPECT_EQ(pixels_of(d.image), (Bytes{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
    // A negative height marks a top-down file: the same bytes keep their file order, and the
    // decoded height is reported as positive.
    const auto top_down = decode_bmp(bmp(2, -2, 24, {}, data));
    ASSERT_EQ(top_down.error, DecodeError::none);
    EXPECT_EQ(top_down.image.height, 2);
    EXPECT_EQ(pixels_of(top_down.image), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(Bmp, WidthOneRowsArePaddedToFourBytes) {
    // One pixel takes 3 bytes, so every row has one byte of padding. Reading the rows without it
    // would shift the second pixel to 0xEE, 4, 5.
    const auto d = decode_bmp(bmp(1, 3, 24, {}, {1, 2, 3, 0xEE, 4, 5, 6, 0xEE, 7, 8, 9, 0xEE}));
    ASSERT_EQ(d.error, DecodeError::none);
    EXPECT_EQ(pixels_of(d.image), (Bytes{7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

TEST(Bmp, FourBitsTakeTheHighNibbleFirst) {
    // Width 5: 3 data bytes and 1 padding byte a row; pixel 4 is the high nibble of byte 2.
    const Bytes data = {0x12, 0x34, 0x5F, 0xEE, 0xAB, 0xCD, 0xEF, 0xEE};
    const auto d = decode_bmp(bmp(5, 2, 4, bmp_palette(16), data));
    ASSERT_EQ(d.error, DecodeError::none);
    const auto colour = [](int i) { return Bytes{std::uint8_t(i), std::uint8_t(100 + i), std::uint8_t(200 - i)}; };
    // The second file row is the top one, so A to E come first. The low nibble of each third byte
    // (0xF) belongs to a sixth pixel that the image does not have and must not appear.
    EXPECT_EQ(pixels_of(d.image), concat({colour(0xA), colour(0xB), colour(0xC), colour(0xD), colour(0xE),
                                          colour(1), colour(2), colour(3), colour(4), colour(5)}));
}

TEST(Bmp, OneBitTakesTheHighestBitFirst) {
    Bytes palette = {10, 20, 30, 0, 40, 50, 60, 0};
    // Nine pixels need a second byte: 1010 0000 gives the first eight, and the top bit of the next
    // byte gives the ninth. The two zero bytes pad the row to four.
    const auto d = decode_bmp(bmp(9, 1, 1, palette, {0b10100000, 0b10000000, 0, 0}));
    ASSERT_EQ(d.error, DecodeError::none);
    const Bytes zero = {10, 20, 30}, one = {40, 50, 60};
    EXPECT_EQ(pixels_of(d.image), concat({one, zero, one, zero, zero, zero, zero, zero, one}));
}

TEST(Bmp, EightBitPaletteIs256EntriesFromOffset54) {
    // The file's palette has 16 entries; entries 16 and up are whatever bytes follow: here 32
    // filler bytes (entries 16-23), then the pixel data itself (entry 24).
    Bytes after_palette = bmp_palette(16);
    for (int i = 0; i < 32; ++i) after_palette.push_back(std::uint8_t(0x80 + i));
    const auto d = decode_bmp(bmp(4, 1, 8, after_palette, {3, 15, 20, 24}));
    ASSERT_EQ(d.error, DecodeError::none);
    // Index 20 is read from byte 54 + 4 * 20 = 134, which is 16 bytes into the filler, hence 0x90,
    // 0x91, 0x92. Index 24 is read from byte 150, where the pixel data starts, hence 3, 15, 20.
    EXPECT_EQ(pixels_of(d.image), concat({{3, 103, 197}, {15, 115, 185}, {0x90, 0x91, 0x92}, {3, 15, 20}}));
    // Entries past the end of the file are black.
    const auto cut = decode_bmp(bmp(2, 1, 8, bmp_palette(2), {1, 200, 0, 0}));
    // Index 200 would lie at byte 54 + 800 = 854, but the file has only 66 bytes.
    EXPECT_EQ(pixels_of(cut.image), (Bytes{1, 101, 199, 0, 0, 0}));
}

TEST(Bmp, ThirtyTwoBitsDropTheFourthByte) {
    // Rows of 32-bit pixels are a multiple of four bytes already, so there is no padding. The
    // fourth bytes differ (0x80 and 0xFF) to show that their value has no effect.
    const auto d = decode_bmp(bmp(2, 1, 32, {}, {1, 2, 3, 0x80, 4, 5, 6, 0xFF}));
    ASSERT_EQ(d.error, DecodeError::none);
    EXPECT_EQ(pixels_of(d.image), (Bytes{1, 2, 3, 4, 5, 6}));
    // Bit fields are accepted when they describe that same layout.
    const Bytes masks = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    // The masks are passed as the palette so that they land at byte 54, right behind the header;
    // the pixels then start at 66. They read 0x00FF0000 for red, 0x0000FF00 for green and
    // 0x000000FF for blue.
    Bytes file = bmp(2, 1, 32, masks, {1, 2, 3, 0x80, 4, 5, 6, 0xFF}, 0, 3);
    EXPECT_EQ(pixels_of(decode_bmp(file).image), (Bytes{1, 2, 3, 4, 5, 6}));
    file[54] = 0xFF;  // red mask 0x00FF00FF: another layout
    EXPECT_EQ(decode_bmp(file).error, DecodeError::unsupported);
}

struct BadBmp {
    const char* name;
    Bytes file;
    DecodeError expected;
};

TEST(Bmp, DamagedOrUnsupportedFilesFail) {
    Bytes short_header = bmp(1, 1, 24, {}, {1, 2, 3, 0});
    // One byte less than the 54 bytes of the two headers.
    short_header.resize(53);
    // The bad_size cases are wrong by themselves: INT32_MIN, for one, has no positive 32-bit
    // counterpart to use as a top-down height. The too_large cases have a valid size that the few
    // bytes in the file cannot justify: 30000 x 30000 would decode to 2.7 billion bytes.
    const BadBmp cases[] = {
        {"header cut short", short_header, DecodeError::short_header},
        {"16 bits", bmp(1, 1, 16, {}, {1, 2, 0, 0}), DecodeError::unsupported},
        {"2 bits", bmp(1, 1, 2, bmp_palette(4), {0, 0, 0, 0}), DecodeError::unsupported},
        {"RLE4", bmp(1, 1, 4, bmp_palette(16), {0, 0, 0, 0}, 0, 2), DecodeError::unsupported},
        {"bit fields on 24 bits", bmp(1, 1, 24, {}, {0, 0, 0, 0}, 0, 3), DecodeError::unsupported},
        {"width 0", bmp(0, 1, 24, {}, {}), DecodeError::bad_size},
        {"width negative", bmp(-4, 1, 24, {}, {}), DecodeError::bad_size},
        {"height 0", bmp(1, 0, 24, {}, {}), DecodeError::bad_size},
        {"height INT32_MIN", bmp(1, INT32_MIN, 24, {}, {}), DecodeError::bad_size},
        {"size not addressable", bmp(INT32_MAX, INT32_MAX, 24, {}, {}), DecodeError::bad_size},
        {"gigabytes promised by 60 bytes", bmp(30000, 30000, 24, {}, {1, 2, 3, 4}), DecodeError::too_large},
        {"1 bit, unbacked", bmp(100000, 1000, 1, bmp_palette(2), {1, 2, 3, 4}), DecodeError::too_large},
    };
    for (const auto& c : cases) {
        const auto d = decode_bmp(c.file);
        EXPECT_EQ(d.error, c.expected) << c.name;
        // An error always has to come without an image, so callers cannot pick up a half-filled
        // one.
        EXPECT_EQ(d.image.pixels, nullptr) << c.name;
    }
}

TEST(Bmp, FileEndingEarlyYieldsZeroPixels) {
    // 4 x 4, data offset past the end of the file: a cleared image, not garbage.
    const auto far = decode_bmp(bmp(4, 4, 24, {}, {}, 1u << 30));
    ASSERT_EQ(far.error, DecodeError::none);
    // 4 x 4 x 3 = 48 bytes. The size comes from the header alone, so the image is complete even
    // though no pixel byte could be read.
    EXPECT_EQ(pixels_of(far.image), Bytes(48, 0));

    // A large image whose header alone is in the file is still within what may be promised.
    const auto empty = decode_bmp(bmp(1024, 1024, 24, {}, {}));
    ASSERT_EQ(empty.error, DecodeError::none);
    const Bytes pixels = pixels_of(empty.image);
    // All 3145728 bytes must be zero. Together with the too_large cases above this brackets how
    // much a header may promise without data: 3 MB passes, 300 MB does not.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), std::ptrdiff_t(pixels.size()));
}

// Every prefix of a file decodes (or fails cleanly); each pixel is either the full decode's
// pixel or zero, where its bytes were missing.
void expect_prefixes_decode_or_zero(const Bytes& file, bool is_bmp) {
    const auto full = is_bmp ? decode_bmp(file) : decode_pcx(file);
    ASSERT_EQ(full.error, DecodeError::none);
    const Bytes want = pixels_of(full.image);
    // Runs up to and including the full length, so the last round repeats the uncut file.
    for (std::size_t n = 0; n <= file.size(); ++n) {
        const Bytes prefix(file.begin(), file.begin() + std::ptrdiff_t(n));
        const auto d = is_bmp ? decode_bmp(prefix) : decode_pcx(prefix);
        if (d.error != DecodeError::none) {
            // A cut may only ever show as a short header. Any other error would mean that the
            // remaining bytes were misread.
            EXPECT_EQ(d.error, DecodeError::short_header) << n;
            continue;
        }
        const Bytes got = pixels_of(d.image);
        // Width and height come from the header, so every prefix that decodes gives an image of
        // the full size.
        ASSERT_EQ(got.size(), want.size()) << n;
        for (std::size_t p = 0; p < got.size(); p += 3) {
            // The test is made on whole pixels: one that keeps its blue byte but has lost a
            // non-zero green or red is neither zero nor the same and fails.
            const bool zero = got[p] == 0 && got[p + 1] == 0 && got[p + 2] == 0;
            const bool same = std::equal(got.begin() + std::ptrdiff_t(p), got.begin() + std::ptrdiff_t(p + 3),
                                         want.begin() + std::ptrdiff_t(p));
            ASSERT_TRUE(zero || same) << "prefix " << n << " pixel " << p / 3;
        }
    }
}

TEST(Bmp, EveryPrefixDecodesToPixelsOrZero) {
    // One file for each accepted depth (24, 4, 1, 8 and 32 bits), since each finds its pixel bytes
    // differently. With the palette depths a cut can also fall inside the palette.
    for (const char* name : {"nb24_7x9.bmp", "nb4_5x3.bmp", "nb1_3x5.bmp", "td_nb8_3x7.bmp", "im32_3x5.bmp"})
        expect_prefixes_decode_or_zero(read_file(kFixtures / name), true);
}

// ---- PCX runs ----------------------------------------------------------------------------

struct PcxCase {
    const char* name;
    int width, height;
    // Run-length bytes as they stand in the file, placed between header and marker.
    Bytes data;
    std::vector<int> indices;  // -1: no data reached this pixel, left zero
};

// A byte with its two top bits set is a count in the low six bits, and the next byte is the value:
// C3 05 gives three pixels of 5. Any other byte is a pixel by itself. An index of 0xC0 or more
// therefore has to be written as a run, as in C1 C5 for a single 0xC5.
TEST(Pcx, RunLengthData) {
    const PcxCase cases[] = {
        {"runs and literals", 5, 1, {0xC3, 0x05, 0x05, 0xC1, 0xC5}, {5, 5, 5, 5, 0xC5}},
        {"run crosses a row end", 3, 2, {0xC4, 0x07, 0xC2, 0x09}, {7, 7, 7, 7, 9, 9}},
        {"run of 63 over rows", 20, 4, {0xFF, 0x21, 0x30, 0xC2, 0x31}, [] {
             // The image has 20 x 4 = 80 pixels. The data fills 63 + 1 + 2 = 66 of them, and the
             // other 14 stay zero.
             std::vector<int> v(63, 0x21);
             v.insert(v.end(), {0x30, 0x31, 0x31});
             v.resize(80, -1);
             return v;
         }()},
        {"0xC0 is a run of nothing", 3, 1, {0x01, 0xC0, 0x05, 0x02, 0x03}, {1, 2, 3}},
        {"0xC0 at the end repeats nothing", 3, 1, {0x01, 0xC0, 0x05}, {1, -1, -1}},
        {"data ends inside a run byte pair", 4, 1, {0x04, 0xC2}, {4, -1, -1, -1}},
        {"cut after a literal: the marker is no pixel", 4, 1, {0x04, 0x05}, {4, 5, -1, -1}},
        {"no data at all", 2, 2, {}, {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        const auto d = decode_pcx(pcx(0, 0, c.width - 1, c.height - 1, c.data));
        ASSERT_EQ(d.error, DecodeError::none) << c.name;
        Bytes want;
        for (int i : c.indices) {
            // Palette entry 0 is pure blue (255, 0, 0), not black, so a pixel that was never
            // written cannot be mistaken for one with index 0.
            const Bytes px = i < 0 ? Bytes{0, 0, 0} : pcx_colour(i);
            want.insert(want.end(), px.begin(), px.end());
        }
        EXPECT_EQ(pixels_of(d.image), want) << c.name;
    }
}

TEST(Pcx, HeaderFieldsGiveSizeAndPaddedLinesAreDropped) {
    // Signed origin: -5..-3 is 3 wide.
    const auto shifted = decode_pcx(pcx(-5, 10, -3, 10, {0x01, 0x02, 0x03}));
    ASSERT_EQ(shifted.error, DecodeError::none);
    EXPECT_EQ(shifted.image.width, 3);
    EXPECT_EQ(shifted.image.height, 1);
    EXPECT_EQ(pixels_of(shifted.image), concat({pcx_colour(1), pcx_colour(2), pcx_colour(3)}));
    // Scan lines of 4 bytes for a width of 3: the fourth index of each line is padding.
    const auto padded = decode_pcx(pcx(0, 0, 2, 1, {1, 2, 3, 0x3F, 4, 5, 6, 0x3F}, 8, 1, 4));
    ASSERT_EQ(padded.error, DecodeError::none);
    // A padding byte taken for a pixel would show up as entry 63 and push the second line along by
    // one.
    EXPECT_EQ(pixels_of(padded.image), concat({pcx_colour(1), pcx_colour(2), pcx_colour(3), pcx_colour(4),
                                               pcx_colour(5), pcx_colour(6)}));
    // A plane count of 0 (left unset by some writers) is read as one plane.
    const auto unset = decode_pcx(pcx(0, 0, 0, 0, {0x09}, 8, 0));
    EXPECT_EQ(pixels_of(unset.image), pcx_colour(9));
}

TEST(Pcx, PaletteMarkerIsNotNeeded) {
    // Run data followed straight by the palette: the last data byte is still image data,
    // even when it has the marker's value.
    const struct {
        const char* name;
        int width;
        Bytes data;
        Bytes want;
    } cases[] = {
        {"last byte 0x07", 4, {0xC3, 0x05, 0x07}, concat({pcx_colour(5), pcx_colour(5), pcx_colour(5), pcx_colour(7)})},
        {"last byte 0x0C", 3, {0xC2, 0x01, 0x0C}, concat({pcx_colour(1), pcx_colour(1), pcx_colour(12)})},
        {"run of 0x0C last", 3, {0xC1, 0x02, 0xC2, 0x0C}, concat({pcx_colour(2), pcx_colour(12), pcx_colour(12)})},
    };
    for (const auto& c : cases) {
        // Each file is decoded with and without the marker and must give the same pixels. A
        // decoder that simply drops a 0x0C in front of the palette would lose the last pixel of
        // the second case.
        for (const bool marker : {false, true}) {
            Bytes file = pcx(0, 0, c.width - 1, 0, c.data);
            // 768 palette bytes follow the marker, so it is the byte at end - 769.
            if (!marker) file.erase(file.end() - 769);
            const auto d = decode_pcx(file);
            ASSERT_EQ(d.error, DecodeError::none) << c.name;
            EXPECT_EQ(pixels_of(d.image), c.want) << c.name << (marker ? " with marker" : "");
        }
    }
}

TEST(Pcx, ImagesAboveTheLargestSizeAreRefusedEvenWhenTheRunsHoldThem) {
    // Every pixel backed by runs of 63: the refusal is the size limit, not the missing data.
    const struct {
        int width, height;
        DecodeError expected;
    } cases[] = {
        {8193, 8192, DecodeError::too_large},
        {65536, 1025, DecodeError::too_large},
        {2048, 2048, DecodeError::none},
    };
    for (const auto& c : cases) {
        const std::uint64_t pixels = std::uint64_t(c.width) * std::uint64_t(c.height);
        Bytes runs;
        // The number of runs is rounded up, so the last one may reach past the image: 2048 x 2048
        // takes 66577 runs, which hold 47 pixels too many. Decoding has to stop at the last pixel.
        for (std::uint64_t p = 0; p < pixels; p += 63) runs.insert(runs.end(), {0xFF, 0x07});
        // The columns are centred on zero because a signed 16-bit corner cannot hold 65535: a
        // width of 65536 only fits as -32768 to 32767.
        const auto d = decode_pcx(pcx(-c.width / 2, 0, c.width - c.width / 2 - 1, c.height - 1, runs));
        EXPECT_EQ(d.error, c.expected) << c.width << " x " << c.height;
        EXPECT_EQ(d.image.pixels == nullptr, c.expected != DecodeError::none);
    }
}

TEST(Pcx, DamagedOrUnsupportedFilesFail) {
    Bytes short_file = pcx(0, 0, 1, 1, {});
    // Header and palette take 128 + 768 = 896 bytes without the marker, so 895 is the longest file
    // that is too short.
    short_file.resize(895);
    // The last case spans 65536 x 65536 = 2^32 pixels, a product that would wrap to 0 in 32-bit
    // arithmetic and slip past a size check made there.
    const struct {
        const char* name;
        Bytes file;
        DecodeError expected;
    } cases[] = {
        {"shorter than header and palette", short_file, DecodeError::short_header},
        {"4 bits", pcx(0, 0, 1, 1, {1, 1, 1, 1}, 4), DecodeError::unsupported},
        {"three planes", pcx(0, 0, 1, 1, {1, 1, 1, 1}, 8, 3), DecodeError::unsupported},
        {"xmax below xmin", pcx(5, 0, 3, 1, {1}), DecodeError::bad_size},
        {"ymax below ymin", pcx(0, 0, 3, -1, {1}), DecodeError::bad_size},
        {"unbacked size", pcx(-32768, -32768, 32767, 32767, {0xFF, 1}), DecodeError::too_large},
    };
    for (const auto& c : cases) {
        const auto d = decode_pcx(c.file);
        EXPECT_EQ(d.error, c.expected) << c.name;
        EXPECT_EQ(d.image.pixels, nullptr) << c.name;
    }
}

TEST(Pcx, EveryPrefixDecodesToPixelsOrZero) {
    // The palette sits at the end, so a prefix reads its "palette" from pixel data: compare
    // with the full decode only where the palette survives, i.e. via an untouched copy. The
    // copy leaves out the marker, which would be read as the image's next pixel.
    for (const char* name : {"np_5x7.pcx", "im_runs_70x3.pcx"}) {
        const Bytes file = read_file(kFixtures / name);
        const Bytes palette(file.end() - 768, file.end());
        // Everything between the 128-byte header and the marker, that is, the run data alone.
        const Bytes data(file.begin() + 128, file.end() - 769);
        const auto full = decode_pcx(file);
        const Bytes want = pixels_of(full.image);
        for (std::size_t n = 0; n <= data.size(); ++n) {
            Bytes cut(file.begin(), file.begin() + 128);
            cut.insert(cut.end(), data.begin(), data.begin() + std::ptrdiff_t(n));
            // The palette is put back behind the shortened data, so it is again the last 768 bytes
            // and the colours match those of the full decode.
            cut.insert(cut.end(), palette.begin(), palette.end());
            const Bytes got = pixels_of(decode_pcx(cut).image);
            ASSERT_EQ(got.size(), want.size()) << n;
            // Pixels decode in order: a prefix of the full decode, then zeros.
            std::size_t p = 0;
            while (p < got.size() && got[p] == want[p]) ++p;
            // A zeroed pixel can match the full decode in its first bytes by chance, so the
            // mismatch may fall inside a pixel. Stepping back to its start (7 becomes 6) makes all
            // three of its bytes subject to the zero check.
            p -= p % 3;
            for (; p < got.size(); ++p) ASSERT_EQ(got[p], 0) << name << " data bytes " << n << " at " << p;
        }
        // The raw prefixes of the whole file fail cleanly or decode.
        for (std::size_t n = 0; n <= file.size(); ++n) {
            // Only the status is checked here: a prefix that is long enough takes its last 768
            // bytes as the palette, so its colours mean nothing.
            const auto d = decode_pcx(Bytes(file.begin(), file.begin() + std::ptrdiff_t(n)));
            EXPECT_TRUE(d.error == DecodeError::none || d.error == DecodeError::short_header) << n;
        }
    }
}

// ---- loading by name and fitting ---------------------------------------------------------

class TempFiles : public ::testing::Test {
protected:
    std::filesystem::path dir_;
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("vexo_textures_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& name, const Bytes& bytes) {
        const auto path = dir_ / name;
        // Binary mode matters because the images contain bytes such as 0x0A (the first byte of a
        // PCX), which text mode would expand on Windows. The stream is a temporary and closes at
        // the end of this statement, so the file is complete when its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }
};

Bytes gradient_bmp(int width, int height) {
    // Rounds the row up to a multiple of four: a width of 7 gives 21 bytes and a stride of 24, a
    // width of 100 gives exactly 300.
    const int stride = (3 * width + 3) / 4 * 4;
    Bytes data(std::size_t(stride * height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) data[std::size_t(y * stride + 3 * x + c)] = std::uint8_t(x * 3 + y * 5 + c * 70);
    return bmp(width, height, 24, {}, data);
}

TEST_F(TempFiles, ExactSizeIsReturnedUnfittedUnderEveryMode) {
    const Bytes file = gradient_bmp(256, 256);
    const Bytes want = pixels_of(decode_bmp(file).image);
    auto name = write("a.bmp", file);
    // Includes modes with no fitting behaviour (-1, 99): for an image that is already 256 x 256
    // the mode must not matter.
    for (int mode : {0, 1, 2, 3, -1, 99}) {
        Block block = adopt(LoadBitmapFile(name.data(), mode));
        ASSERT_NE(block, nullptr) << mode;
        EXPECT_EQ(std::memcmp(block.get(), want.data(), kBlockBytes), 0) << mode;
    }
    // The first stored row is the last of the block.
    Block block = adopt(LoadBitmapFile(name.data(), 0));
    // File row 0 is the bottom row, so it ends up at row 255 of the block, 255 * 768 bytes in.
    // Each row takes exactly 768 bytes in the file too, so it can be compared in one piece.
    EXPECT_EQ(std::memcmp(block.get() + 255 * 768, file.data() + 54, 768), 0);
}

TEST_F(TempFiles, OtherSizesFollowTheFitMode) {
    const Bytes file = gradient_bmp(100, 100);
    const Bytes image = pixels_of(decode_bmp(file).image);
    auto name = write("b.bmp", file);
    // Under these modes an image that is not 256 x 256 is refused, although it decodes well.
    for (int mode : {0, 1, 4}) EXPECT_EQ(LoadBitmapFile(name.data(), mode), nullptr) << mode;

    // Mode 3 copies the image unscaled into the top left corner and leaves the rest zero: column
    // 99 is still image, column 100 is not.
    Block cut = adopt(LoadBitmapFile(name.data(), 3));
    ASSERT_NE(cut, nullptr);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u)
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t want = (u < 100 && v < 100) ? image[std::size_t(3 * (v * 100 + u) + c)] : 0;
                ASSERT_EQ(cut[std::size_t(3 * (v * 256 + u) + c)], want) << u << "," << v;
            }

    Block scaled = adopt(LoadBitmapFile(name.data(), 2));
    ASSERT_NE(scaled, nullptr);
    // ScaleImage gets a malloc'd copy of its own, which the test does not release afterwards:
    // ownership is taken to pass with the call. Do not hand it the vector's storage.
    auto* copy = static_cast<std::uint8_t*>(std::malloc(image.size()));
    std::memcpy(copy, image.data(), image.size());
    Block reference = adopt(ScaleImage(reinterpret_cast<_COLOR*>(copy), 100, 100));
    // Ties mode 2 to ScaleImage, byte for byte; the scaled values themselves are not judged here.
    EXPECT_EQ(std::memcmp(scaled.get(), reference.get(), kBlockBytes), 0);
}

TEST_F(TempFiles, PcxLoadsAndFits) {
    // 256 x 256 of one run per row: index y % 256 on row y.
    // Per row: 4 runs of 63 and one of 4.
    Bytes rows;
    for (int y = 0; y < 256; ++y) {
        // Runs are needed and not just shorter: from row 192 on the index is 0xC0 or more and
        // could not be written as a single byte. Four runs of 63 and one of 4 make 256.
        for (int i = 0; i < 4; ++i) rows.insert(rows.end(), {0xFF, std::uint8_t(y)});
        rows.insert(rows.end(), {0xC4, std::uint8_t(y)});
    }
    auto name = write("c.pcx", pcx(0, 0, 255, 255, rows));
    Block block = adopt(LoadPCXFile(name.data(), 0));
    ASSERT_NE(block, nullptr);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; u += 51)
            ASSERT_EQ(Bytes(block.get() + 3 * (v * 256 + u), block.get() + 3 * (v * 256 + u) + 3), pcx_colour(v)) << u << "," << v;

    auto small = write("d.pcx", pcx(0, 0, 1, 1, {1, 2, 3, 4}));
    EXPECT_EQ(LoadPCXFile(small.data(), 0), nullptr);
    Block cut = adopt(LoadPCXFile(small.data(), 3));
    ASSERT_NE(cut, nullptr);
    // Byte 768 starts row 1 of the block, which must hold the first pixel of the image's second
    // row, index 3. Byte 6 below is column 2 of row 0, just right of the 2-pixel image, so it is
    // zero.
    EXPECT_EQ(Bytes(cut.get() + 768, cut.get() + 771), pcx_colour(3));
    EXPECT_EQ(Bytes(cut.get() + 6, cut.get() + 9), (Bytes{0, 0, 0}));
    Block scaled = adopt(LoadPCXFile(small.data(), 2));
    ASSERT_NE(scaled, nullptr);
    // The bottom right texel of the scaled block has to come from the bottom right pixel, index 4.
    EXPECT_EQ(Bytes(scaled.get() + 3 * (255 * 256 + 255), scaled.get() + 3 * (255 * 256 + 255) + 3), pcx_colour(4));
}

TEST_F(TempFiles, MissingOrDamagedFilesGiveNull) {
    std::string missing = (dir_ / "none.bmp").string();
    // Mode 3 is used throughout because it would accept any size, so a null can only come from
    // reading or decoding.
    EXPECT_EQ(LoadBitmapFile(missing.data(), 3), nullptr);
    EXPECT_EQ(LoadPCXFile(missing.data(), 3), nullptr);
    EXPECT_EQ(LoadBitmapFile(nullptr, 3), nullptr);
    EXPECT_EQ(LoadPCXFile(nullptr, 3), nullptr);
    auto bad = write("bad.bmp", bmp(1, 1, 16, {}, {1, 2, 0, 0}));
    EXPECT_EQ(LoadBitmapFile(bad.data(), 3), nullptr);
    // The path exists but names a directory, which must be treated like an unreadable file.
    auto dir = dir_.string();
    EXPECT_EQ(LoadBitmapFile(dir.data(), 3), nullptr);
}

TEST(Fixtures, LoadByNameThroughTheFile) {
    std::string name = (kFixtures / "nb24_7x9.bmp").string();
    Block block = adopt(LoadBitmapFile(name.data(), 3));
    ASSERT_NE(block, nullptr);
    const Bytes rgb = read_file(kFixtures / "nb24_7x9.rgb");
    EXPECT_EQ(block[0], rgb[2]);
    // The last pixel, column 6 of row 8. Rows are 256 texels apart in the block but 7 apart in the
    // tool's decode, and red is the third byte in one and the first in the other.
    EXPECT_EQ(block[3 * (8 * 256 + 6) + 2], rgb[3 * (8 * 7 + 6)]);
}

// ---- 16-bit and 24-bit conversions -------------------------------------------------------

class Conversions : public ::testing::Test {
protected:
    // InitColorWork changes state shared by the whole program. Tests that do not set a mode
    // themselves expect 15, so a mode of 16 must not outlive its test.
    void TearDown() override { InitColorWork(15); }
};

TEST_F(Conversions, SixteenBitTexelsAreLittleEndianInTheCurrentMode) {
    Block source(static_cast<std::uint8_t*>(std::calloc(kBlockBytes, 1)));
    source[0] = 0xFF;                                    // pure blue
    source[3] = 0x12, source[4] = 0x34, source[5] = 0x56;  // blue, green, red
    source[3 * 65535 + 2] = 0xFF;                        // last texel pure red
    for (int mode : {15, 16}) {
        InitColorWork(mode);
        Block out = adopt(Create16BitTexture(reinterpret_cast<char*>(source.get())));
        ASSERT_NE(out, nullptr);
        // Puts the two bytes together low byte first, so the check does not depend on the byte
        // order of the machine.
        const auto pixel = [&](std::size_t t) { return std::uint16_t(out[2 * t] | out[2 * t + 1] << 8); };
        EXPECT_EQ(pixel(0), 0x001F) << mode;
        // Blue 0x12, green 0x34 and red 0x56 lose their low bits. With 5-5-5 they become 2, 6 and
        // 10, giving 0x2800 + 0xC0 + 2 = 0x28C2. With 5-6-5 green keeps six bits (13) and red
        // moves up one place, giving 0x5000 + 0x1A0 + 2 = 0x51A2.
        EXPECT_EQ(pixel(1), mode == 15 ? 0x28C2 : 0x51A2) << mode;
        EXPECT_EQ(pixel(65535), mode == 15 ? 0x7C00 : 0xF800) << mode;
        EXPECT_EQ(pixel(2), 0) << mode;
    }
}

TEST_F(Conversions, TwentyFourBitTexelsAreRedFirst) {
    Block source(static_cast<std::uint8_t*>(std::calloc(256 * 256 * 2, 1)));
    source[0] = 0x00, source[1] = 0x7C;  // 0x7C00: red in 5-5-5
    source[2] = 0xFF, source[3] = 0xFF;  // 0xFFFF
    source[2 * 65535] = 0x1F;            // blue
    Block out = adopt(Create24BitTexture(reinterpret_cast<char*>(source.get())));
    ASSERT_NE(out, nullptr);
    // Five bits are shifted up by three with zeros below, so full intensity is 0xF8 and not 0xFF.
    // The top bit of 0xFFFF has no place in 5-5-5 and is ignored.
    EXPECT_EQ(Bytes(out.get(), out.get() + 6), (Bytes{0xF8, 0x00, 0x00, 0xF8, 0xF8, 0xF8}));
    EXPECT_EQ(Bytes(out.get() + 3 * 65535, out.get() + 3 * 65536), (Bytes{0x00, 0x00, 0xF8}));
    InitColorWork(16);
    Block wide = adopt(Create24BitTexture(reinterpret_cast<char*>(source.get())));
    // The same bytes read as 5-6-5: 0x7C00 now has red 15 and green 32, giving 15 * 8 = 0x78 and
    // 32 * 4 = 0x80. Green has six bits here, so its maximum is 0xFC.
    EXPECT_EQ(Bytes(wide.get(), wide.get() + 6), (Bytes{0x78, 0x80, 0x00, 0xF8, 0xFC, 0xF8}));
}

TEST_F(Conversions, RoundTripKeepsTheTopBitsOfEachChannel) {
    Block source(static_cast<std::uint8_t*>(std::malloc(kBlockBytes)));
    // Within a row each channel advances by 3 * 37 = 111, which is odd, so its 256 texels take
    // every byte value once. Since 768 * 37 is a multiple of 256, all rows would be alike without
    // the i / 768 term.
    for (std::size_t i = 0; i < kBlockBytes; ++i) source[i] = std::uint8_t(i * 37 + i / 768);
    Block sixteen = adopt(Create16BitTexture(reinterpret_cast<char*>(source.get())));
    Block back = adopt(Create24BitTexture(reinterpret_cast<char*>(sixteen.get())));
    for (std::size_t t = 0; t < 65536; ++t) {
        // The 16-bit form drops the low three bits of each channel, green included, because the
        // mode is 15 here; in mode 16 green would keep six bits. The indices cross over because
        // the source is blue first and the result red first.
        ASSERT_EQ(back[3 * t], source[3 * t + 2] & 0xF8) << t;      // red
        ASSERT_EQ(back[3 * t + 1], source[3 * t + 1] & 0xF8) << t;  // green
        ASSERT_EQ(back[3 * t + 2], source[3 * t] & 0xF8) << t;      // blue
    }
}

}  // namespace
