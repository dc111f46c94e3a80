// Rows shared by the tool plug-in tests: the tools' common message boxes, a refused
// request, and the check that a broken received table ends a run with the failure and
// sends nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vexo_test/harness.hpp"

namespace vexo::tooltest {

inline test::Box WrongModeBox() {
    return test::Box{
        test::ToCp1251("Переведите программу в режим точек и выделите необходимые для разбиения ребра!"),
        std::string("Edge Splitter"), MB_OK | MB_ICONERROR, false};
}

inline test::Box InfoBox(const char* utf8, const char* caption) {
    return test::Box{test::ToCp1251(utf8), std::string(caption), MB_OK | MB_ICONINFORMATION, false};
}

// The host refuses request n (1-based) of `all`: the run fetches exactly the requests up to
// the refused one, shows the failure and returns 0. The caller adds what the host holds
// afterwards where tables set before the refusal stay delivered.
inline test::ToolRow RefusalRow(std::size_t n, const test::Tables& input, const std::vector<test::Req>& all) {
    test::ToolRow row;
    row.name = "refusal of request " + std::to_string(n);
    row.input = input;
    row.refuse_number = static_cast<int>(n);
    row.result = 0;
    row.requests.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
    row.boxes = {test::FailureBox()};
    return row;
}

struct SpoiledCase {
    const char* name;
    void (*spoil)(test::Tables&);
};

// Each case spoils `base`; the run must fetch exactly `requests`, show the failure, return
// 0 and leave the host's (still broken) tables as they came.
inline void ExpectSpoiledRunsFail(const std::string& deliverable, const test::Tables& base,
                                  const std::vector<SpoiledCase>& cases, const std::vector<test::Req>& requests) {
    for (const SpoiledCase& c : cases) {
        test::ToolRow row;
        row.name = c.name;
        row.input = base;
        c.spoil(row.input);
        row.result = 0;
        row.requests = requests;
        row.boxes = {test::FailureBox()};
        row.violations_expected = true;
        test::RunToolRow(deliverable, row);
    }
}

}  // namespace vexo::tooltest
