/*
 * Replaces a file by filling a temporary one in the same folder and renaming it over the target.
 * The target is inspected first, then the caller's function writes the contents, and mode, close
 * and rename follow, each only counting while no earlier step has failed. Any failure after the
 * temporary file exists removes it.
 */
#include "vexo_png/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vexo::files {

namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// The permissions a file newly created at the path would get: those of the file it
// replaces, else 0666 less the umask.
mode_t ModeFor(const struct stat* existing) {
    if (existing != nullptr) return existing->st_mode & 07777;
    // The umask can only be read by setting it, hence the second call to restore it. A mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string ReplaceFile(const std::string& path, const std::function<std::string(std::FILE*)>& write) {
    if (path.empty()) return "no file name";
    if (path == "-") {
        std::string error = write(stdout);
        if (error.empty() && std::fflush(stdout) != 0) error = Errno("cannot write to standard output");
        return error;
    }

    // lstat reports a link itself rather than its target, so the link test below can see it.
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
    // For "out/a.png" this gives "out/.a.png.XXXXXX"; without a slash the folder is empty and the
    // name is relative to the current directory.
    std::string temp_name = folder + "." + base + ".XXXXXX";
    std::vector<char> temp(temp_name.begin(), temp_name.end());
    temp.push_back('\0');
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return Errno("cannot create a file beside " + path);
    temp_name = temp.data();
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        // The message is built before close and unlink, which may change errno.
        const std::string error = Errno("cannot write beside " + path);
        ::close(fd);
        ::unlink(temp_name.c_str());
        return error;
    }
    std::string error = write(file);
    // mkstemp creates the file readable by its owner only, so the intended mode is set explicitly.
    if (error.empty() && ::fchmod(fd, ModeFor(exists ? &st : nullptr)) != 0) {
        error = Errno("cannot set the mode of " + temp_name);
    }
    // Closes even after an error, to release the descriptor. Buffered data may only reach the disk
    // here, so a failed close must prevent the rename.
    const bool closed = std::fclose(file) == 0;
    if (error.empty() && !closed) error = Errno("cannot write " + path);
    if (error.empty() && std::rename(temp_name.c_str(), path.c_str()) != 0) error = Errno("cannot replace " + path);
    if (!error.empty()) ::unlink(temp_name.c_str());
    return error;
}

std::string ReplaceFile(const std::string& path, const std::string& bytes) {
    return ReplaceFile(path, [&](std::FILE* file) -> std::string {
        // Empty contents write zero bytes, which matches the size and yields an empty file.
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            return std::string("cannot write ") + path + ": " + std::strerror(errno);
        }
        return {};
    });
}

}  // namespace vexo::files
