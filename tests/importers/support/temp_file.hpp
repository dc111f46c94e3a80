// A fixture written to a file of its own for a test that needs a path; removed again
// when the object dies.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace vexo::test {

class TempFile {
public:
    TempFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        static int serial = 0;
        path_ = ::testing::TempDir() + "/vexo_" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + "_" + name;
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good()) << "cannot write " << path_;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    [[nodiscard]] const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

}  // namespace vexo::test
