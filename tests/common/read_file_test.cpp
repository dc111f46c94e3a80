// Reading a whole file into either buffer kind: the same bytes, whatever the size and
// whether or not the file reports one.
#include "vexo_common/byte_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> seeded_bytes(std::size_t n) {
    std::mt19937 random(static_cast<unsigned>(n));
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

template <class Buffer>
std::vector<std::uint8_t> as_vector(const Buffer& b) {
    return std::vector<std::uint8_t>(b.data(), b.data() + b.size());
}

TEST(ReadWholeFile, BothBuffersHoldExactlyTheFile) {
    const fs::path dir = fs::temp_directory_path() / ("read_file_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Empty, one byte, exactly one and a few bytes past the reader's 64 KiB chunk, and large.
    for (const std::size_t size : {0u, 1u, 65536u, 65539u, 3000001u}) {
        SCOPED_TRACE(size);
        const auto bytes = seeded_bytes(size);
        const fs::path p = dir / "f.bin";
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
        const auto plain = vexo::read_whole_file(p.string().c_str());
        const auto unset = vexo::read_whole_file<vexo::FileBytes>(p.string().c_str());
        ASSERT_TRUE(plain && unset);
        EXPECT_EQ(*plain, bytes);
        EXPECT_EQ(unset->size(), size);
        EXPECT_EQ(as_vector(*unset), bytes);
    }
    fs::remove_all(dir);
}

TEST(ReadWholeFile, FileWithoutASizeIsReadToItsEnd) {
    // /proc files report size 0 and are read in chunks until the stream ends.
    const auto plain = vexo::read_whole_file("/proc/self/maps");
    const auto unset = vexo::read_whole_file<vexo::FileBytes>("/proc/self/maps");
    ASSERT_TRUE(plain && unset);
    EXPECT_GT(unset->size(), 0u);
    const std::string text(reinterpret_cast<const char*>(unset->data()), unset->size());
    EXPECT_NE(text.find("[stack]"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST(ReadWholeFile, NothingForWhatCannotBeRead) {
    for (const char* path : {static_cast<const char*>(nullptr), "/no/such/file", "/"}) {
        SCOPED_TRACE(path ? path : "null");
        EXPECT_FALSE(vexo::read_whole_file(path));
        EXPECT_FALSE(vexo::read_whole_file<vexo::FileBytes>(path));
    }
}

TEST(FileBytes, GrowingKeepsTheBytesHeld) {
    vexo::FileBytes b;
    EXPECT_TRUE(b.empty());
    b.resize(3);
    b.data()[0] = 1, b.data()[1] = 2, b.data()[2] = 3;
    b.resize(100000);  // past the capacity: moved
    EXPECT_EQ(b.size(), 100000u);
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin(), b.begin() + 3)), (std::vector<std::uint8_t>{1, 2, 3}));
    b.resize(2);
    b.resize(50);  // within the capacity: the first two stay
    EXPECT_EQ(b.data()[0], 1);
    EXPECT_EQ(b.data()[1], 2);
    const std::span<const std::uint8_t> view = b;
    EXPECT_EQ(view.size(), 50u);
    EXPECT_EQ(view.data(), b.data());
}

}  // namespace
