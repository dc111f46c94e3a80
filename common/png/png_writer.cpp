#include "vexo_png/png_writer.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vexo::png {

namespace {

std::string check(int width, int height, const unsigned char* pixels, std::size_t stride) {
    if (width <= 0 || height <= 0 || pixels == nullptr) return "empty image";
    if (stride < std::size_t{3} * static_cast<std::size_t>(width) || stride > 0x7FFFFFFF)
        return "row stride does not fit the width";
    return {};
}

std::string encode(int width, int height, const unsigned char* pixels, std::size_t stride,
                   std::vector<unsigned char>& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGR;
    // The simplified API reports errors in image.message instead of a longjmp.
    png_alloc_size_t size = 0;
    const auto row = static_cast<png_int_32>(stride);
    if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels, row, nullptr)) {
        out.resize(size);
        if (png_image_write_to_memory(&image, out.data(), &size, 0, pixels, row, nullptr)) {
            out.resize(size);
            return {};
        }
    }
    std::string message = image.message;
    png_image_free(&image);
    return message.empty() ? "PNG encoding failed" : message;
}

}  // namespace

std::string encode_bgr24(int width, int height, const unsigned char* pixels, std::size_t stride,
                         std::vector<unsigned char>& out) {
    if (std::string error = check(width, height, pixels, stride); !error.empty()) return error;
    return encode(width, height, pixels, stride, out);
}

std::string write_bgr24(const std::string& path, int width, int height, const unsigned char* pixels,
                        std::size_t stride) {
    if (std::string error = check(width, height, pixels, stride); !error.empty()) return error;
    std::vector<unsigned char> bytes;
    if (std::string error = encode(width, height, pixels, stride, bytes); !error.empty()) return error;

    // Write beside the target and rename, so a failed write leaves an older file intact.
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return "cannot create " + temp + ": " + std::strerror(errno);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string error = std::strerror(errno);
        std::remove(temp.c_str());
        return "cannot write " + path + ": " + error;
    }
    return {};
}

}  // namespace vexo::png
