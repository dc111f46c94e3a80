// EdgeSplitter: divides every face along its selected edges (both end points selected)
// into two or four triangles, one new point in the middle of every such edge.
#include "splitcore/split_plugin.hpp"
#include "vexo_common/cp1251.hpp"
#include "vexo_plugin/frame.hpp"
#include "vexo_plugin/host_link.hpp"

namespace {

// "Разбить грани по ребрам"
constexpr auto kLabel = vexo::Cp1251("Разбить грани по ребрам");
// "Деление выделенных граней по ребрам.\nВыделите точки, образующие ребра граней и они
// поделяться на 4 (если выделены 3 ребра), или 2 (выделено 1 ребро) треугольника.\n"
// then the author and maker lines.
constexpr auto kInfo = vexo::Cp1251(
    "Деление выделенных граней по ребрам.\n"
    "Выделите точки, образующие ребра граней и они поделяться на 4 (если выделены 3 ребра), или 2 (выделено 1 "
    "ребро) треугольника.\n"
    "Автор : Vexo\n"
    "Vexo Software");

}  // namespace

const vexo::plugin::Description vexo::plugin::kDescription = {
    vexo::PLUGIN_TYPE_TOOL, kInfo, kInfo, kLabel, kLabel, /*keeps_module_handle=*/false};

int vexo::plugin::Run(HostLink& host, const char*) {
    if (!split::InPointsMode(host)) return 0;
    return split::RunSplit(host, {split::place_midpoint, nullptr, "Edge Splitter"});
}
