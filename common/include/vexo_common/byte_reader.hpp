// Bounded little-endian reader over bytes that came from a file.
//
// Every read either succeeds completely or fails and leaves the reader failed; a failed
// reader returns zeros and never touches memory outside its span. Parsers therefore read
// a whole record, then check ok() once. Child readers are clamped to their parent.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexo {

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> bytes) : data_(bytes) {}

    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] std::size_t size() const { return data_.size(); }
    [[nodiscard]] std::size_t offset() const { return pos_; }
    [[nodiscard]] std::size_t remaining() const { return data_.size() - pos_; }
    [[nodiscard]] bool at_end() const { return pos_ >= data_.size(); }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return data_; }

    // True when count records of size bytes each fit in what remains (no overflow).
    [[nodiscard]] bool can_hold(std::uint64_t count, std::uint64_t size) const {
        if (size != 0 && count > UINT64_MAX / size) return false;
        return count * size <= remaining();
    }

    bool seek(std::size_t offset) {
        if (!ok_ || offset > data_.size()) return fail();
        pos_ = offset;
        return true;
    }

    bool skip(std::size_t n) {
        if (!ok_ || n > remaining()) return fail();
        pos_ += n;
        return true;
    }

    // Copies n bytes; on failure the destination is zero-filled.
    bool read_bytes(void* out, std::size_t n) {
        if (!ok_ || n > remaining()) {
            if (n != 0) std::memset(out, 0, n);
            return fail();
        }
        if (n != 0) std::memcpy(out, data_.data() + pos_, n);
        pos_ += n;
        return true;
    }

    // The next n bytes as a view, empty on failure.
    std::span<const std::uint8_t> view(std::size_t n) {
        if (!ok_ || n > remaining()) {
            fail();
            return {};
        }
        auto out = data_.subspan(pos_, n);
        pos_ += n;
        return out;
    }

    std::uint8_t u8() { return read_le<std::uint8_t>(); }
    std::uint16_t u16() { return read_le<std::uint16_t>(); }
    std::uint32_t u32() { return read_le<std::uint32_t>(); }
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
    std::uint64_t u64() { return read_le<std::uint64_t>(); }
    double f64() { return std::bit_cast<double>(u64()); }

    // A string stored in a field of exactly n bytes: up to the first NUL inside the field.
    std::string fixed_string(std::size_t n) {
        auto field = view(n);
        std::size_t len = 0;
        while (len < field.size() && field[len] != 0) ++len;
        return std::string(reinterpret_cast<const char*>(field.data()), len);
    }

    // A NUL-terminated string of at most max_len characters; the NUL is consumed.
    // Fails when no NUL appears within max_len + 1 bytes or before the end.
    std::string c_string(std::size_t max_len = SIZE_MAX - 1) {
        if (!ok_) return {};
        // Looks at max_len + 1 bytes at most, and never past the end.
        const std::size_t limit = remaining() <= max_len ? remaining() : max_len + 1;
        for (std::size_t i = 0; i < limit; ++i) {
            if (data_[pos_ + i] == 0) {
                std::string out(reinterpret_cast<const char*>(data_.data() + pos_), i);
                pos_ += i + 1;
                return out;
            }
        }
        fail();
        return {};
    }

    // Bytes up to the first NUL, which is consumed, or up to the end when there is none;
    // for strings whose chunk or record bounds them rather than a fixed field.
    std::string string_to_nul() {
        if (!ok_) return {};
        std::size_t len = 0;
        while (pos_ + len < data_.size() && data_[pos_ + len] != 0) ++len;
        std::string out;
        if (len != 0) out.assign(reinterpret_cast<const char*>(data_.data() + pos_), len);
        pos_ += len + (pos_ + len < data_.size() ? 1 : 0);
        return out;
    }

    // A reader over the next n bytes (clamped to what remains, which fails this reader);
    // this reader moves past them.
    ByteReader child(std::size_t n) {
        if (!ok_ || n > remaining()) {
            fail();
            ByteReader failed;
            failed.ok_ = false;
            return failed;
        }
        ByteReader sub(data_.subspan(pos_, n));
        pos_ += n;
        return sub;
    }

    bool fail() {
        ok_ = false;
        return false;
    }

private:
    template <typename T>
    T read_le() {
        std::uint8_t raw[sizeof(T)];
        if (!read_bytes(raw, sizeof(T))) return T{};
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{raw[i]} << (8 * i);
        return static_cast<T>(v);
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// A byte buffer for file contents that, unlike std::vector, leaves the bytes it grows by
// unset: the read that follows fills them, and zeroing a large file first costs a pass
// over it. Only the bytes below size() are ever read.
class FileBytes {
public:
    FileBytes() = default;

    [[nodiscard]] const std::uint8_t* data() const noexcept { return data_.get(); }
    [[nodiscard]] std::uint8_t* data() noexcept { return data_.get(); }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] const std::uint8_t* begin() const noexcept { return data_.get(); }
    [[nodiscard]] const std::uint8_t* end() const noexcept { return data_.get() + size_; }
    operator std::span<const std::uint8_t>() const noexcept { return {data_.get(), size_}; }

    // n bytes, the first min(n, size()) kept and the rest unset; growing past the
    // capacity at least doubles it. Throws std::bad_alloc.
    void resize(std::size_t n) {
        if (n > capacity_) {
            const std::size_t capacity = std::max(n, 2 * capacity_);
            auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
            if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_);
            data_ = std::move(grown);
            capacity_ = capacity;
        }
        size_ = n;
    }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The whole file in memory, or nothing when it cannot be opened or read. The size is
// taken from the stream, so a file that shrinks while read yields what was read. Buffer
// is std::vector<std::uint8_t> or FileBytes (resize, data, size).
template <class Buffer = std::vector<std::uint8_t>>
std::optional<Buffer> read_whole_file(const char* path) {
    if (path == nullptr) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Buffer bytes;
    // Read straight into the buffer. The stream's size only sizes the first read (one read
    // for a file that does not change): special files report no size or a nonsensical one,
    // so the hint is capped and reading goes on in chunks until the stream ends.
    constexpr std::size_t kChunk = 65536;
    constexpr std::streamoff kMaxHint = std::streamoff{1} << 28;
    std::size_t chunk = kChunk;
    if (in.seekg(0, std::ios::end)) {
        const std::streamoff size = in.tellg();
        if (size > 0 && size <= kMaxHint) chunk = static_cast<std::size_t>(size);
        if (!in.seekg(0, std::ios::beg)) return std::nullopt;
    }
    in.clear();
    for (; in; chunk = kChunk) {
        const std::size_t held = bytes.size();
        bytes.resize(held + chunk);
        in.read(reinterpret_cast<char*>(bytes.data() + held), static_cast<std::streamsize>(chunk));
        bytes.resize(held + static_cast<std::size_t>(in.gcount()));
        // A read that filled its chunk may have reached the end exactly: look before growing,
        // as a growth moves every byte read so far.
        if (in && in.peek() == std::ifstream::traits_type::eof()) break;
    }
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace vexo
