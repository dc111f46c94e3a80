// Little-endian byte sink for the format writers of the importer tests, samples and
// benchmarks: fixtures are built field by field, next to the assertion they serve.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vexo::test {

class LeBytes {
public:
    std::vector<std::uint8_t> bytes;

    LeBytes& u8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    LeBytes& i16(std::int16_t v) { return put(static_cast<std::uint16_t>(v), 2); }
    LeBytes& i32(std::int32_t v) { return put(static_cast<std::uint32_t>(v), 4); }
    LeBytes& f32(float v) { return put(std::bit_cast<std::uint32_t>(v), 4); }
    LeBytes& f64(double v) { return put(std::bit_cast<std::uint64_t>(v), 8); }
    // text in a field of exactly n bytes: cut to n, NUL-padded.
    LeBytes& field(std::string_view text, std::size_t n) {
        const std::size_t len = std::min(text.size(), n);
        bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(len));
        bytes.insert(bytes.end(), n - len, 0);
        return *this;
    }
    // Overwrites an int32 already written at offset.
    void patch_i32(std::size_t offset, std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (std::size_t i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(u >> (8 * i));
    }
    [[nodiscard]] std::size_t size() const { return bytes.size(); }

private:
    LeBytes& put(std::uint64_t v, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
};

}  // namespace vexo::test
