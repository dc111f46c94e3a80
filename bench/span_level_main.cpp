// Main of the benchmark programs that drive the triangle core directly: VEXO_SPAN_LEVEL
// (scalar, sse2, avx2, avx512) caps the span level before anything is timed, and
// VEXO_CPU_TUNING (amd, intel) takes that make's choices whatever the CPU, to compare them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "triangles/spans.hpp"

int main(int argc, char** argv) {
    using vexo::raster::tri::SpanLevel;
    if (const char* wanted = std::getenv("VEXO_SPAN_LEVEL")) {
        static const char* const kNames[] = {"scalar", "sse2", "avx2", "avx512"};
        int level = -1;
        for (int k = 0; k < 4; ++k) {
            if (std::strcmp(wanted, kNames[k]) == 0) level = k;
        }
        if (level < 0) {
            std::fprintf(stderr, "VEXO_SPAN_LEVEL: expected scalar, sse2, avx2 or avx512, not '%s'\n", wanted);
            return 2;
        }
        const SpanLevel got = vexo::raster::tri::limit_span_level(static_cast<SpanLevel>(level));
        if (static_cast<int>(got) != level) {
            std::fprintf(stderr, "VEXO_SPAN_LEVEL: this CPU runs at most %s\n", kNames[static_cast<int>(got)]);
            return 2;
        }
    }
    if (const char* wanted = std::getenv("VEXO_CPU_TUNING")) {
        if (std::strcmp(wanted, "amd") == 0) {
            vexo::raster::tri::use_tuning(vexo::raster::tri::kAmdTuning);
        } else if (std::strcmp(wanted, "intel") == 0) {
            vexo::raster::tri::use_tuning(vexo::raster::tri::kIntelTuning);
        } else {
            std::fprintf(stderr, "VEXO_CPU_TUNING: expected amd or intel, not '%s'\n", wanted);
            return 2;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
