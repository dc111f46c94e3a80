// The per-pixel half of the triangle rasteriser: how a span's pixels are depth-tested,
// stepped and shaded. A shader knows one pixel format and colour source; span_scalar() is
// the pixel-by-pixel loop every wider path must match byte for byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vexo::raster::tri {

// Interpolated values: 0 depth, 1 shade, 2 u, 3 v.
enum Attr : int { kDepth = 0, kShade = 1, kU = 2, kV = 3 };

// Depth cells are 16.16 integers behind a float*: copy the bytes, never pun the pointer.
inline std::int32_t load_cell(const unsigned char* cell) {
    std::int32_t v;
    std::memcpy(&v, cell, sizeof v);
    return v;
}
inline void store_cell(unsigned char* cell, std::uint32_t v) { std::memcpy(cell, &v, sizeof v); }

// ---- Shaders: how one pixel's colour is found and stored, per pixel format and source.
// put() gets the texel index (ignored by flat shaders) and the brightness level, already
// inside the table row.

// 16-bit values are stored and read little-endian, the host's own order on every target.
inline void store16(unsigned char* px, std::uint16_t v) { std::memcpy(px, &v, 2); }
inline std::uint16_t load16(const unsigned char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Row = v mod 256; a column outside 0-255 carries into the neighbouring row, the whole
// index wrapping within the 65,536 texels.
inline std::uint32_t texel_index(std::uint32_t u, std::uint32_t v) { return (((v & 0x00FF0000u) << 8) + u) >> 16; }

// Shaders with nothing to prepare.
struct NothingPrepared {};

struct Flat16 {
    static constexpr int kAttrs = 2;
    static constexpr std::ptrdiff_t kBytes = 2;
    static constexpr std::uint32_t kMaxLevel = 31;
    const unsigned short* row;  // the table row of the colour: 32 levels

    // Only the low 16 bits of the colour name a row of a 65,536-row table.
    static Flat16 of(const unsigned short* table, int colour) {
        return {table + (static_cast<std::uint32_t>(colour) & 0xFFFFu) * 32};
    }
    void put(unsigned char* px, std::uint32_t, std::uint32_t level) const { store16(px, row[level]); }

    // The wide paths read the row itself.
    using Prepared = NothingPrepared;
    static constexpr std::int64_t kPrepareSpan = INT64_MAX;
    static void prepare(Prepared&) {}
};

struct Flat24 {
    static constexpr int kAttrs = 2;
    static constexpr std::ptrdiff_t kBytes = 3;
    static constexpr std::uint32_t kMaxLevel = 255;
    const unsigned char* row[3];  // per pixel byte, the 256 levels of its channel value
    const std::uint32_t* packed = nullptr;  // per level the pixel's 3 bytes, once prepared

    // The table is read as 65,536 bytes [channel * 256 + level]; pixel byte 0 takes the
    // channel in bits 16-23, byte 2 the one in bits 0-7.
    static Flat24 of(const unsigned short* table, int colour) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(table);
        const auto c = static_cast<std::uint32_t>(colour);
        return {{bytes + ((c >> 16) & 0xFF) * 256, bytes + ((c >> 8) & 0xFF) * 256, bytes + (c & 0xFF) * 256}};
    }
    void put(unsigned char* px, std::uint32_t, std::uint32_t level) const {
        px[0] = row[0][level];
        px[1] = row[1][level];
        px[2] = row[2][level];
    }

    // Per triangle, for the short-row kernels: the lowest of kLevelWindow levels that hold
    // every level the corners' shades reach, with a margin for rounding, or -1. Only a hint:
    // the kernels still check each group's levels against it.
    static constexpr std::int32_t kLevelWindow = 64;
    std::int32_t level_window = -1;
    void expect(const float* shades) {
        const float low = std::min({shades[0], shades[1], shades[2]});
        const float high = std::max({shades[0], shades[1], shades[2]});
        if (low >= 0.0f && high < 256.0f && high - low < static_cast<float>(kLevelWindow - 4)) {  // false for NaN
            level_window = std::min(std::max(static_cast<std::int32_t>(low) - 2, 0), 256 - kLevelWindow);
        }
    }

    // Per triangle, for the wide paths: the three bytes of every level in one 32-bit value
    // (byte 0 lowest), so a pixel is one lookup. kPad zero entries on either side let a
    // window of up to kPad entries start as far below level 0 or end as far past level 255
    // without a clamp; the levels the window is read for are always inside the row.
    struct Prepared {
        static constexpr int kPad = 32;
        Prepared() {}  // left unfilled until prepare()
        alignas(64) std::uint32_t entries[kPad + 256 + kPad];
    };
    static constexpr std::int64_t kPrepareSpan = 24;  // shorter spans do not repay the table
    // At most once per triangle. On the 32-bit target it stays out of line: inlined, it makes
    // the span call too big to be inlined into the row walk (measured; 64-bit code is faster
    // with it inline).
#if defined(__i386__)
    [[gnu::noinline]]
#endif
    void prepare(Prepared& p) {
        std::uint32_t* const levels = p.entries + Prepared::kPad;
        std::memset(p.entries, 0, sizeof(std::uint32_t) * Prepared::kPad);
        std::memset(levels + 256, 0, sizeof(std::uint32_t) * Prepared::kPad);
        pack_levels(0, 256, levels);
        packed = levels;
    }

    // Levels first to first + count - 1 (count a multiple of 16) as the prepared table packs
    // them, into `out` (16-byte aligned).
    void pack_levels(std::int32_t first, std::int32_t count, std::uint32_t* out) const {
#ifdef __SSE2__
        // Sixteen levels a step: byte pairs (0, 1), then byte 2 and a zero beside them.
        const __m128i zero = _mm_setzero_si128();
        for (std::int32_t l = 0; l < count; l += 16) {
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[0] + first + l));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[1] + first + l));
            const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[2] + first + l));
            const __m128i lo01 = _mm_unpacklo_epi8(b0, b1), hi01 = _mm_unpackhi_epi8(b0, b1);
            const __m128i lo2 = _mm_unpacklo_epi8(b2, zero), hi2 = _mm_unpackhi_epi8(b2, zero);
            auto* to = reinterpret_cast<__m128i*>(out + l);
            _mm_store_si128(to, _mm_unpacklo_epi16(lo01, lo2));
            _mm_store_si128(to + 1, _mm_unpackhi_epi16(lo01, lo2));
            _mm_store_si128(to + 2, _mm_unpacklo_epi16(hi01, hi2));
            _mm_store_si128(to + 3, _mm_unpackhi_epi16(hi01, hi2));
        }
#else
        for (std::int32_t l = first; l < first + count; ++l) {
            out[l - first] = row[0][l] | std::uint32_t{row[1][l]} << 8 | std::uint32_t{row[2][l]} << 16;
        }
#endif
    }
};

struct Textured16 {
    static constexpr int kAttrs = 4;
    static constexpr std::ptrdiff_t kBytes = 2;
    static constexpr std::uint32_t kMaxLevel = 31;
    const unsigned short* table;   // [texel * 32 + level]
    const unsigned char* texture;  // 65,536 texels of 2 bytes

    void put(unsigned char* px, std::uint32_t index, std::uint32_t level) const {
        store16(px, table[std::size_t{load16(texture + 2 * std::size_t{index})} * 32 + level]);
    }
    using Prepared = NothingPrepared;
    static constexpr std::int64_t kPrepareSpan = INT64_MAX;
    static void prepare(Prepared&) {}
};

struct Textured24 {
    static constexpr int kAttrs = 4;
    static constexpr std::ptrdiff_t kBytes = 3;
    static constexpr std::uint32_t kMaxLevel = 255;
    const unsigned char* bytes;    // [channel * 256 + level]
    const unsigned char* texture;  // 65,536 texels of 3 bytes, kept in pixel byte order

    // The level's column of the table, then one entry 256 bytes per channel value on: no
    // per-channel addition of the level. The three loads come before the stores, which could
    // alias the texture for all the compiler knows.
    void put(unsigned char* px, std::uint32_t index, std::uint32_t level) const {
        const unsigned char* t = texture + 3 * std::size_t{index};
        const unsigned char* column = bytes + level;
        const unsigned char c0 = column[std::size_t{t[0]} << 8], c1 = column[std::size_t{t[1]} << 8],
                            c2 = column[std::size_t{t[2]} << 8];
        px[0] = c0;
        px[1] = c1;
        px[2] = c2;
    }
    // The same from the 4 bytes at texture + `before`, the byte before the texel: channel
    // k's value times 256 is bits 8 to 15 of the word shifted right by 8k.
    void put_word(unsigned char* px, std::uint32_t before, std::uint32_t level) const {
        std::uint32_t w;
        std::memcpy(&w, texture + before, 4);
        const unsigned char* column = bytes + level;
        const unsigned char c0 = column[w & 0xFF00u], c1 = column[(w >> 8) & 0xFF00u], c2 = column[(w >> 16) & 0xFF00u];
        px[0] = c0;
        px[1] = c1;
        px[2] = c2;
    }
    using Prepared = NothingPrepared;
    static constexpr std::int64_t kPrepareSpan = INT64_MAX;
    static void prepare(Prepared&) {}
};

// Brightness level from a 16.16 shade, kept inside the table row: a shade that rounding
// carried just below zero, or a saturated one, must not index outside it.
template <class Shader>
inline std::uint32_t level_of(std::uint32_t s) {
    if (static_cast<std::int32_t>(s) < 0) return 0;
    return std::min(s >> 16, Shader::kMaxLevel);
}

// Whether every shade of an n-pixel span (n >= 1) lies inside the table row, so that its
// level is just the upper 16 bits: the shade is linear along the span, so its first and
// last values decide, taken exactly in 64 bits, where no step can wrap unseen.
template <class Shader>
inline bool levels_in_row(std::uint32_t s, std::uint32_t ds, std::int64_t n) {
    constexpr std::int64_t top = (std::int64_t{Shader::kMaxLevel} + 1) * 65536 - 1;
    const std::int64_t first = static_cast<std::int32_t>(s);
    const std::int64_t last = first + (n - 1) * std::int64_t{static_cast<std::int32_t>(ds)};
    return first >= 0 && first <= top && last >= 0 && last <= top;
}

// One span's pixels: 16.16 values at its first pixel and their steps, in wrapping 32-bit
// arithmetic (pixel k has start + k * step).
struct Span {
    unsigned char* px;
    unsigned char* cell;
    std::ptrdiff_t n;
    std::uint32_t a[4];
    std::uint32_t d[4];
    // Bytes from px and cell to the same column a few drawn rows down, where a kernel may
    // fetch ahead; 0 where those rows lie outside the buffers.
    std::ptrdiff_t px_ahead = 0, cell_ahead = 0;
};

// The span pixel by pixel; InRow: the caller knows every level lies inside the table row.
// Each attribute is a scalar of its own, so none goes through memory from pixel to pixel.
template <class Shader, bool InRow>
inline void span_scalar(const Shader& shader, const Span& span, std::ptrdiff_t first = 0) {
    constexpr bool kTextured = Shader::kAttrs > kU;
    const Shader sh = shader;  // a local copy: the byte stores below could alias *this
    unsigned char* px = span.px + first * Shader::kBytes;
    unsigned char* cell = span.cell + first * 4;
    const auto skipped = static_cast<std::uint32_t>(first);
    auto start = [&](int k) { return span.a[k] + skipped * span.d[k]; };
    std::uint32_t z = start(kDepth), s = start(kShade), u = kTextured ? start(kU) : 0, v = kTextured ? start(kV) : 0;
    for (std::ptrdiff_t x = first; x < span.n; ++x) {
        if (static_cast<std::int32_t>(z) > load_cell(cell)) {
            store_cell(cell, z);
            const std::uint32_t level = InRow ? s >> 16 : level_of<Shader>(s);
            sh.put(px, kTextured ? texel_index(u, v) : 0, level);
        }
        z += span.d[kDepth];  // 32-bit wrapping steps
        s += span.d[kShade];
        if constexpr (kTextured) {
            u += span.d[kU];
            v += span.d[kV];
        }
        px += Shader::kBytes;
        cell += 4;
    }
}

}  // namespace vexo::raster::tri
