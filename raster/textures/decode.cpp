// BMP and PCX decoding from bytes in memory, through the bounded byte reader.

#include "textures/decode.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "vexo/api.h"
#include "vexo_common/byte_reader.hpp"

namespace vexo::raster {
namespace {

// A header may promise up to this much image (a 2048 x 2048 picture) whatever the file holds:
// a file that ends early still decodes, its missing pixels zero. Beyond it the file's bytes
// must be able to encode every pixel, so a forged header cannot demand gigabytes.
constexpr std::uint64_t kUnbackedImageBytes = 3ull * 2048 * 2048;

using Palette = std::array<_COLOR, 256>;

Decoded failed(DecodeError error) { return Decoded{{}, error}; }

// Allocates the cleared working image once the header's size has been checked against the file.
Decoded make_image(int width, int height, std::uint64_t encodable_pixels) {
    const auto bytes = working_image_bytes(width, height);
    if (!bytes) return failed(DecodeError::bad_size);
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (*bytes > kUnbackedImageBytes && pixels > encodable_pixels) return failed(DecodeError::too_large);
    ImageBytes memory = allocate_cleared(*bytes);
    if (memory == nullptr) return failed(DecodeError::no_memory);
    return Decoded{{width, height, std::move(memory)}, DecodeError::none};
}

void put(std::uint8_t* out, const _COLOR& c) { std::memcpy(out, &c, 3); }

// ---- BMP -------------------------------------------------------------------------------

constexpr std::size_t kBmpHeaders = 14 + 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

// Where the palette starts. Files with the 40-byte header (and those whose header-size word is
// unusable) have it at 54; the longer Windows headers push it back by their extra bytes.
std::size_t bmp_palette_offset(std::uint32_t header_size) {
    switch (header_size) {
        case 52: case 56: case 108: case 124: return 14 + std::size_t(header_size);
        default: return kBmpHeaders;
    }
}

// 32-bit pixels are accepted as plain blue, green, red, unused; bit fields only when they
// describe exactly that layout.
bool bmp_layout_supported(ByteReader header, int bits, std::uint32_t compression) {
    if (compression == kBiRgb) return true;
    if (compression != kBiBitfields || bits != 32) return false;
    header.seek(kBmpHeaders);
    const std::uint32_t red = header.u32(), green = header.u32(), blue = header.u32();
    return header.ok() && red == 0x00FF0000u && green == 0x0000FF00u && blue == 0x000000FFu;
}

// Decodes the first `count` pixels of one file row (the rest of the row stays zero).
void bmp_row(std::span<const std::uint8_t> row, int bits, int count, const Palette& palette, std::uint8_t* out) {
    switch (bits) {
        case 24: std::memcpy(out, row.data(), std::size_t(count) * 3); break;
        case 32:
            for (int i = 0; i < count; ++i) std::memcpy(out + 3 * i, row.data() + 4 * i, 3);
            break;
        case 8:
            for (int i = 0; i < count; ++i) put(out + 3 * i, palette[row[i]]);
            break;
        case 4:
            // High nibble first: the pixel at an even x.
            for (int i = 0; i < count; ++i) {
                const std::uint8_t b = row[std::size_t(i) / 2];
                put(out + 3 * i, palette[i % 2 == 0 ? b >> 4 : b & 0x0F]);
            }
            break;
        case 1:
            for (int i = 0; i < count; ++i) put(out + 3 * i, palette[(row[std::size_t(i) / 8] >> (7 - i % 8)) & 1]);
            break;
    }
}

}  // namespace

Decoded decode_bmp(std::span<const std::uint8_t> file) {
    ByteReader reader(file);
    if (file.size() < kBmpHeaders) return failed(DecodeError::short_header);
    reader.seek(10);
    const std::uint32_t data_offset = reader.u32();
    const std::uint32_t header_size = reader.u32();
    const std::int32_t width = reader.i32();
    const std::int32_t stored_height = reader.i32();
    reader.skip(2);  // planes: not used
    const int bits = reader.u16();
    const std::uint32_t compression = reader.u32();
    if (!reader.ok()) return failed(DecodeError::short_header);

    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return failed(DecodeError::unsupported);
    if (!bmp_layout_supported(reader, bits, compression)) return failed(DecodeError::unsupported);
    // A negative height marks rows stored top-down; its magnitude is the height.
    if (stored_height == INT32_MIN) return failed(DecodeError::bad_size);
    const bool top_down = stored_height < 0;
    const int height = top_down ? -stored_height : stored_height;

    const std::uint64_t row_bytes = (std::uint64_t(std::max(width, 0)) * unsigned(bits) + 7) / 8;
    const std::uint64_t stride = (row_bytes + 3) / 4 * 4;
    const std::uint64_t data_bytes = data_offset < file.size() ? file.size() - data_offset : 0;
    Decoded result = make_image(width, height, data_bytes * 8 / unsigned(bits));
    if (result.error != DecodeError::none) return result;

    // The palette may be cut short by the end of the file: missing entries are black.
    Palette palette{};
    if (bits <= 8) {
        ByteReader entries(file);
        if (entries.seek(bmp_palette_offset(header_size))) {
            const std::size_t count = std::min<std::size_t>(std::size_t(1) << bits, entries.remaining() / 4);
            for (std::size_t i = 0; i < count; ++i) {
                palette[i].b = entries.u8();
                palette[i].g = entries.u8();
                palette[i].r = entries.u8();
                entries.skip(1);
            }
        }
    }

    std::uint8_t* pixels = result.image.pixels.get();
    const std::size_t out_stride = std::size_t(width) * 3;
    for (int file_row = 0; file_row < height; ++file_row) {
        const std::uint64_t start = data_offset + std::uint64_t(file_row) * stride;
        if (start >= file.size()) break;  // the file ended: the remaining rows stay zero
        ByteReader row_reader(file);
        row_reader.seek(static_cast<std::size_t>(start));
        const auto row = row_reader.view(static_cast<std::size_t>(std::min<std::uint64_t>(row_bytes, row_reader.remaining())));
        // Only pixels whose bytes are all present are decoded.
        const int count = static_cast<int>(std::min<std::uint64_t>(std::uint64_t(width), row.size() * 8 / unsigned(bits)));
        const int out_row = top_down ? file_row : height - 1 - file_row;
        bmp_row(row, bits, count, palette, pixels + std::size_t(out_row) * out_stride);
    }
    return result;
}

// ---- PCX -------------------------------------------------------------------------------

namespace {

constexpr std::size_t kPcxHeader = 128;
constexpr std::size_t kPcxPalette = 768;
constexpr std::uint8_t kPcxPaletteMarker = 0x0C;
constexpr int kLongestRun = 63;  // a run byte 0xFF followed by its index

}  // namespace

Decoded decode_pcx(std::span<const std::uint8_t> file) {
    if (file.size() < kPcxHeader + kPcxPalette) return failed(DecodeError::short_header);
    ByteReader header(file.first(kPcxHeader));
    header.skip(3);
    const int bits = header.u8();
    const int xmin = header.i16(), ymin = header.i16(), xmax = header.i16(), ymax = header.i16();
    header.seek(65);
    const int planes = header.u8();
    const int bytes_per_line = header.u16();
    if (!header.ok()) return failed(DecodeError::short_header);
    if (bits != 8 || planes > 1) return failed(DecodeError::unsupported);
    const int width = xmax - xmin + 1;
    const int height = ymax - ymin + 1;
    // Encoders pad scan lines (to an even length, usually); the padding is decoded and dropped.
    const int line = std::max(width, bytes_per_line);

    // Two bytes encode up to 63 pixels, so a small file can describe a huge image: the
    // working image is bounded whatever the file holds.
    if (std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0)) > kLargestPcxPixels)
        return failed(DecodeError::too_large);

    // The run-length data ends where the palette begins: a complete image ends before the
    // 0x0C marker byte, and a file without one keeps every data byte.
    ByteReader data(file.subspan(kPcxHeader, file.size() - kPcxPalette - kPcxHeader));
    const std::uint64_t encodable = (data.size() + 1) / 2 * kLongestRun;
    // Pixels per line shrink the bound: only `width` of every `line` decoded indices are kept.
    Decoded result = make_image(width, height, line > 0 ? encodable / std::uint64_t(line) * std::uint64_t(width) : 0);
    if (result.error != DecodeError::none) return result;

    // Stored red, green, blue; kept as _COLOR.
    Palette palette{};
    ByteReader entries(file.last(kPcxPalette));
    for (auto& entry : palette) {
        entry.r = entries.u8();
        entry.g = entries.u8();
        entry.b = entries.u8();
    }

    // One run counter for the whole image: a run may continue past the end of a scan line.
    std::uint8_t* out = result.image.pixels.get();
    std::uint8_t* run_start = out;  // the first pixel of the latest run
    int count = 0;
    _COLOR colour{};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < line; ++x) {
            // A run byte of exactly 0xC0 is a run of no pixels: its index is read and dropped.
            while (count == 0) {
                const std::uint8_t b = data.u8();
                std::uint8_t index = b;
                if (b >= 0xC0) {
                    count = b - 0xC0;
                    index = data.u8();
                } else {
                    count = 1;
                }
                if (!data.ok()) {
                    // The data ended before the image: what is left stays zero. A file cut
                    // short that has the marker ends its data with it, so the pixels that
                    // byte produced are not image either.
                    if (data.size() != 0 && data.bytes().back() == kPcxPaletteMarker) std::fill(run_start, out, 0);
                    return result;
                }
                run_start = out;
                colour = palette[index];
            }
            if (x < width) {
                put(out, colour);
                out += 3;
            }
            --count;
        }
    }
    return result;
}

}  // namespace vexo::raster
