// Which span kernels run: the widest the CPU has, unless a test caps it.
#include "triangles/spans.hpp"

namespace vexo::raster::tri {
namespace {

const SpanKernels kScalarKernels{INT32_MAX, nullptr, nullptr, nullptr, nullptr};

bool cpu_has_avx2() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

const SpanKernels& kernels_of(SpanLevel level) {
    switch (level) {
        case SpanLevel::avx2: return kAvx2Kernels;
        case SpanLevel::sse2: return kSse2Kernels;
        case SpanLevel::scalar: break;
    }
    return kScalarKernels;
}

}  // namespace

SpanLevel best_span_level() {
    static const SpanLevel best = cpu_has_avx2() ? SpanLevel::avx2 : SpanLevel::sse2;
    return best;
}

const SpanKernels* g_span_kernels = &kernels_of(best_span_level());

SpanLevel limit_span_level(SpanLevel cap) {
    const SpanLevel level = static_cast<int>(cap) < static_cast<int>(best_span_level()) ? cap : best_span_level();
    g_span_kernels = &kernels_of(level);
    return level;
}

}  // namespace vexo::raster::tri
