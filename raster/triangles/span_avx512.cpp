// Flat-shaded span kernels sixteen pixels at a time with AVX-512 (F, BW, VL, the byte
// permutes of VBMI and the bit spreading of BMI2), compiled for it here alone and run only on
// CPUs that report it (span_level.cpp).
//
// The colour lookup is a register permute: 16-bit pixels take their 32 levels from the
// table row in one vector; 24-bit pixels take a window of 32 entries of the prepared table,
// or, before it is prepared or where a group's levels spread wider, each channel's 256
// levels from four vectors. A span's last, partial group is a masked one: the masked lanes
// neither read nor write memory.
#include "triangles/avx512_file.hpp"

VEXO_TARGET_BEGIN_AVX512

#include "triangles/lanes_avx512.hpp"

namespace vexo::raster::tri {
namespace {

// Byte j of a group's 48 colour bytes belongs to pixel j / 3: permutes that spread byte 0
// of every 32-bit lane over its pixel's three bytes, and that take bytes 0-2 of each lane.
// pixel_of: the same for bytes 0-47, and for bytes 48-63 a byte of a second, zero vector.
struct TripleSpread {
    alignas(64) unsigned char byte0[64] = {}, bytes012[64] = {}, pixel_of[64] = {};
    constexpr TripleSpread() {
        for (int j = 0; j < 64; ++j) {
            byte0[j] = static_cast<unsigned char>(j < 48 ? 4 * (j / 3) : 0);
            bytes012[j] = static_cast<unsigned char>(j < 48 ? 4 * (j / 3) + j % 3 : 0);
            pixel_of[j] = static_cast<unsigned char>(j < 48 ? 4 * (j / 3) : 64);
        }
    }
};
constexpr TripleSpread kTripleSpread;

// Bit j is set in the bytes j % 3 of every pixel: the bytes of one channel of a group.
alignas(8) constexpr __mmask64 kChannelBytes[3] = {0x249249249249ull, 0x249249249249ull << 1, 0x249249249249ull << 2};

// A constant 64-bit mask read from memory straight into a mask register: a 32-bit target has
// no 64-bit register to build it in, and through the stack the two halves' stores would stall
// the 64-bit load of every group.
inline __mmask64 mask_at(const __mmask64& m) {
#if defined(__x86_64__)
    return m;
#else
    __mmask64 k;
    asm("kmovq %1, %0" : "=k"(k) : "m"(m));  // as written: the compiler would fold it back into the stack
    return k;
#endif
}

// Each pixel's bit three times over: the mask of its three bytes. The 32-bit target spreads
// the lanes' bytes in a vector instead: with its few registers, the two halves' bit deposits
// and their joining made small and medium 24-bit triangles 3-7 % slower under Wine
// (measured; in the 64-bit build the deposit is faster).
inline __mmask64 three_each(__mmask16 pixels) {
#if defined(__x86_64__)
    return _pdep_u64(pixels, 0x249249249249ull) * 7;
#else
    const V lanes = _mm512_maskz_mov_epi32(pixels, _mm512_set1_epi32(-1));
    return _mm512_movepi8_mask(
        _mm512_permutex2var_epi8(lanes, _mm512_load_si512(kTripleSpread.pixel_of), _mm512_setzero_si512()));
#endif
}

// Whether a group where no pixel passes the depth test is drawn all the same (its store
// masks are empty, so it stores nothing) rather than skipped: every 16-bit group, and the
// last one of a 24-bit span or row (a full 24-bit group saves its lookups by the skip). A
// test of the depth test's result waits for the cells, often a cache miss, and on frames
// where about half the pixels fail it mispredicts and throws away the rows begun after it:
// without it, such frames' 16-bit triangles took 8-19% less time, small and medium 24-bit
// ones 2-8% (measured). The 32-bit build, short of registers, keeps the tests: under Wine,
// medium 24-bit triangles drew 5-8% slower without them, 16-bit ones on the mesh 3-5%.
#if defined(__i386__)
constexpr bool kDrawWhateverPasses = false;
#else
constexpr bool kDrawWhateverPasses = true;
#endif
// The same for a full group of Bytes-byte pixels.
template <std::ptrdiff_t Bytes>
constexpr bool kDrawFullWhateverPasses = Bytes == 2 && kDrawWhateverPasses;

// Calls group(px, pass, shade, first_shade, last) for the groups of the span (see
// kDrawWhateverPasses), after writing the depths of the pixels that pass: shade holds the
// group's shades, first_shade the one of its first pixel and last is its last lane inside the
// span. The full groups come first, so that only the last one needs its lanes masked.
template <int Bytes, class Group>
[[gnu::always_inline]] inline void for_each_group(const Span& span, Group&& group) {
    const std::uint32_t dz = span.d[kDepth], ds = span.d[kShade];
    V depth = ramp(span.a[kDepth], dz), shade = ramp(span.a[kShade], ds);
    const V depth_step = _mm512_set1_epi32(static_cast<int>(dz * kLanes));
    const V shade_step = _mm512_set1_epi32(static_cast<int>(ds * kLanes));
    std::uint32_t first_shade = span.a[kShade];
    unsigned char* px = span.px;
    unsigned char* cell = span.cell;
    std::ptrdiff_t left = span.n;
    for (; left >= kLanes; left -= kLanes, px += Bytes * kLanes, cell += 4 * kLanes) {
        if constexpr (Bytes == 3) {  // 16-bit spans measured no faster for it
            _mm_prefetch(reinterpret_cast<const char*>(cell + span.cell_ahead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(px + span.px_ahead), _MM_HINT_T0);
        }
        const __mmask16 pass = depth_pass(cell, __mmask16{0xFFFF}, depth);
        if (kDrawFullWhateverPasses<Bytes> || pass != 0) group(px, pass, shade, first_shade, kLanes - 1);
        depth = _mm512_add_epi32(depth, depth_step);
        shade = _mm512_add_epi32(shade, shade_step);
        first_shade += kLanes * ds;
    }
    // A 24-bit group's fetch covers the line of its first pixel, a 16-bit span has only its
    // first line fetched (by the caller); the line of the span's last pixel needs its own
    // (large flat triangles 2-8% faster, measured).
    _mm_prefetch(reinterpret_cast<const char*>(span.cell + 4 * (span.n - 1) + span.cell_ahead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(span.px + Bytes * span.n - 1 + span.px_ahead), _MM_HINT_T0);
    if (left == 0) return;
    const __mmask16 pass = depth_pass(cell, static_cast<__mmask16>((1u << left) - 1), depth);
    if (kDrawWhateverPasses || pass != 0) group(px, pass, shade, first_shade, static_cast<int>(left - 1));
}

template <bool InRow>
void flat16_span(const Flat16& sh, const Span& span) {
    const V row = _mm512_loadu_si512(sh.row);  // the 32 levels, one per 16-bit lane
    // Word 2k + 1 of the shade is pixel k's level inside the row, the low word of its
    // clamped level otherwise.
    const V pick = _mm512_set_epi16(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                    30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
    const V pick_high = _mm512_add_epi16(pick, _mm512_set1_epi16(InRow ? 1 : 0));
    for_each_group<2>(span, [&](unsigned char* px, __mmask16 pass, V shade, std::uint32_t, int) {
        const V levels = InRow ? shade : level_clamped<Flat16::kMaxLevel>(shade);
        const V words = _mm512_permutexvar_epi16(_mm512_permutexvar_epi16(pick_high, levels), row);
        _mm256_mask_storeu_epi16(px, pass, _mm512_castsi512_si256(words));
    });
}

// Each channel's 256 levels as four vectors. Held: read once, into registers (the 32-bit
// build, with eight vector registers, keeps an aligned copy on the stack); otherwise read
// from the table rows where they are, at each use.
template <bool Held>
struct LevelRows;
template <>
struct LevelRows<true> {
    V v[3][4];
    explicit LevelRows(const Flat24& sh) {
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 4; ++k) v[c][k] = _mm512_loadu_si512(sh.row[c] + 64 * k);
        }
    }
    V quarter(int c, int k) const { return v[c][k]; }
};
template <>
struct LevelRows<false> {
    const Flat24& sh;
    explicit LevelRows(const Flat24& shader) : sh(shader) {}
    V quarter(int c, int k) const { return _mm512_loadu_si512(sh.row[c] + 64 * k); }
};

// A group's colours from each channel's levels.
template <bool Held>
struct ChannelLevels {
    V spread_byte0;
    LevelRows<Held> rows;
    explicit ChannelLevels(const Flat24& sh) : spread_byte0(_mm512_load_si512(kTripleSpread.byte0)), rows(sh) {}
    // Channel c's value for every byte of idx: the low 7 bits of a level choose within a
    // half, bit 7 between the halves.
    V channel(int c, V idx, __mmask64 high) const {
        const V lo = _mm512_permutex2var_epi8(rows.quarter(c, 0), idx, rows.quarter(c, 1));
        const V hi = _mm512_permutex2var_epi8(rows.quarter(c, 2), idx, rows.quarter(c, 3));
        return _mm512_mask_blend_epi8(high, lo, hi);
    }
    // The colours of `levels` (inside the row), stored in the bytes of the lanes in `store`.
    void put(unsigned char* px, __mmask64 store, V levels) const {
        const V idx = _mm512_permutexvar_epi8(spread_byte0, levels);
        const __mmask64 high = _mm512_movepi8_mask(idx);
        V bytes = channel(0, idx, high);
        bytes = _mm512_mask_blend_epi8(mask_at(kChannelBytes[1]), bytes, channel(1, idx, high));
        bytes = _mm512_mask_blend_epi8(mask_at(kChannelBytes[2]), bytes, channel(2, idx, high));
        _mm512_mask_storeu_epi8(px, store, bytes);
    }
};

// How a 24-bit span finds its groups' colours. A group's levels rarely spread over more than
// 32: then they index a window of 32 entries of the prepared table (one pixel's three bytes
// per entry), taken from two vectors. `sure`: the span's step keeps every group's levels
// within a window starting at or just below its first pixel's; `checked`: each group tests
// that they fit and falls back to the channel rows otherwise; `rows`: no table is prepared.
enum class Lookup { sure, checked, rows };
constexpr int kWindow = 32;

// Held: the channels' levels are read once, for a span of more than one group.
template <bool InRow, Lookup How, bool Held = false>
void flat24_span(const Flat24& sh, const Span& span) {
    const std::uint32_t* packed = sh.packed;
    const V triples = _mm512_load_si512(kTripleSpread.bytes012);
    const std::uint32_t ds = span.d[kShade];
    const int back = static_cast<std::int32_t>(ds) < 0 ? kWindow - 1 : 0;  // a falling shade's window
    // The colours of levels base + offset (every offset below kWindow), stored in the bytes
    // of the lanes in `store`. The table's padding holds windows reaching past either end.
    auto put_window = [&](unsigned char* out, __mmask64 store, int base, V offset) {
        const V entries = _mm512_permutex2var_epi32(_mm512_loadu_si512(packed + base), offset,
                                                    _mm512_loadu_si512(packed + base + 16));
        _mm512_mask_storeu_epi8(out, store, _mm512_permutexvar_epi8(triples, entries));
    };
    const ChannelLevels<Held> channels(sh);
    for_each_group<3>(span, [&](unsigned char* px, __mmask16 pass, V shade, std::uint32_t first_shade, int last) {
        const V levels = InRow ? _mm512_srli_epi32(shade, 16) : level_clamped<Flat24::kMaxLevel>(shade);
        const __mmask64 store = three_each(pass);
        if constexpr (How == Lookup::sure) {
            const int base = static_cast<int>(first_shade >> 16) - back;
            return put_window(px, store, base, _mm512_sub_epi32(levels, _mm512_set1_epi32(base)));
        } else if constexpr (How == Lookup::checked) {
            // The lowest level is at the group's first or last pixel, unless the shade wraps;
            // the compare catches every lane outside the window either way.
            const std::uint32_t last_shade = first_shade + static_cast<std::uint32_t>(last) * ds;
            const int base = static_cast<int>(std::min(level_of<Flat24>(first_shade), level_of<Flat24>(last_shade)));
            const V offset = _mm512_sub_epi32(levels, _mm512_set1_epi32(base));
            // The span's lanes, not the passing ones: the choice need not wait for the cells.
            const auto live = static_cast<__mmask16>((2u << last) - 1);
            if (_mm512_mask_cmpgt_epu32_mask(live, offset, _mm512_set1_epi32(kWindow - 1)) == 0) {
                return put_window(px, store, base, offset);
            }
        }
        channels.put(px, store, levels);
    });
}

// A span of more than one group holds the channels' levels in the 64-bit build (large 24-bit
// triangles 1-3% faster); the 32-bit build's copy on the stack, made for each span, drew
// them 8-12% slower (measured).
#if defined(__i386__)
constexpr bool kHoldSpanLevels = false;
#else
constexpr bool kHoldSpanLevels = true;
#endif

template <bool InRow>
void flat24_choose(const Flat24& sh, const Span& span) {
    const bool groups = kHoldSpanLevels && span.n > kLanes;
    if (!sh.packed) {
        return groups ? flat24_span<InRow, Lookup::rows, true>(sh, span) : flat24_span<InRow, Lookup::rows>(sh, span);
    }
    // Inside the row the levels of a group rise or fall by at most 15 steps' worth.
    const std::int64_t step = static_cast<std::int32_t>(span.d[kShade]);
    if (InRow && 15 * (step < 0 ? -step : step) <= std::int64_t{kWindow - 2} * 65536) {
        return flat24_span<InRow, Lookup::sure>(sh, span);
    }
    groups ? flat24_span<InRow, Lookup::checked, true>(sh, span) : flat24_span<InRow, Lookup::checked>(sh, span);
}

// ---- Short rows: a batch's spans up to MaxRow pixels (by default Colours::kMaxSpan), with
// the triangle's constants (the lanes' steps, the colour's levels) loaded once for the batch.

// Colours: put(px, pass, live, shade) stores the pixels in `pass`; `live` holds the group's
// lanes inside the row (see kDrawWhateverPasses for when no pixel passes).

// Per level its colour: 16-bit pixels from the table row in one vector.
struct Colours16 {
    static constexpr std::int32_t kMaxSpan = INT32_MAX;  // every row: nothing longer does better
    V row, pick;
    explicit Colours16(const Flat16& sh)
        : row(_mm512_loadu_si512(sh.row)),
          pick(_mm512_set_epi16(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0)) {}
    void put(unsigned char* px, __mmask16 pass, __mmask16, V shade) const {
        const V levels = level_clamped<Flat16::kMaxLevel>(shade);
        const V words = _mm512_permutexvar_epi16(_mm512_permutexvar_epi16(pick, levels), row);
        _mm256_mask_storeu_epi16(px, pass, _mm512_castsi512_si256(words));
    }
};

// The longest 24-bit row drawn here; longer ones go to the span kernel. In the 64-bit build
// nearly every row: the triangle's windows or channel levels, loaded once, beat the span
// kernel's prepared table on long rows too (large 24-bit triangles 10-27% faster than with
// 64 on Ice Lake; with no bound at all, small ones drew 1-2% slower). The 32-bit build drew
// medium ones 4-7% slower so under Wine (measured), and keeps 64. So do CPUs that run a
// 512-bit operation as two halves (kAvx512Short24Halved): 64 was their bound before, and
// the longer rows are not measured there.
#if defined(__i386__)
constexpr std::int32_t kMaxShortRow24 = 64;
#else
constexpr std::int32_t kMaxShortRow24 = 4096;
#endif

// 24-bit pixels. A smooth triangle's levels mostly lie in the window its shader expects:
// then one permute a channel takes them from the window, read once per call. A group whose
// levels leave it takes them from each channel's 256 levels, read where they are (a group
// seldom does, and a copy would cost more than it saves).
struct Colours24 {
    static constexpr std::int32_t kMaxSpan = kMaxShortRow24;
    const Flat24& sh;
    V base, window[3];
    ChannelLevels<false> channels;  // and its byte spreading for the window too
    explicit Colours24(const Flat24& shader) : sh(shader), channels(shader) {
        const std::int32_t low = sh.level_window < 0 ? 0 : sh.level_window;
        base = _mm512_set1_epi32(low);
        for (int c = 0; c < 3; ++c) window[c] = _mm512_loadu_si512(sh.row[c] + low);
    }
    void put(unsigned char* px, __mmask16 pass, __mmask16 live, V shade) const {
        const V levels = level_clamped<Flat24::kMaxLevel>(shade);
        const V offset = _mm512_sub_epi32(levels, base);
        const V last = _mm512_set1_epi32(Flat24::kLevelWindow - 1);
        // The row's lanes decide, not the passing ones: the choice need not wait for the cells.
        if (sh.level_window >= 0 && _mm512_mask_cmpgt_epu32_mask(live, offset, last) == 0) {
            const V idx = _mm512_permutexvar_epi8(channels.spread_byte0, offset);
            V bytes = _mm512_permutexvar_epi8(idx, window[0]);
            bytes = _mm512_mask_blend_epi8(mask_at(kChannelBytes[1]), bytes, _mm512_permutexvar_epi8(idx, window[1]));
            bytes = _mm512_mask_blend_epi8(mask_at(kChannelBytes[2]), bytes, _mm512_permutexvar_epi8(idx, window[2]));
            _mm512_mask_storeu_epi8(px, three_each(pass), bytes);
            return;
        }
        channels.put(px, three_each(pass), levels);
    }
};

// 24-bit pixels of a triangle whose levels no window holds (its shades spread wide): each
// channel's 256 levels from four vectors, read once per call rather than for every group,
// with no window to test: 24-bit flat triangles on scattered frames 3-15% faster. (The
// 32-bit build, with eight vector registers, keeps them in an aligned copy on the stack,
// which still beats reading the table rows for every group on medium and large ones, 8-17%
// under Wine, though small ones drew 4% slower on mixed frames.)
struct Colours24Levels {
    ChannelLevels<true> channels;
    explicit Colours24Levels(const Flat24& sh) : channels(sh) {}
    void put(unsigned char* px, __mmask16 pass, __mmask16, V shade) const {
        channels.put(px, three_each(pass), level_clamped<Flat24::kMaxLevel>(shade));
    }
};

// A row of more than one group fetches the line of its last pixel two drawn rows down, which
// its groups' fetches miss: large flat triangles 1-6% faster natively. The 32-bit build,
// short of registers, drew medium 24-bit ones 3-6% slower for it under Wine (measured).
#if defined(__i386__)
constexpr bool kFetchRowEnds = false;
#else
constexpr bool kFetchRowEnds = true;
#endif

template <class Shader, class Colours, std::int32_t MaxRow>
[[gnu::always_inline]] inline std::uint32_t short_rows_with(const Shader& shader, const RowTarget& target,
                                                            const RowBatch& batch, std::int32_t first,
                                                            std::uint32_t rows, const std::int32_t* step) {
    const RowTarget t = target;  // local copies: the stores could alias the caller's records
    const Shader sh = shader;
    const Colours colours(sh);
    const FlatRowFetch fetch(t);
    const V depth_ramp = ramp(0, static_cast<std::uint32_t>(step[kDepth]));
    const V shade_ramp = ramp(0, static_cast<std::uint32_t>(step[kShade]));
    const V depth_step = _mm512_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(step[kDepth]) * kLanes));
    const V shade_step = _mm512_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(step[kShade]) * kLanes));
    const FirstLanes first_lanes;
    std::uint32_t left = 0;
    for (; rows != 0; rows &= rows - 1) {
        const int j = __builtin_ctz(rows);
        const std::int32_t n = batch.n[j];
        if (n > MaxRow) {
            left |= 1u << j;
            continue;
        }
        if (n <= 0) continue;
        const std::ptrdiff_t r = row_of(batch, first, j), x = batch.xs[j];
        unsigned char* const px = t.colour + r * t.stride + x * Shader::kBytes;
        unsigned char* const cell = t.depth + (r * std::ptrdiff_t{t.width} + x) * 4;
        fetch.ahead(r, px, cell);
        V depth = _mm512_add_epi32(_mm512_set1_epi32(batch.start[j][kDepth]), depth_ramp);
        V shade = _mm512_add_epi32(_mm512_set1_epi32(batch.start[j][kShade]), shade_ramp);
        unsigned char* group_px = px;
        unsigned char* group_cell = cell;
        std::int32_t rest = n;
        const bool fetch_below = fetch.two_down(r);
        if (kFetchRowEnds && fetch_below && rest > kLanes) {
            fetch.below(px + Shader::kBytes * n - 1, cell + 4 * (n - 1));
        }
        for (; rest > kLanes; rest -= kLanes, group_px += Shader::kBytes * kLanes, group_cell += 4 * kLanes) {
            if (fetch_below) fetch.below(group_px + Shader::kBytes * kLanes, group_cell + 4 * kLanes);
            const __mmask16 pass = depth_pass(group_cell, __mmask16{0xFFFF}, depth);
            if (kDrawFullWhateverPasses<Shader::kBytes> || pass != 0) colours.put(group_px, pass, __mmask16{0xFFFF}, shade);
            depth = _mm512_add_epi32(depth, depth_step);
            shade = _mm512_add_epi32(shade, shade_step);
        }
        const __mmask16 live = first_lanes(rest);
        const __mmask16 pass = depth_pass(group_cell, live, depth);
        if (kDrawWhateverPasses || pass != 0) colours.put(group_px, pass, live, shade);
    }
    return left;
}

template <class Shader, class Colours, std::int32_t MaxRow = Colours::kMaxSpan>
std::uint32_t short_rows(const Shader& shader, const RowTarget& target, const RowBatch& batch, std::int32_t first,
                         std::uint32_t rows, const std::int32_t* step) {
    if constexpr (std::is_same_v<Colours, Colours24>) {
        if (shader.level_window < 0) {
            return short_rows_with<Shader, Colours24Levels, MaxRow>(shader, target, batch, first, rows, step);
        }
    }
    return short_rows_with<Shader, Colours, MaxRow>(shader, target, batch, first, rows, step);
}

}  // namespace
}  // namespace vexo::raster::tri

#include "triangles/span_flat_entry.hpp"

namespace vexo::raster::tri {

const SpanFn<Flat16> kAvx512Flat16 = flat_entry<Flat16>;
const SpanFn<Flat24> kAvx512Flat24 = flat_entry<Flat24>;
const ShortRowsFn<Flat16> kAvx512Short16 = short_rows<Flat16, Colours16>;
const ShortRowsFn<Flat24> kAvx512Short24 = short_rows<Flat24, Colours24>;
const ShortRowsFn<Flat24> kAvx512Short24Halved = short_rows<Flat24, Colours24, 64>;

}  // namespace vexo::raster::tri

VEXO_TARGET_END
