// Span kernels eight pixels at a time with AVX2, compiled for it here alone and run only on
// CPUs that report it (span_level.cpp).
//
// Flat colours have kernels of their own: the colour lookup is a register permute (16-bit:
// over the table row itself, held in two vectors; 24-bit: over a window of levels packed
// three bytes an entry), a group where only some pixels pass blends its bytes with the ones
// in the buffer, and a span's last, partial group is a full one ending at its last pixel
// (rows of a batch: a masked one). Its pixels that an earlier group already drew now hold an
// equal depth, which does not pass again, so each pixel is still drawn at most once.
// Textured spans take the group loop of span_wide.hpp.
#include <immintrin.h>

#include <type_traits>

#include "triangles/spans.hpp"
#include "triangles/target.hpp"

VEXO_TARGET_BEGIN_AVX2

namespace vexo::raster::tri {
namespace {

struct Lanes {
    using V = __m256i;
    static constexpr int kN = 8;

    static V load(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
    static void store(void* p, V v) { _mm256_storeu_si256(static_cast<V*>(p), v); }
    static void store_aligned(void* p, V v) { _mm256_store_si256(static_cast<V*>(p), v); }
    static V set1(std::uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
    static V ramp(std::uint32_t a, std::uint32_t d) {
        return _mm256_add_epi32(set1(a), _mm256_mullo_epi32(set1(d), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    }
    static V add(V a, V b) { return _mm256_add_epi32(a, b); }
    static V greater(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
    static V equal(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    static unsigned mask(V m) { return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(m))); }
    static V select(V m, V a, V b) { return _mm256_blendv_epi8(b, a, m); }
    static V level_in_row(V s) { return _mm256_srli_epi32(s, 16); }
    template <std::uint32_t Max>
    static V level_clamped(V s) {
        const V non_negative = _mm256_andnot_si256(_mm256_srai_epi32(s, 31), s);
        return _mm256_min_epu32(_mm256_srli_epi32(non_negative, 16), _mm256_set1_epi32(Max));
    }
    static V texel_index(V u, V v) {
        const V row = _mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x00FF0000)), 8);
        return _mm256_srli_epi32(_mm256_add_epi32(row, u), 16);
    }

    // Textured pixels are shaded one by one (gathering texels and shades measured slower).
    template <class Shader>
    static bool put_group(const Shader&, unsigned char*, bool, V) {
        return false;
    }
};

}  // namespace
}  // namespace vexo::raster::tri

#include "triangles/span_wide.hpp"

namespace vexo::raster::tri {
namespace {

using V = __m256i;
constexpr int kN = 8;

// Lane k takes the sign bit of its 32-bit lane from a: blendv_ps reads nothing else.
inline V pick(V when_clear, V when_set, V a) {
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(when_clear), _mm256_castsi256_ps(when_set), _mm256_castsi256_ps(a)));
}

// Depth test and write of a full group: the lanes that pass. A passing lane's depth is the
// larger one, so the write is a signed maximum.
inline V depth_pass(unsigned char* cell, V depth, unsigned& mask) {
    const V old = Lanes::load(cell);
    const V pass = _mm256_cmpgt_epi32(depth, old);
    mask = Lanes::mask(pass);
    if (mask != 0) Lanes::store(cell, _mm256_max_epi32(depth, old));
    return pass;
}

// The same for a group of a row whose lanes past `live` lie past the row's end: their cells
// are written back as read. Always: the cells are written even where no lane passes.
template <bool Always = false>
inline V live_depth_pass(unsigned char* cell, V live, V depth, unsigned& mask) {
    const V old = Lanes::load(cell);
    const V pass = _mm256_and_si256(live, _mm256_cmpgt_epi32(depth, old));
    mask = Lanes::mask(pass);
    if (Always || mask != 0) Lanes::store(cell, Lanes::select(pass, depth, old));
    return pass;
}

// The low 16 bits of every lane, as eight words.
inline __m128i low_words(V v) {
    const V two = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                   0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, two), 0x08));
}

// The low 3 bytes of every lane as 24 bytes: per half to its first 12 bytes, then both
// halves side by side (bytes 24-31 are left over).
inline V low_triples(V v) {
    const V three = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                     0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, three), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
}

// A group's eight 16-bit pixels, those of the lanes in `pass` from `words` (mask: its bits).
inline void store_words(unsigned char* px, __m128i words, V pass, unsigned mask) {
    auto* out = reinterpret_cast<__m128i*>(px);
    if (mask != 0xFF) words = _mm_blendv_epi8(_mm_loadu_si128(out), words, low_words(pass));
    _mm_storeu_si128(out, words);
}

// A group's eight 24-bit pixels, those of the lanes in `pass` from `bytes` (low_triples()).
inline void store_triples(unsigned char* px, V bytes, V pass, unsigned mask) {
    auto* out = reinterpret_cast<__m128i*>(px);
    if (mask != 0xFF) {
        const V old = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(out)), _mm_loadl_epi64(out + 1), 1);
        bytes = _mm256_blendv_epi8(old, bytes, low_triples(pass));
    }
    _mm_storeu_si128(out, _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(out + 1, _mm256_extracti128_si256(bytes, 1));
}

// A group's colour: level l of the 16-bit row is word l & 1 of lane (l >> 1) & 7 of the
// row's first (l < 16) or second 32 bytes.
inline __m128i flat16_words(V first, V second, V levels) {
    const V pair = _mm256_srli_epi32(levels, 1);
    const V lanes = pick(_mm256_permutevar8x32_epi32(first, pair), _mm256_permutevar8x32_epi32(second, pair),
                         _mm256_slli_epi32(levels, 27));
    const V odd = _mm256_slli_epi32(_mm256_and_si256(levels, _mm256_set1_epi32(1)), 4);
    return low_words(_mm256_srlv_epi32(lanes, odd));
}

// Calls group(px, pass, mask, levels, first_shade) for each group of eight pixels of the
// span (n >= 8) in which some pass the depth test, after writing their depths; first_shade
// is the shade of the group's first pixel. The last group ends at the span's last pixel.
template <class Shader, bool InRow, class Group>
inline void for_each_group(const Span& span, Group&& group) {
    const std::uint32_t dz = span.d[kDepth], ds = span.d[kShade];
    const V depth_step = Lanes::set1(dz * kN), shade_step = Lanes::set1(ds * kN);
    V depth = Lanes::ramp(span.a[kDepth], dz), shade = Lanes::ramp(span.a[kShade], ds);
    std::uint32_t first_shade = span.a[kShade];
    unsigned char* px = span.px;
    unsigned char* cell = span.cell;
    const std::ptrdiff_t last = span.n - kN;
    for (std::ptrdiff_t x = 0;;) {
        unsigned mask;
        const V pass = depth_pass(cell, depth, mask);
        if (mask != 0) {
            group(px, pass, mask,
                  InRow ? Lanes::level_in_row(shade) : Lanes::level_clamped<Shader::kMaxLevel>(shade), first_shade);
        }
        if (x == last) break;
        const std::ptrdiff_t next = std::min(x + kN, last);
        if (next != x + kN) {
            const auto k = static_cast<std::uint32_t>(last);
            depth = Lanes::ramp(span.a[kDepth] + k * dz, dz);
            first_shade = span.a[kShade] + k * ds;
            shade = Lanes::ramp(first_shade, ds);
        } else {
            depth = Lanes::add(depth, depth_step);
            shade = Lanes::add(shade, shade_step);
            first_shade += kN * ds;
        }
        px += (next - x) * Shader::kBytes;
        cell += (next - x) * 4;
        x = next;
    }
}

template <bool InRow>
void flat16_span(const Flat16& sh, const Span& span) {
    const V first = Lanes::load(sh.row), second = Lanes::load(sh.row + 16);
    for_each_group<Flat16, InRow>(span, [&](unsigned char* px, V pass, unsigned mask, V levels, std::uint32_t) {
        store_words(px, flat16_words(first, second, levels), pass, mask);
    });
}

// Entries base + offset of the packed table for offsets below Window (16 or 32): one
// permute per 8 entries, the halves chosen by the offset's bits 3 and 4.
template <int Window>
inline V window_entries(const std::uint32_t* base, V offset) {
    static_assert(Window == 16 || Window == 32);
    auto eight = [&](int k) { return _mm256_permutevar8x32_epi32(Lanes::load(base + 8 * k), offset); };
    const V bit3 = _mm256_slli_epi32(offset, 28);
    const V low = pick(eight(0), eight(1), bit3);
    if constexpr (Window == 16) return low;
    return pick(low, pick(eight(2), eight(3), bit3), _mm256_slli_epi32(offset, 27));
}

// How a 24-bit group finds its colours in the packed table. `sure`: the span's step keeps
// every group's levels inside a window of Window entries starting at or just below its
// first pixel's; `checked`: the window starts at the group's lower end level and each group
// tests that its levels fit, gathering them otherwise; `gather`: a step so steep that no
// group of levels inside the row fits the window.
enum class Lookup { sure, checked, gather };

template <bool InRow, int Window, Lookup How>
void flat24_span(const Flat24& sh, const Span& span) {
    const std::uint32_t* packed = sh.packed;
    const int back = static_cast<std::int32_t>(span.d[kShade]) < 0 ? Window - 1 : 0;  // a falling shade's window
    for_each_group<Flat24, InRow>(span, [&](unsigned char* px, V pass, unsigned mask, V levels,
                                            std::uint32_t first_shade) {
        V entries;
        if constexpr (How == Lookup::sure) {
            const int first = static_cast<int>(first_shade >> 16);
            const int base = std::min(std::max(first - back, 0), 256 - Window);
            entries = window_entries<Window>(packed + base, _mm256_sub_epi32(levels, Lanes::set1(base)));
        } else if constexpr (How == Lookup::gather) {
            entries = _mm256_i32gather_epi32(reinterpret_cast<const int*>(packed), levels, 4);
        } else {
            // The lowest level is at the group's first or last pixel unless the shade wraps;
            // the test catches every lane outside the window either way.
            const auto lo = static_cast<unsigned>(_mm256_cvtsi256_si32(levels));
            const auto hi = static_cast<unsigned>(_mm256_extract_epi32(levels, 7));
            const unsigned base = std::min({lo, hi, unsigned{256 - Window}});
            const V offset = _mm256_sub_epi32(levels, Lanes::set1(base));
            if (_mm256_testz_si256(offset, Lanes::set1(~std::uint32_t{Window - 1})) != 0) {
                entries = window_entries<Window>(packed + base, offset);
            } else {
                entries = _mm256_i32gather_epi32(reinterpret_cast<const int*>(packed), levels, 4);
            }
        }
        store_triples(px, low_triples(entries), pass, mask);
    });
}

template <bool InRow>
void flat24_choose(const Flat24& sh, const Span& span) {
    if (!sh.packed) return span_wide<Flat24, InRow>(sh, span);
    // Inside the row the levels of a group rise or fall by at most 7 steps' worth, plus one
    // for the carry of the first pixel's fraction.
    const std::int64_t step = static_cast<std::int32_t>(span.d[kShade]);
    const std::int64_t spread = 7 * (step < 0 ? -step : step);
    if (InRow && spread <= std::int64_t{16 - 2} * 65536) return flat24_span<InRow, 16, Lookup::sure>(sh, span);
    if (InRow && spread <= std::int64_t{32 - 2} * 65536) return flat24_span<InRow, 32, Lookup::sure>(sh, span);
    if (InRow) return flat24_span<InRow, 32, Lookup::gather>(sh, span);
    flat24_span<InRow, 16, Lookup::checked>(sh, span);
}

}  // namespace
}  // namespace vexo::raster::tri

#include "triangles/span_flat_entry.hpp"

namespace vexo::raster::tri {
namespace {

// A batch's rows drawn here without a call per row. A 16-bit row of kMinGroupRow pixels or
// more goes group by group, its last group masked to the row's end: with AVX2 on Ice Lake,
// medium and large 16-bit triangles drew 8-17% faster than with a span kernel call for each
// row of a group or more and the pixel loop below that, small ones on a mesh 4-6% slower
// (in groups from one, two, six or eight pixels on, they did no better). A 24-bit row goes
// in groups where the triangle's window of levels holds the row's (short_rows24()); looking
// its colours up pixel by pixel instead, groups drew 10-25% slower, so the other rows keep
// the span kernel from a group on (one masked group per row measured slower than its pixel
// loop too: AVX2's masked store is slow where measured). Rows long enough for the 24-bit
// table to repay itself go back to the caller, which prepares it; once it is there, every
// row stays.
template <class Shader>
bool drawn_here(const Shader& sh, std::int32_t n) {
    if constexpr (std::is_same_v<Shader, Flat24>) {
        if (sh.packed) return true;
    }
    return n < Shader::kPrepareSpan;
}

// Whether a row's last group is written back whatever passes rather than after a test of the
// depth test's result: that test waits for the cells and on frames where about half the
// pixels fail mispredicts (16-bit triangles 2-4% faster without it; a full group where none
// passes is still skipped, as large ones on such frames lose up to 18% otherwise). The 32-bit
// build drew medium 16-bit triangles 3-5% slower so under Wine, and keeps the test (measured).
#if defined(__i386__)
constexpr bool kWriteBackLast = false;
#else
constexpr bool kWriteBackLast = true;
#endif

// One group of a 16-bit row, of the 32 levels `row`: the lanes in `live` are the row's, the
// others lie past its end and keep their cells and pixels as they were (written back as read).
// Last: the row's last group (see kWriteBackLast).
template <bool InRow, bool Last>
[[gnu::always_inline]] inline void row_group(const V (&row)[2], unsigned char* px, unsigned char* cell, V live,
                                             V depth, V shade) {
    constexpr bool kAlways = Last && kWriteBackLast;
    unsigned mask;
    const V pass = live_depth_pass<kAlways>(cell, live, depth, mask);
    if (!kAlways && mask == 0) return;
    const V levels = InRow ? Lanes::level_in_row(shade) : Lanes::level_clamped<Flat16::kMaxLevel>(shade);
    store_words(px, flat16_words(row[0], row[1], levels), pass, mask);
}

// One group of a 24-bit row whose levels all lie in the 32 packed entries from `window`,
// level `base` the first: otherwise as row_group().
template <bool Last>
[[gnu::always_inline]] inline void row_group24(const std::uint32_t* window, V base, unsigned char* px,
                                               unsigned char* cell, V live, V depth, V shade) {
    constexpr bool kAlways = Last && kWriteBackLast;
    unsigned mask;
    const V pass = live_depth_pass<kAlways>(cell, live, depth, mask);
    if (!kAlways && mask == 0) return;
    const V entries = window_entries<32>(window, _mm256_sub_epi32(Lanes::level_in_row(shade), base));
    store_triples(px, low_triples(entries), pass, mask);
}

// A row's groups, the last one masked to the row's end; group(px, cell, live, depth, shade,
// last), `last` a std::bool_constant.
template <class Shader, class Group>
[[gnu::always_inline]] inline void row_groups(unsigned char* px, unsigned char* cell, std::int32_t n, V depth, V shade,
                                              V depth_step, V shade_step, Group&& group) {
    const V lane_index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (; n > kN; n -= kN, px += kN * Shader::kBytes, cell += 4 * kN) {
        group(px, cell, Lanes::set1(~0u), depth, shade, std::false_type{});
        depth = Lanes::add(depth, depth_step);
        shade = Lanes::add(shade, shade_step);
    }
    group(px, cell, _mm256_cmpgt_epi32(Lanes::set1(static_cast<std::uint32_t>(n)), lane_index), depth, shade,
          std::true_type{});
}

// Whether a row's groups stay inside the buffers: the last group reads and writes back up to
// kN - 1 cells and pixels past the row's end, inside the row or at the start of the next one,
// which holds them when rows do not overlap.
template <class Shader>
[[gnu::always_inline]] inline bool groups_fit(const RowTarget& t, std::ptrdiff_t r, std::ptrdiff_t x, std::int32_t n) {
    const bool next_row_holds = t.width >= kN && t.stride >= Shader::kBytes * std::ptrdiff_t{t.width};
    const std::ptrdiff_t groups_end = x + ((n + kN - 1) & ~(kN - 1));
    return groups_end <= t.width || (r + 1 < t.height && next_row_holds);
}

// A row through the span kernel, or pixel by pixel if shorter than a group.
template <class Shader>
[[gnu::always_inline]] inline void one_row(const Shader& sh, const Span& span, bool in_row) {
    if (span.n >= kN) {
        flat_entry<Shader>(sh, span, in_row);
    } else if (in_row) {
        span_scalar<Shader, true>(sh, span);
    } else {
        span_scalar<Shader, false>(sh, span);
    }
}

constexpr std::int32_t kMinGroupRow = 4;

// Out of line: short_rows24() calls it in two places.
template <class Shader>
[[gnu::noinline]] std::uint32_t short_rows(const Shader& shader, const RowTarget& target, const RowBatch& batch,
                                           std::int32_t first, std::uint32_t rows, const std::int32_t* step) {
    const RowTarget t = target;  // local copies: the stores could alias the caller's records
    const Shader sh = shader;
    const RowFetch fetch(t);
    const auto dz = static_cast<std::uint32_t>(step[kDepth]), ds = static_cast<std::uint32_t>(step[kShade]);
    constexpr bool kGroups = std::is_same_v<Shader, Flat16>;
    V depth_ramp{}, shade_ramp{}, depth_step{}, shade_step{}, row16[2]{};
    if constexpr (kGroups) {
        depth_ramp = Lanes::ramp(0, dz), shade_ramp = Lanes::ramp(0, ds);
        depth_step = Lanes::set1(dz * kN), shade_step = Lanes::set1(ds * kN);
        row16[0] = Lanes::load(sh.row), row16[1] = Lanes::load(sh.row + 16);
    }
    std::uint32_t left = 0;
    for (; rows != 0; rows &= rows - 1) {
        const int j = __builtin_ctz(rows);
        const std::int32_t n = batch.n[j];
        if (n <= 0) continue;
        if (!drawn_here(sh, n)) {
            left |= 1u << j;
            continue;
        }
        const std::ptrdiff_t r = row_of(batch, first, j), x = batch.xs[j];
        unsigned char* const px = t.colour + r * t.stride + x * Shader::kBytes;
        unsigned char* const cell = t.depth + (r * std::ptrdiff_t{t.width} + x) * 4;
        fetch.ahead(r, px, cell);
        const auto z = static_cast<std::uint32_t>(batch.start[j][kDepth]);
        const auto s = static_cast<std::uint32_t>(batch.start[j][kShade]);
        const bool in_row = levels_in_row<Shader>(s, ds, n);
        if constexpr (!kGroups) {
            one_row(sh, Span{px, cell, n, {z, s}, {dz, ds}}, in_row);
        } else {
            if (n < kMinGroupRow || !groups_fit<Shader>(t, r, x, n)) {
                one_row(sh, Span{px, cell, n, {z, s}, {dz, ds}}, in_row);
                continue;
            }
            const V depth = Lanes::add(Lanes::set1(z), depth_ramp), shade = Lanes::add(Lanes::set1(s), shade_ramp);
            if (in_row) {
                row_groups<Shader>(px, cell, n, depth, shade, depth_step, shade_step,
                                   [&](unsigned char* p, unsigned char* c, V live, V d, V sv, auto last) {
                                       row_group<true, decltype(last)::value>(row16, p, c, live, d, sv);
                                   });
            } else {
                row_groups<Shader>(px, cell, n, depth, shade, depth_step, shade_step,
                                   [&](unsigned char* p, unsigned char* c, V live, V d, V sv, auto last) {
                                       row_group<false, decltype(last)::value>(row16, p, c, live, d, sv);
                                   });
            }
        }
    }
    return left;
}

// Of a batch's rows in `rows`, those of at least `pixels` pixels: the lengths are compared a
// vector at a time, only where the batch has rows.
inline std::uint32_t rows_of_at_least(const RowBatch& batch, std::uint32_t rows, std::int32_t pixels) {
    std::uint32_t found = 0;
    for (int base = 0; base < kRowBatch && (rows >> base) != 0; base += kN) {
        const V n = Lanes::load(batch.n + base);
        found |= Lanes::mask(_mm256_cmpgt_epi32(n, Lanes::set1(static_cast<std::uint32_t>(pixels - 1)))) << base;
    }
    return rows & found;
}

// The first of 32 entries of the triangle's window that hold every level of a row of n
// pixels inside the table row from shade s, or -1 where none do: along the row the shade is
// linear, so its two ends bound the levels.
inline std::int32_t row_window(const Flat24& sh, std::uint32_t s, std::uint32_t ds, std::int32_t n) {
    const std::int64_t first = static_cast<std::int32_t>(s);
    const std::int64_t last = first + std::int64_t{n - 1} * static_cast<std::int32_t>(ds);
    const auto lo = static_cast<std::int32_t>(std::min(first, last) >> 16) - sh.level_window;
    const auto hi = static_cast<std::int32_t>(std::max(first, last) >> 16) - sh.level_window;
    if (lo < 0 || hi >= Flat24::kLevelWindow || hi - lo >= 32) return -1;
    return std::min(lo, Flat24::kLevelWindow - 32);
}

// 24-bit rows. Those of a group or more whose levels lie in the triangle's window go group
// by group here, their colours from the window's 64 levels packed as the prepared table packs
// them, once per call, and looked up by permutes; the rest go to short_rows(). With AVX2 on
// Ice Lake, medium and large 24-bit triangles on a mesh drew 12-18% faster (the 32-bit DLL
// held to AVX2 under Wine 20-32%); small ones up to 3% slower, medium and large scattered
// ones within 3% either way. Drawn in short_rows()'s own loop, its rows made that loop keep
// its values on the stack: small triangles 3-13% slower. Rows of four pixels on drew small
// ones 4-11% slower.
std::uint32_t short_rows24(const Flat24& shader, const RowTarget& target, const RowBatch& batch, std::int32_t first,
                           std::uint32_t rows, const std::int32_t* step) {
    if (shader.level_window < 0 || rows_of_at_least(batch, rows, kN) == 0) {
        return short_rows<Flat24>(shader, target, batch, first, rows, step);
    }
    const RowTarget t = target;  // local copies: the stores could alias the caller's records
    const Flat24 sh = shader;
    const RowFetch fetch(t);
    const auto dz = static_cast<std::uint32_t>(step[kDepth]), ds = static_cast<std::uint32_t>(step[kShade]);
    std::uint32_t others = 0;
    bool packed = false;
    alignas(32) std::uint32_t window[Flat24::kLevelWindow];
    V depth_ramp{}, shade_ramp{}, depth_step{}, shade_step{};
    for (std::uint32_t bits = rows; bits != 0; bits &= bits - 1) {
        const int j = __builtin_ctz(bits);
        const std::int32_t n = batch.n[j];
        const std::ptrdiff_t r = row_of(batch, first, j), x = batch.xs[j];
        const auto s = static_cast<std::uint32_t>(batch.start[j][kShade]);
        const std::int32_t from =
            n >= kN && levels_in_row<Flat24>(s, ds, n) && groups_fit<Flat24>(t, r, x, n) ? row_window(sh, s, ds, n) : -1;
        if (from < 0) {
            others |= 1u << j;
            continue;
        }
        if (!packed) {
            sh.pack_levels(sh.level_window, Flat24::kLevelWindow, window);
            depth_ramp = Lanes::ramp(0, dz), shade_ramp = Lanes::ramp(0, ds);
            depth_step = Lanes::set1(dz * kN), shade_step = Lanes::set1(ds * kN);
            packed = true;
        }
        unsigned char* const px = t.colour + r * t.stride + x * 3;
        unsigned char* const cell = t.depth + (r * std::ptrdiff_t{t.width} + x) * 4;
        fetch.ahead(r, px, cell);
        const auto z = static_cast<std::uint32_t>(batch.start[j][kDepth]);
        const std::uint32_t* const entries = window + from;
        const V base = Lanes::set1(static_cast<std::uint32_t>(sh.level_window + from));  // entries' first level
        row_groups<Flat24>(px, cell, n, Lanes::add(Lanes::set1(z), depth_ramp), Lanes::add(Lanes::set1(s), shade_ramp),
                           depth_step, shade_step, [&](unsigned char* p, unsigned char* c, V live, V d, V sv, auto last) {
                               row_group24<decltype(last)::value>(entries, base, p, c, live, d, sv);
                           });
    }
    return others != 0 ? short_rows<Flat24>(shader, target, batch, first, others, step) : 0;
}

// 16-bit textured rows of a batch group by group, holding the triangle's steps throughout:
// per group the depth test is one compare, the texel indices and levels are worked out in
// vectors, and each passing pixel then reads its texel and table entry and stores exactly its
// own bytes; a row's last group is masked to its end, its cells past the end written back as
// read. Rows shorter than kMinTexturedRow pixels, or whose last group would leave the
// buffers, go back to the caller. With AVX2 on Ice Lake, medium and large 16-bit textured
// triangles drew 7-16% faster than with a span kernel call per row (the 32-bit DLL held to
// AVX2 under Wine 5-29%), small ones within 3%; from four pixels on, small ones drew 8-12%
// slower. 24-bit rows so drew medium mesh triangles 10% faster but scattered ones up to 4%
// slower, and keep the span kernel.
constexpr std::int32_t kMinTexturedRow = 8;

std::uint32_t textured_rows(const Textured16& shader, const RowTarget& target, const RowBatch& batch, std::int32_t first,
                            std::uint32_t rows, const std::int32_t* step) {
    // Nothing to set up for a batch with no row to take, a small triangle's.
    if (rows_of_at_least(batch, rows, kMinTexturedRow) == 0) return rows;
    const RowTarget t = target;  // local copies: the stores could alias the caller's records
    const Textured16 sh = shader;
    const RowFetch fetch(t);
    const V lane_index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    V ramps[4], group_step[4];
    for (int k = 0; k < 4; ++k) {
        ramps[k] = Lanes::ramp(0, static_cast<std::uint32_t>(step[k]));
        group_step[k] = Lanes::set1(static_cast<std::uint32_t>(step[k]) * kN);
    }
    std::uint32_t left = 0;
    for (; rows != 0; rows &= rows - 1) {
        const int j = __builtin_ctz(rows);
        const std::int32_t count = batch.n[j];
        if (count <= 0) continue;
        const std::ptrdiff_t r = row_of(batch, first, j), x = batch.xs[j];
        if (count < kMinTexturedRow || !groups_fit<Textured16>(t, r, x, count)) {
            left |= 1u << j;
            continue;
        }
        unsigned char* px = t.colour + r * t.stride + x * 2;
        unsigned char* cell = t.depth + (r * std::ptrdiff_t{t.width} + x) * 4;
        fetch.ahead(r, px, cell);
        const std::int32_t* start = batch.start[j];
        auto lanes = [&](int k) { return Lanes::add(Lanes::set1(static_cast<std::uint32_t>(start[k])), ramps[k]); };
        V z = lanes(kDepth), s = lanes(kShade), u = lanes(kU), v = lanes(kV);
        for (std::int32_t rest = count;;) {
            const V live =
                rest >= kN ? Lanes::set1(~0u) : _mm256_cmpgt_epi32(Lanes::set1(static_cast<std::uint32_t>(rest)), lane_index);
            unsigned mask;
            live_depth_pass(cell, live, z, mask);
            if (mask != 0) {
                const V levels = Lanes::level_clamped<Textured16::kMaxLevel>(s);
                put_lanes(sh, px, mask, Lanes::texel_index(u, v), levels);
            }
            rest -= kN;
            if (rest <= 0) break;
            px += kN * 2;
            cell += 4 * kN;
            z = Lanes::add(z, group_step[kDepth]);
            s = Lanes::add(s, group_step[kShade]);
            u = Lanes::add(u, group_step[kU]);
            v = Lanes::add(v, group_step[kV]);
        }
    }
    return left;
}

}  // namespace

// The flat kernels start with a full group, so spans shorter than one stay pixel by pixel.
const SpanKernels kAvx2Kernels{kN, flat_entry<Flat16>, flat_entry<Flat24>, kWideKernels.textured16,
                               kWideKernels.textured24, kAvx2Rows, short_rows<Flat16>, short_rows24,
                               textured_rows};

}  // namespace vexo::raster::tri

VEXO_TARGET_END
