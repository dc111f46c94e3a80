/*
 * Carries one split from the host's tables to the divided ones and back, and lets the exported
 * lookups reach the run while it lasts. RunSplit fetches and checks the tables, publishes the run
 * through a global pointer, divides the faces, places the new points and sends the results only if
 * some edge was divided.
 */
#include "splitcore/split_plugin.hpp"

#include <new>
#include <stdexcept>

#include "vexo_common/cp1251.hpp"

namespace vexo::split {
namespace {

// "Не выделено ни одного ребра"
constexpr auto kNoEdge = Cp1251("Не выделено ни одного ребра");

Run* g_active = nullptr;  // the run in progress, for the exported lookups

// Clears the pointer on every way out of the scope, exceptions included. It resets to null and
// restores no earlier run, so runs must not nest.
class ActiveRun {
public:
    explicit ActiveRun(Run& run) noexcept { g_active = &run; }
    ~ActiveRun() { g_active = nullptr; }
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;
};

}  // namespace

bool InPointsMode(plugin::HostLink& host) {
    if (host.GetEditMode() == EDIT_MODE_POINTS) return true;
    plugin::ShowWrongEditMode();
    return false;
}

int RunSplit(plugin::HostLink& host, const ToolOptions& options) {
    auto faces = host.Get<FaceRecord>();
    if (faces.empty()) {
        plugin::ShowNoFaces();
        return 1;
    }
    auto points = host.Get<PointRecord>();
    auto texture_faces = host.Get<TextureFaceRecord>();
    auto bindings = host.Get<BindingRecord>();
    auto normals = host.Get<NormalRecord>();

    const Received in{faces.span(), points.span(), texture_faces.span(), bindings.span(), normals.span()};
    // Must precede the division, which indexes the points by face corner without checking.
    if (!indices_valid(in)) throw std::runtime_error("received table refers outside its tables");

    Run run(in, Lookup::Indexed);
    const ActiveRun active(run);
    // Dividing the faces collects the edges that make_new_points then turns into points, so this
    // order is fixed.
    run.divide_faces();
    run.make_new_points(options.place, options.place_context);
    if (run.edge_count() == 0) {
        plugin::ShowMessage(kNoEdge, options.no_edge_caption, MB_OK | MB_ICONINFORMATION);
        return 1;
    }
    host.Set(run.faces);
    host.Set(run.points);
    host.Set(run.normals);
    host.Set(run.bindings);
    host.Set(run.texture_faces);
    return 1;
}

}  // namespace vexo::split

using vexo::split::g_active;

// An exception leaving a noexcept function would end the process, so running out of memory becomes
// -1.
int AddNewPoint(int a, int b) noexcept {
    if (g_active == nullptr) return -1;
    try {
        return g_active->AddNewPoint(a, b);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// These three lookups only read the run's tables; -1 means either no run or no matching record.
int FindNormal(int point) noexcept { return g_active == nullptr ? -1 : g_active->FindNormal(point); }
int FindTexConnect(int face) noexcept { return g_active == nullptr ? -1 : g_active->FindTexConnect(face); }
int FindConnect(int point) noexcept { return g_active == nullptr ? -1 : g_active->FindConnect(point); }

void AddTexConnect(int new_face, int source, int c0, int c1, int c2) noexcept {
    if (g_active == nullptr) return;
    try {
        g_active->AddTexConnect(new_face, source, c0, c1, c2);
    } catch (const std::bad_alloc&) {
        // Nothing appended; the caller's table stays as it was.
    }
}
