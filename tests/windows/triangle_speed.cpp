// The triangle speed table of the 32-bit build: every function of Vexo_Main.dll against the
// straightforward walk built for i686 with SSE2 in the same process, on the frames and with
// the interleaved rounds of bench/triangles_bench (which the 32-bit build has no Google
// Benchmark for). Medians of 5 repetitions.
//
// Usage: wine triangle_speed.exe [FILTER [REPETITIONS]]
// FILTER is a regular expression searched in each case's name, Function/size/kind as the
// native benchmark names it (DrawGouroTriangle24/large/front); the tables hold only the
// cases it matches, so one function or class is timed in a minute. The default: all.
// REPETITIONS (default 5, odd): more of them steady the medians on a busy machine, where
// single repetitions of one build vary by 10-20 %.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "triangle_rounds.hpp"
#include "triangles/spans.hpp"

namespace {

using namespace vexo::bench;

struct Figures {
    double ratio = 0, mpix = 0, mtri = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each repetition sums whole rounds (ours and the walk's, interleaved) until 0.2 s have
// passed, so the machine's noise hits both alike; the figures are the repetitions' medians.
Figures measure(const Function& f, SizeClass size, SceneKind kind, int repetitions) {
    Comparison c(f, size, kind);
    c.round();  // warm-up
    std::vector<double> ratio, mpix, mtri;
    for (int rep = 0; rep < repetitions; ++rep) {
        Round sum;
        long rounds = 0;
        do {
            const Round r = c.round();
            sum.ours_s += r.ours_s;
            sum.walk_s += r.walk_s;
            sum.covered += r.covered;
            ++rounds;
        } while (sum.ours_s + sum.walk_s < 0.2);
        ratio.push_back(sum.walk_s / sum.ours_s);
        mpix.push_back(static_cast<double>(sum.covered) / sum.ours_s / 1e6);
        mtri.push_back(static_cast<double>(c.triangles()) * static_cast<double>(rounds) / sum.ours_s / 1e6);
    }
    return {median(ratio), median(mpix), median(mtri)};
}

}  // namespace

int main(int argc, char** argv) {
    std::regex filter;
    try {
        filter = std::regex(argc > 1 ? argv[1] : "");
    } catch (const std::regex_error&) {
        std::fprintf(stderr, "triangle_speed: not a regular expression: %s\n", argv[1]);
        return 2;
    }
    const long repetitions = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 5;
    if (repetitions < 1 || repetitions > 999 || repetitions % 2 == 0) {
        std::fprintf(stderr, "triangle_speed: repetitions must be an odd number from 1 to 999: %s\n", argv[2]);
        return 2;
    }
    const SizeClass sizes[] = {SizeClass::small, SizeClass::medium, SizeClass::large};
    const SceneKind kinds[] = {SceneKind::front, SceneKind::mixed, SceneKind::mesh};
    std::vector<std::string> ratios, speeds;
    for (const Function& f : kFunctions) {
        std::string r = std::string("| ") + f.name + " |", s = r;
        bool any = false;
        for (SceneKind kind : kinds) {
            for (SizeClass size : sizes) {
                const std::string name = std::string(f.name) + "/" + size_name(size) + "/" + kind_name(kind);
                if ((f.probe && kind == SceneKind::mixed) || !std::regex_search(name, filter)) {
                    r += " - |";
                    s += " - |";
                    continue;
                }
                const Figures fig = measure(f, size, kind, static_cast<int>(repetitions));
                any = true;
                char cell[32];
                std::snprintf(cell, sizeof cell, " %.2f |", fig.ratio);
                r += cell;
                std::snprintf(cell, sizeof cell, f.probe ? " %.2f Mtri/s |" : " %.0f |", f.probe ? fig.mtri : fig.mpix);
                s += cell;
                std::fprintf(stderr, "%s done\n", name.c_str());
            }
        }
        if (!any) continue;
        ratios.push_back(r);
        speeds.push_back(s);
    }
    if (ratios.empty()) {
        std::fprintf(stderr, "triangle_speed: no case matches %s\n", argv[1]);
        return 2;
    }
    const char* header =
        "| function | small front | medium front | large front | small mixed | medium mixed | large mixed | small mesh "
        "| medium mesh | large mesh |\n"
        "|---|---|---|---|---|---|---|---|---|---|\n";
    // The program holds the same kernel choice as the DLL, on the same CPU.
    const char* const levels[] = {"scalar", "SSE2", "AVX2", "AVX-512"};
    const auto level = static_cast<std::size_t>(vexo::raster::tri::best_span_level());
    std::printf("Span level picked on this CPU: %s\n\n", level < std::size(levels) ? levels[level] : "?");
    std::printf("Ratio = straightforward walk time / our time (median of %ld, interleaved)\n\n%s", repetitions,
                header);
    for (const auto& line : ratios) std::printf("%s\n", line.c_str());
    std::printf("\nOur Mpix/s (TestTriangle: Mtri/s)\n\n%s", header);
    for (const auto& line : speeds) std::printf("%s\n", line.c_str());
    return 0;
}
