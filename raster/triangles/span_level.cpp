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

}  // namespace

SpanLevel best_span_level() {
    static const SpanLevel best = cpu_level();
    return best;
}

const SpanKernels* g_span_kernels = &kernels_of(best_span_level());

SpanLevel limit_span_level(SpanLevel cap) {
    const SpanLevel level = static_cast<int>(cap) < static_cast<int>(best_span_level()) ? cap : best_span_level();
    g_span_kernels = &kernels_of(level);
    return level;
}

}  // namespace vexo::raster::tri
