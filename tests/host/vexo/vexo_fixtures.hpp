// What the vexo command tests share: running the built program, reading the PNG it wrote,
// writing small models and texture images into a scratch folder.
#pragma once

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vexo_writers/bvn_writer.hpp"
#include "vexo_writers/texture_files.hpp"

extern char** environ;

namespace vexo::test::cli {

namespace fs = std::filesystem;

inline fs::path BinDir() { return VEXO_BIN_DIR; }
inline fs::path SamplesDir() { return fs::path(VEXO_SOURCE_DIR) / "samples"; }

struct Outcome {
    int exit_code = -1;
    std::string out, err;
};

inline std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder of its own per test, removed afterwards.
class Scratch {
public:
    Scratch() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        dir_ = fs::temp_directory_path() / ("vexo_cli_" + std::to_string(::getpid())) / name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& dir() const { return dir_; }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

private:
    fs::path dir_;
};

// A scene in a .bvn file of the scratch folder; returns its path.
inline fs::path WriteModel(const Scratch& s, const std::string& name, const bvn::File& f) {
    WriteFile(s / name, bvn::write(f));
    return s / name;
}

// Runs bin/vexo with `args` (no shell), the working directory unchanged.
inline Outcome RunVexo(const std::vector<std::string>& args, const fs::path& scratch) {
    const fs::path out_file = scratch / "stdout.txt", err_file = scratch / "stderr.txt";
    const std::string program = (BinDir() / "vexo").string();
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Outcome o;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) o.exit_code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    o.out = Slurp(out_file);
    o.err = Slurp(err_file);
    return o;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    bool ok = false;

    Pixel at(int x, int y) const {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    int Count(const std::function<bool(Pixel)>& keep) const {
        int n = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) n += keep(at(x, y)) ? 1 : 0;
        }
        return n;
    }
};

inline Picture ReadPng(const fs::path& path) {
    Picture pic;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
    image.format = PNG_FORMAT_RGB;
    pic.width = static_cast<int>(image.width);
    pic.height = static_cast<int>(image.height);
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    pic.ok = png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr) != 0;
    return pic;
}

// The background the command draws unless told otherwise.
inline constexpr Pixel kBackground{40, 44, 52};

// Colour classes of shaded pixels: one channel clearly above the other two.
inline bool Reddish(Pixel p) { return p.r > 60 && p.r > 2 * p.g + 10 && p.r > 2 * p.b + 10; }
inline bool Greenish(Pixel p) { return p.g > 60 && p.g > 2 * p.r + 10 && p.g > 2 * p.b + 10; }
inline bool Bluish(Pixel p) { return p.b > 60 && p.b > 2 * p.r + 10 && p.b > 2 * p.g + 10; }

// Face colours as the host reads them: red in bits 0-7, blue in bits 16-23.
inline constexpr std::int32_t kRed = 0x0000FF;
inline constexpr std::int32_t kGreen = 0x00FF00;
inline constexpr std::int32_t kBlue = 0xFF0000;

// A square of two faces in the plane z = `z`, centred on (cx, cy), `size` on a side.
inline void AddSquare(bvn::File& f, double cx, double cy, double z, double size, std::int32_t colour,
                      std::int32_t texture_mode = 1) {
    const auto base = static_cast<std::int32_t>(f.points.size());
    const double h = size / 2;
    f.points.push_back({cx - h, cy - h, z});
    f.points.push_back({cx + h, cy - h, z});
    f.points.push_back({cx + h, cy + h, z});
    f.points.push_back({cx - h, cy + h, z});
    // Texture corners: the whole block, v downward while y is up.
    bvn::Face a{{base, base + 1, base + 2}, colour, texture_mode, 0, {0, 255, 255, 255, 255, 0}};
    bvn::Face b{{base, base + 2, base + 3}, colour, texture_mode, 0, {0, 255, 255, 0, 0, 0}};
    f.faces.push_back(a);
    f.faces.push_back(b);
}

}  // namespace vexo::test::cli
