// Which span kernels run: the widest the CPU has, unless a test caps it.
#include "triangles/spans.hpp"

namespace vexo::raster::tri {
namespace {

const SpanKernels kScalarKernels{INT32_MAX, nullptr, nullptr, nullptr, nullptr};

// The flat kernels' masked groups repay a call from this many pixels on.
constexpr std::ptrdiff_t kAvx512MinSpan = 8;

// The widest level the CPU runs and the operating system saves the registers of (the
// compiler's check reads both).
SpanLevel cpu_level() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2")) {
        return SpanLevel::avx512;
    }
    if (__builtin_cpu_supports("avx2")) return SpanLevel::avx2;
#endif
    return SpanLevel::sse2;
}

const SpanKernels& kernels_of(SpanLevel level) {
    switch (level) {
        case SpanLevel::avx512: {
            static const SpanKernels avx512{kAvx512MinSpan, kAvx512Flat16, kAvx512Flat24, kAvx2Kernels.textured16,
                                            kAvx2Kernels.textured24, kAvx512Rows, kAvx512Short16,
                                            kAvx512Short24, kAvx512ShortTextured16, kAvx512ShortTextured24};
            return avx512;
        }
        case SpanLevel::avx2: return kAvx2Kernels;
        case SpanLevel::sse2: return kSse2Kernels;
        case SpanLevel::scalar: break;
    }
    return kScalarKernels;
}

// The level's kernels with the tuning's choices made.
SpanKernels tuned(SpanLevel level, CpuTuning t) {
    SpanKernels k = kernels_of(level);
    if (level == SpanLevel::avx512 && t.halved_512) {
        k.rows = kAvx512RowsHalved;
        k.short24 = kAvx512Short24Halved;
        k.short_textured24 = kAvx512ShortTextured24Halved;
    }
    return k;
}

struct InUse {
    SpanLevel level;
    CpuTuning tuning;
    SpanKernels kernels;
};

}  // namespace

SpanLevel best_span_level() {
    static const SpanLevel best = cpu_level();
    return best;
}

// Zen 4 runs a 512-bit operation as two 256-bit halves, so a batch of at most eight rows
// costs it less in eight lanes (small triangles 2-9% faster), and 24-bit textured rows
// under 8 or over 64 pixels less outside the groups. Ice Lake runs it whole: in eight lanes
// small textured triangles drew 3-8% slower, and outside the groups 24-bit textured ones 3-9%.
// On Zen 4 the fetched box hides most of a small triangle's misses on scattered frames; on
// Ice Lake the second-level cache's own prefetching brings the rows, and so many fetches at
// once cost more than they hide (medium triangles 8-19% slower with them).
CpuTuning cpu_tuning() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_is("amd") ? kAmdTuning : kIntelTuning;
#else
    return kIntelTuning;
#endif
}

namespace {
InUse g_in_use{best_span_level(), cpu_tuning(), tuned(best_span_level(), cpu_tuning())};
}  // namespace

const SpanKernels* g_span_kernels = &g_in_use.kernels;
bool g_fetch_box = g_in_use.tuning.fetch_box;

SpanLevel limit_span_level(SpanLevel cap) {
    const SpanLevel level = static_cast<int>(cap) < static_cast<int>(best_span_level()) ? cap : best_span_level();
    g_in_use.level = level;
    g_in_use.kernels = tuned(level, g_in_use.tuning);
    return level;
}

void use_tuning(CpuTuning t) {
    g_in_use.tuning = t;
    g_fetch_box = t.fetch_box;
    g_in_use.kernels = tuned(g_in_use.level, t);
}

}  // namespace vexo::raster::tri
