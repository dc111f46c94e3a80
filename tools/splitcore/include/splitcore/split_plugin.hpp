// The run both splitter plug-ins share, and the exported lookups that work on it.
//
// Compiled into each splitter (listed in its SOURCES), so that each library exports its
// own AddNewPoint, FindNormal, FindTexConnect, FindConnect and AddTexConnect. Those work
// on the tables of the run in progress; outside a run there are no tables, and they answer
// -1 (AddTexConnect does nothing).
#pragma once

#include "splitcore/split.hpp"
#include "vexo_plugin/frame.hpp"
#include "vexo_plugin/host_link.hpp"

namespace vexo::split {

struct ToolOptions {
    PlaceFn place;              // where a new point goes
    const void* place_context;  // handed to `place`
    const char* no_edge_caption;  // caption of "no edge selected" (Windows-1251)
};

// 1224/101 answered with points mode; otherwise shows the wrong-mode error (the run then
// returns 0). A refused query throws like every request.
bool InPointsMode(plugin::HostLink& host);

// Everything after the edit-mode check (and the soft splitter's dialog): fetch faces,
// points, texture faces, bindings and normals; divide; send faces, points, normals,
// bindings and texture faces. Returns ExecFunction's result; throws for refusals and for
// received tables whose indices leave their tables (nothing is sent then).
int RunSplit(plugin::HostLink& host, const ToolOptions& options);

}  // namespace vexo::split

VEXO_PLUGIN_EXPORT int AddNewPoint(int a, int b) noexcept;
VEXO_PLUGIN_EXPORT int FindNormal(int point) noexcept;
VEXO_PLUGIN_EXPORT int FindTexConnect(int face) noexcept;
VEXO_PLUGIN_EXPORT int FindConnect(int point) noexcept;
VEXO_PLUGIN_EXPORT void AddTexConnect(int new_face, int source, int c0, int c1, int c2) noexcept;
