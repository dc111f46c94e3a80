// The triangle speed table of the 32-bit build: every function of Vexo_Main.dll against the
// straightforward walk built for i686 with SSE2 in the same process, on the frames and with
// the interleaved rounds of bench/triangles_bench (which the 32-bit build has no Google
// Benchmark for). Medians of 5 repetitions. Usage: wine triangle_speed.exe
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "triangle_rounds.hpp"

namespace {

using namespace vexo::bench;

struct Figures {
    double ratio = 0, mpix = 0, mtri = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Figures measure(const Function& f, SizeClass size, SceneKind kind) {
    Comparison c(f, size, kind);
    c.round();  // warm-up
    std::vector<double> ratio, mpix, mtri;
    for (int rep = 0; rep < 5; ++rep) {
        Round sum;
        do {
            const Round r = c.round();
            sum.ours_s += r.ours_s;
            sum.walk_s += r.walk_s;
            sum.covered += r.covered;
            mtri.push_back(static_cast<double>(c.triangles()) / r.ours_s / 1e6);
        } while (sum.ours_s + sum.walk_s < 0.2);
        ratio.push_back(sum.walk_s / sum.ours_s);
        mpix.push_back(static_cast<double>(sum.covered) / sum.ours_s / 1e6);
    }
    return {median(ratio), median(mpix), median(mtri)};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    const SizeClass sizes[] = {SizeClass::small, SizeClass::medium, SizeClass::large};
    const SceneKind kinds[] = {SceneKind::front, SceneKind::mixed};
    std::vector<std::string> ratios, speeds;
    for (const Function& f : kFunctions) {
        if (!only.empty() && only != f.name) continue;
        std::string r = std::string("| ") + f.name + " |", s = r;
        for (SceneKind kind : kinds) {
            for (SizeClass size : sizes) {
                char cell[32];
                if (f.probe && kind == SceneKind::mixed) {
                    r += " - |";
                    s += " - |";
                    continue;
                }
                const Figures fig = measure(f, size, kind);
                std::snprintf(cell, sizeof cell, " %.2f |", fig.ratio);
                r += cell;
                std::snprintf(cell, sizeof cell, f.probe ? " %.2f Mtri/s |" : " %.0f |", f.probe ? fig.mtri : fig.mpix);
                s += cell;
            }
        }
        ratios.push_back(r);
        speeds.push_back(s);
        std::fprintf(stderr, "%s done\n", f.name);
    }
    const char* header =
        "| function | small front | medium front | large front | small mixed | medium mixed | large mixed |\n"
        "|---|---|---|---|---|---|---|\n";
    std::printf("Ratio = straightforward walk time / our time (median of 5, interleaved)\n\n%s", header);
    for (const auto& line : ratios) std::printf("%s\n", line.c_str());
    std::printf("\nOur Mpix/s\n\n%s", header);
    for (const auto& line : speeds) std::printf("%s\n", line.c_str());
    return 0;
}
