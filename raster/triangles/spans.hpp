// Wide span paths and the choice between them. SSE2 is there on every target (x86-64 and
// the 32-bit DLL, which is built for SSE2); AVX2 and AVX-512 are taken only when the CPU
// reports them at run time. Spans shorter than one vector of the level in use stay pixel by
// pixel.
#pragma once

#include <xmmintrin.h>

#include "triangles/rows.hpp"
#include "triangles/shaders.hpp"

namespace vexo::raster::tri {

enum class SpanLevel : int { scalar = 0, sse2 = 1, avx2 = 2, avx512 = 3 };

// The widest level this CPU runs.
SpanLevel best_span_level();
// Caps the level used from now on (never above best_span_level()); for tests that check
// every level on one machine. Returns the level now in use.
SpanLevel limit_span_level(SpanLevel cap);

// Choices that depend on the make of CPU rather than on its instruction sets, measured on
// AMD Zen 4 and Intel Ice Lake (span_level.cpp says what each gains where).
struct CpuTuning {
    // A 512-bit operation runs as two 256-bit halves: at AVX-512 a batch of at most eight rows
    // takes the AVX2 rows kernel, only 24-bit textured rows of 8 to 64 pixels the groups, and
    // 24-bit flat rows longer than 64 pixels the span kernel.
    bool halved_512;
    bool fetch_box;   // a triangle of up to 32 rows, not just 4 drawn ones, has its box fetched first
};
inline constexpr CpuTuning kAmdTuning{true, true};
inline constexpr CpuTuning kIntelTuning{false, false};
// kAmdTuning on AMD CPUs, kIntelTuning on any other.
CpuTuning cpu_tuning();
// Uses `t` from now on, at the level in use; for tests that check every tuning on one machine.
void use_tuning(CpuTuning t);

template <class Shader>
using SpanFn = void (*)(const Shader&, const Span&, bool in_row);

// The buffers a batch of rows is drawn into.
struct RowTarget {
    unsigned char* colour;
    unsigned char* depth;
    std::ptrdiff_t stride;  // bytes from one colour row to the next
    std::int32_t width, height;
    std::ptrdiff_t next_drawn;  // rows from one drawn row to the next, for fetching ahead
};

// The next drawn rows' spans mostly lie under this one: each row fetches their cells and
// pixels from there, one and two drawn rows down, where those rows are inside the buffers.
// Plain SSE, so every level's kernels share it.
struct RowFetch {
    std::ptrdiff_t next_drawn, height, cells_ahead, px_ahead;
    explicit RowFetch(const RowTarget& t)
        : next_drawn(t.next_drawn), height(t.height), cells_ahead(t.next_drawn * std::ptrdiff_t{t.width} * 4),
          px_ahead(t.next_drawn * t.stride) {}
    // Inlined by force: alone, a function of prefetches counts as having no effect and its
    // call is dropped.
    [[gnu::always_inline]] void ahead(std::ptrdiff_t row, const unsigned char* px, const unsigned char* cell) const {
        if (next_drawn >= height - row) return;
        _mm_prefetch(reinterpret_cast<const char*>(cell + cells_ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(px + px_ahead), _MM_HINT_T0);
        if (two_down(row)) below(px, cell);
    }
    // Whether the row two drawn rows down lies inside the buffers.
    bool two_down(std::ptrdiff_t row) const { return 2 * next_drawn < height - row; }
    // The same columns two drawn rows down: a row longer than one group fetches them for each
    // of its groups after the first, whose lines the fetch from the row above did not cover.
    [[gnu::always_inline]] void below(const unsigned char* px, const unsigned char* cell) const {
        _mm_prefetch(reinterpret_cast<const char*>(cell + 2 * cells_ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(px + 2 * px_ahead), _MM_HINT_T0);
    }
};

// RowFetch for flat rows in the 64-bit build, where they fetch without testing the row: near
// the buffers' last rows the addresses lie past them, where a fetch never faults and fetches
// nothing useful (they are formed in unsigned integers, so no pointer leaves the buffers),
// and once the box is fetched a row fetches its own lines, which are there already. Small
// and medium triangles drew 2-5% faster so; the 32-bit build, short of registers, drew them
// 2-5% slower, and textured rows, whose pixel loop wants the registers, 10-23% slower
// (measured), so those keep RowFetch.
struct UntestedRowFetch {
    std::uintptr_t cells_ahead, px_ahead;
    explicit UntestedRowFetch(const RowTarget& t)
        : cells_ahead(t.next_drawn >= t.height ? 0 : static_cast<std::uintptr_t>(t.next_drawn * std::ptrdiff_t{t.width} * 4)),
          px_ahead(t.next_drawn >= t.height ? 0 : static_cast<std::uintptr_t>(t.next_drawn * t.stride)) {}
    [[gnu::always_inline]] void ahead(std::ptrdiff_t, const unsigned char* px, const unsigned char* cell) const {
        fetch(cell, cells_ahead);
        fetch(px, px_ahead);
        below(px, cell);
    }
    static bool two_down(std::ptrdiff_t) { return true; }
    [[gnu::always_inline]] void below(const unsigned char* px, const unsigned char* cell) const {
        fetch(cell, 2 * cells_ahead);
        fetch(px, 2 * px_ahead);
    }

private:
    [[gnu::always_inline]] static void fetch(const unsigned char* p, std::uintptr_t ahead) {
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + ahead), _MM_HINT_T0);
    }
};
#if defined(__i386__)
using FlatRowFetch = RowFetch;
#else
using FlatRowFetch = UntestedRowFetch;
#endif

// Draws the spans of a batch's rows in `rows` (bit j: row first + j) that it takes (which
// lengths, each level's kernel says for its shader), all alike with the triangle's constants
// held throughout; returns the rows it left.
template <class Shader>
using ShortRowsFn = std::uint32_t (*)(const Shader&, const RowTarget&, const RowBatch&, std::int32_t first,
                                      std::uint32_t rows, const std::int32_t* step);

struct SpanKernels {
    std::ptrdiff_t min_span;  // pixels per vector: shorter spans gain nothing
    SpanFn<Flat16> flat16;
    SpanFn<Flat24> flat24;
    SpanFn<Textured16> textured16;
    SpanFn<Textured24> textured24;
    const RowFn* rows = nullptr;  // by row_kernel_index(): rows many at a time; null: one by one
    ShortRowsFn<Flat16> short16 = nullptr;  // null: every span on its own
    ShortRowsFn<Flat24> short24 = nullptr;
    ShortRowsFn<Textured16> short_textured16 = nullptr;
    ShortRowsFn<Textured24> short_textured24 = nullptr;
};

// The kernels of the level in use; null entries mean pixel by pixel.
extern const SpanKernels* g_span_kernels;
// CpuTuning::fetch_box in use, apart from the kernels: read for every triangle, a global of
// its own cost small textured triangles less than a load through g_span_kernels (measured).
extern bool g_fetch_box;

// The kernel of level k for a span of n pixels, or null: pixel by pixel.
template <class Shader>
SpanFn<Shader> vector_span(const SpanKernels& k, std::ptrdiff_t n) {
    if (n < k.min_span) return nullptr;
    if constexpr (std::is_same_v<Shader, Flat16>) return k.flat16;
    if constexpr (std::is_same_v<Shader, Flat24>) return k.flat24;
    if constexpr (std::is_same_v<Shader, Textured16>) return k.textured16;
    if constexpr (std::is_same_v<Shader, Textured24>) return k.textured24;
}

template <class Shader>
ShortRowsFn<Shader> short_rows_of(const SpanKernels& k) {
    if constexpr (std::is_same_v<Shader, Flat16>) return k.short16;
    if constexpr (std::is_same_v<Shader, Flat24>) return k.short24;
    if constexpr (std::is_same_v<Shader, Textured16>) return k.short_textured16;
    if constexpr (std::is_same_v<Shader, Textured24>) return k.short_textured24;
}

// Per level, defined in its own file.
extern const SpanKernels kSse2Kernels;
extern const SpanKernels kAvx2Kernels;
// AVX-512 has flat kernels of its own; its textured spans take the AVX2 kernels.
extern const SpanFn<Flat16> kAvx512Flat16;
extern const SpanFn<Flat24> kAvx512Flat24;
extern const RowFn kAvx512Rows[4];
extern const RowFn kAvx512RowsHalved[4];  // batches of at most eight rows in the AVX2 kernel
extern const ShortRowsFn<Flat16> kAvx512Short16;
extern const ShortRowsFn<Flat24> kAvx512Short24;
extern const ShortRowsFn<Flat24> kAvx512Short24Halved;  // rows of up to 64 pixels only
extern const ShortRowsFn<Textured16> kAvx512ShortTextured16;
extern const ShortRowsFn<Textured24> kAvx512ShortTextured24;
extern const ShortRowsFn<Textured24> kAvx512ShortTextured24Halved;  // rows of 8 to 64 pixels only
extern const RowFn kAvx2Rows[4];

}  // namespace vexo::raster::tri
