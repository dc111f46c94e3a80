/*
 * Turns rows of blue, green, red pixels into a PNG through libpng's simplified write API. Both
 * public functions reject unusable dimensions or strides first, then share one encoder that writes
 * to a C stream: a growing memory buffer for the in-memory form, the stream handed over by
 * ReplaceFile for the file form. Errors travel back as text, an empty string meaning success.
 */
#include "vexo_png/png_writer.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vexo_png/replace_file.hpp"

namespace vexo::png {

namespace {

std::string check(int width, int height, const unsigned char* pixels, std::size_t stride) {
    if (width <= 0 || height <= 0 || pixels == nullptr) return "empty image";
    // A width of 5 needs a stride of at least 15. The upper bound keeps the later cast to
    // png_int_32 from going negative, which libpng would take as rows stored bottom-up.
    if (stride < std::size_t{3} * static_cast<std::size_t>(width) || stride > 0x7FFFFFFF)
        return "row stride does not fit the width";
    return {};
}

// Encodes straight into `file` (one compression pass); the simplified API reports errors
// in image.message instead of a longjmp.
std::string encode(std::FILE* file, int width, int height, const unsigned char* pixels, std::size_t stride,
                   Compression compression) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGR;
    if (compression == Compression::kFast) image.flags |= PNG_IMAGE_FLAG_FAST;
    const auto row = static_cast<png_int_32>(stride);
    if (png_image_write_to_stdio(&image, file, 0, pixels, row, nullptr) != 0) return {};
    std::string message = image.message;
    png_image_free(&image);
    return message.empty() ? "PNG encoding failed" : message;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string encode_bgr24(int width, int height, const unsigned char* pixels, std::size_t stride,
                         std::vector<unsigned char>& out, Compression compression) {
    if (std::string error = check(width, height, pixels, stride); !error.empty()) return error;
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* memory = ::open_memstream(&buffer, &size);
    if (memory == nullptr) return Errno("cannot encode in memory");
    std::string error = encode(memory, width, height, pixels, stride, compression);
    // Closing flushes the stream and settles buffer and size, so it must come before the copy. An
    // encoding error takes precedence over a close error, and out is left untouched on either.
    if (std::fclose(memory) != 0 && error.empty()) error = Errno("cannot encode in memory");
    if (error.empty()) out.assign(buffer, buffer + size);
    std::free(buffer);
    return error;
}

std::string write_bgr24(const std::string& path, int width, int height, const unsigned char* pixels,
                        std::size_t stride, Compression compression) {
    if (std::string error = check(width, height, pixels, stride); !error.empty()) return error;
    return files::ReplaceFile(path, [&](std::FILE* file) {
        return encode(file, width, height, pixels, stride, compression);
    });
}

}  // namespace vexo::png
