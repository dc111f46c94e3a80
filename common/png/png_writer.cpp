#include "vexo_png/png_writer.hpp"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vexo::png {

namespace {

std::string check(int width, int height, const unsigned char* pixels, std::size_t stride) {
    if (width <= 0 || height <= 0 || pixels == nullptr) return "empty image";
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

// The permissions a file newly created at the path would get: those of the file it
// replaces, else 0666 less the umask.
mode_t ModeFor(const struct stat* existing) {
    if (existing != nullptr) return existing->st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string encode_bgr24(int width, int height, const unsigned char* pixels, std::size_t stride,
                         std::vector<unsigned char>& out, Compression compression) {
    if (std::string error = check(width, height, pixels, stride); !error.empty()) return error;
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* memory = ::open_memstream(&buffer, &size);
    if (memory == nullptr) return Errno("cannot encode in memory");
    std::string error = encode(memory, width, height, pixels, stride, compression);
    if (std::fclose(memory) != 0 && error.empty()) error = Errno("cannot encode in memory");
    if (error.empty()) out.assign(buffer, buffer + size);
    std::free(buffer);
    return error;
}

std::string write_bgr24(const std::string& path, int width, int height, const unsigned char* pixels,
                        std::size_t stride, Compression compression) {
    if (std::string error = check(width, height, pixels, stride); !error.empty()) return error;
    if (path.empty()) return "no file name";
    if (path == "-") {
        std::string error = encode(stdout, width, height, pixels, stride, compression);
        if (error.empty() && std::fflush(stdout) != 0) error = Errno("cannot write to standard output");
        return error;
    }

    struct stat st {};
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return Errno("cannot look at " + path);
    if (exists && !S_ISREG(st.st_mode)) {
        const char* what = S_ISLNK(st.st_mode) ? "a symbolic link" : S_ISDIR(st.st_mode) ? "a folder" : "not a regular file";
        return path + " is " + what + "; it is not replaced";
    }

    // A fresh name in the target's folder, created exclusively (mkstemp never opens an
    // existing file or follows a link), so the rename stays within one file system.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp_name = folder + "." + base + ".XXXXXX";
    std::vector<char> temp(temp_name.begin(), temp_name.end());
    temp.push_back('\0');
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return Errno("cannot create a file beside " + path);
    temp_name = temp.data();
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const std::string error = Errno("cannot write beside " + path);
        ::close(fd);
        ::unlink(temp_name.c_str());
        return error;
    }
    std::string error = encode(file, width, height, pixels, stride, compression);
    if (error.empty() && ::fchmod(fd, ModeFor(exists ? &st : nullptr)) != 0) {
        error = Errno("cannot set the mode of " + temp_name);
    }
    const bool closed = std::fclose(file) == 0;
    if (error.empty() && !closed) error = Errno("cannot write " + path);
    if (error.empty() && std::rename(temp_name.c_str(), path.c_str()) != 0) error = Errno("cannot replace " + path);
    if (!error.empty()) ::unlink(temp_name.c_str());
    return error;
}

}  // namespace vexo::png
