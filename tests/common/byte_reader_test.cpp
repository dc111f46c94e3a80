// The bounded reader's string reads at the edges of their limits and of the buffer.
#include "vexo_common/byte_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using vexo::ByteReader;

// The bytes sit at the very end of a heap block of their own size, so a read one byte past
// them is caught by the sanitizers and valgrind.
struct ExactBuffer {
    std::unique_ptr<std::uint8_t[]> memory;
    std::size_t size;
    explicit ExactBuffer(const std::string& text) : memory(new std::uint8_t[text.size()]), size(text.size()) {
        std::copy(text.begin(), text.end(), memory.get());
    }
    ByteReader reader() const { return ByteReader({memory.get(), size}); }
};

TEST(ByteReaderCString, StopsAtTheLimitAndTheEnd) {
    const struct {
        const char* name;
        std::string bytes;
        std::size_t max_len;
        bool ok;
        std::string text;
        std::size_t offset_after;
    } cases[] = {
        {"remaining equals the limit, no NUL", "abc", 3, false, "", 0},
        {"remaining below the limit, no NUL", "ab", 3, false, "", 0},
        {"remaining above the limit, no NUL", "abcde", 3, false, "", 0},
        {"NUL right after max_len characters", std::string("abc\0", 4), 3, true, "abc", 4},
        {"NUL one byte too late", std::string("abcd\0", 5), 3, false, "", 0},
        {"NUL first", std::string("\0x", 2), 0, true, "", 1},
        {"empty buffer", "", 5, false, "", 0},
        {"default limit, NUL last", std::string("hello\0", 6), SIZE_MAX - 1, true, "hello", 6},
        {"largest limit, no NUL", "hello", SIZE_MAX, false, "", 0},
    };
    for (const auto& c : cases) {
        const ExactBuffer buffer(c.bytes);
        ByteReader reader = buffer.reader();
        EXPECT_EQ(reader.c_string(c.max_len), c.text) << c.name;
        EXPECT_EQ(reader.ok(), c.ok) << c.name;
        EXPECT_EQ(reader.offset(), c.offset_after) << c.name;
    }
}

TEST(ByteReaderCString, AFailedReaderReadsNothing) {
    const ExactBuffer buffer(std::string("ab\0", 3));
    ByteReader reader = buffer.reader();
    reader.skip(4);
    EXPECT_EQ(reader.c_string(8), "");
    EXPECT_FALSE(reader.ok());
}

}  // namespace
