// Writes the bundled MD2 and Borvin samples (see md2_bvn_samples.hpp) into a folder.
// Usage: make_md2_bvn_samples <dir>
#include <cstdio>
#include <string>
#include <vector>

#include "vexo_writers/md2_bvn_samples.hpp"

namespace {

// Succeeds only if the whole vector was written and fclose(), which flushes what is still
// buffered, reported no error.
bool Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        // Wrong usage exits with 2, a failed write with 1, so a build script can tell them apart.
        return 2;
    }
    const std::string dir = argv[1];
    // The samples are all built in memory before the first file is opened.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } files[] = {
        {"gem.md2", vexo::samples::GemMd2()},
        {"gem.pcx", vexo::samples::GemTexture()},
        {"box.bvn", vexo::samples::BoxBvn()},
        {"box.pcx", vexo::samples::BoxTexture()},
    };
    for (const auto& f : files) {
        // Stops at the first failure; files saved before it stay in the folder.
        if (!Save(dir + "/" + f.name, f.bytes)) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), f.name);
            return 1;
        }
    }
    return 0;
}
