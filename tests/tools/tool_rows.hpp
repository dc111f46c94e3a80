// Rows shared by the tool plug-in tests: the tools' common message boxes and the check
// that a broken received table ends a run with the failure and sends nothing.
#pragma once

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
