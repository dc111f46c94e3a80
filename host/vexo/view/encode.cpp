// JPEG through libjpeg-turbo, BMP by hand (a header and the rows).
#include "encode.hpp"

#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>

#include <jpeglib.h>

namespace vexo::view {

namespace {

// libjpeg reports fatal errors through a callback that must not return; compressing a
// well-formed in-memory image cannot fail, so such an error ends the program loudly rather
// than unwinding through C frames.
[[noreturn]] void JpegFatal(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    std::fprintf(stderr, "vexo view: JPEG encoder failed: %s\n", message);
    std::abort();
}

void PutLe(std::string& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string EncodeJpeg(const cli::Image& image, int quality) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    errors.error_exit = JpegFatal;
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.dct_method = JDCT_IFAST;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = reinterpret_cast<JSAMPROW>(const_cast<char*>(image.bgr.data()) + info.next_scanline * image.stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::string EncodeBmp(const cli::Image& image) {
    constexpr std::size_t kHeader = 14 + 40;
    const std::size_t row = (3 * static_cast<std::size_t>(image.width) + 3) & ~std::size_t{3};
    const std::size_t pixels = row * static_cast<std::size_t>(image.height);
    std::string out(kHeader + pixels, '\0');
    out[0] = 'B';
    out[1] = 'M';
    PutLe(out, 2, static_cast<std::uint32_t>(kHeader + pixels), 4);
    PutLe(out, 10, kHeader, 4);
    PutLe(out, 14, 40, 4);
    PutLe(out, 18, static_cast<std::uint32_t>(image.width), 4);
    PutLe(out, 22, static_cast<std::uint32_t>(image.height), 4);
    PutLe(out, 26, 1, 2);   // planes
    PutLe(out, 28, 24, 2);  // bits per pixel
    PutLe(out, 34, static_cast<std::uint32_t>(pixels), 4);
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(out.data() + kHeader + row * static_cast<std::size_t>(image.height - 1 - y),
                    image.bgr.data() + image.stride * static_cast<std::size_t>(y), 3 * static_cast<std::size_t>(image.width));
    }
    return out;
}

}  // namespace vexo::view
