// ImportBorvin: the plug-in that reads the Borvin tool's .bvn models for the host.
#include "bvn_deliver.hpp"
#include "vexo_common/cp1251.hpp"
#include "vexo_plugin/frame.hpp"
#include "vexo_plugin/messages.hpp"

namespace {

constexpr auto kInfo = vexo::Cp1251(
    "Импорт файлов Orlo Borvin\nДля внутреннего пользования\nАвтор : команда Vexo\nVexo Software");
constexpr auto kLabel = vexo::Cp1251("Borvin файл (*.bvn)|*.bvn|");

}  // namespace

const vexo::plugin::Description vexo::plugin::kDescription = {
    vexo::PLUGIN_TYPE_IMPORT, kInfo.c_str(), kInfo.c_str(), kLabel.c_str(), kLabel.c_str(),
    /*keeps_module_handle=*/true};

int vexo::plugin::Run(HostLink& host, const char* argument) { return vexo::bvn::Import(host, argument); }
