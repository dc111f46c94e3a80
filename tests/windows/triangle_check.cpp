// The triangle functions of the 32-bit build against the reference walk, byte for byte, on
// seeded random scenes (the native tests' scenes, fewer of them): through the exports of
// Vexo_Main.dll at the level it picks, and the same core compiled in at every span level
// this CPU runs. Usage: triangle_check [scenes per function]; exit 0 when all agree.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "triangle_sets.hpp"

namespace {

using namespace vexo::raster::tri;
using vexo::test::TriangleSet;

// Failures of one set over every function.
int check(const char* what, const TriangleSet& tested, long scenes, unsigned seed) {
    vexo::test::SceneBench bench(seed);
    const TriangleSet reference = vexo::test::reference_set();
    int failures = 0;
    for (int fn = 0; fn < vexo::test::kTriangleFunctions; ++fn) {
        for (long scene = 0; scene < scenes; ++scene) {
            const std::string why = bench.compare(tested, reference, fn, scene);
            if (!why.empty()) {
                std::printf("FAIL %s: %s\n", what, why.c_str());
                ++failures;
                break;
            }
        }
    }
    std::printf("%s: %d of %d functions differ from the reference walk (%ld scenes each)\n", what, failures,
                vexo::test::kTriangleFunctions, scenes);
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    const long scenes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    int failures = check("Vexo_Main.dll exports", vexo::test::kExportedSet, scenes, 77u);
    const char* const names[] = {"core at level scalar", "core at level sse2", "core at level avx2",
                                 "core at level avx512"};
    for (int level = 0; level <= static_cast<int>(best_span_level()); ++level) {
        limit_span_level(static_cast<SpanLevel>(level));
        failures += check(names[level], vexo::test::kCoreSet, scenes, 1000u + static_cast<unsigned>(level));
    }
    return failures == 0 ? 0 : 1;
}
