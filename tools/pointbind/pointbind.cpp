// PointBinder: binds every selected point to the connection whose middle is nearest and
// keeps the first binding of every other point; hands the whole binding table back.
#include <new>
#include <stdexcept>

#include "pointbind/bind.hpp"
#include "vexo_common/cp1251.hpp"
#include "vexo_plugin/frame.hpp"
#include "vexo_plugin/host_link.hpp"
#include "vexo_plugin/record_array.hpp"

namespace {

constexpr char kEnglish[] = "Simple Connect Creating";
// "Создать привязки"
constexpr auto kLabelRussian = vexo::Cp1251("Создать привязки");
// "Простое создание привязок. Выберите необходимые точки и они будут привязаны к
// ближайшим соединениям (расстояние определяется до середины соединения).\nАвтор: Vexo\n
// Vexo Software"
constexpr auto kInfoRussian = vexo::Cp1251(
    "Простое создание привязок. Выберите необходимые точки и они будут привязаны к ближайшим соединениям "
    "(расстояние определяется до середины соединения).\n"
    "Автор: Vexo\n"
    "Vexo Software");

}  // namespace

const vexo::plugin::Description vexo::plugin::kDescription = {
    vexo::PLUGIN_TYPE_TOOL, kInfoRussian, kEnglish, kLabelRussian, kEnglish, /*keeps_module_handle=*/true};

int vexo::plugin::Run(HostLink& host, const char*) {
    if (host.GetEditMode() != EDIT_MODE_POINTS) {
        ShowWrongEditMode();
        return 0;
    }
    RecordArray out(kKindBindings);
    if (!out.valid()) throw std::bad_alloc();

    auto points = host.Get<PointRecord>();
    if (points.empty()) return 1;
    auto connections = host.Get<ConnectionRecord>();
    if (connections.empty()) return 1;
    auto bindings = host.Get<BindingRecord>();

    // A parent at or after its child, or a kept binding of a missing connection, would
    // make the walk read outside the table or send a table that breaks the invariants.
    if (!bind::tables_valid(connections.span(), bindings.span(), points.span())) {
        throw std::runtime_error("connection tree or bindings refer outside their tables");
    }
    const std::vector<bind::Middle> middles = bind::middle_points(connections.span());
    for (const BindingRecord& b : bind::bind_points(points.span(), middles, bindings.span())) out.AddOrThrow(b);
    host.Set(out);
    return 1;
}
