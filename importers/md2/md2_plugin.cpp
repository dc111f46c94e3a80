// ImportMD2: the plug-in that reads Quake II models with their animations for the host.
#include "md2_deliver.hpp"
#include "vexo_common/cp1251.hpp"
#include "vexo_plugin/frame.hpp"
#include "vexo_plugin/messages.hpp"

namespace {

constexpr auto kInfoRussian = vexo::Cp1251("описание плагина");
constexpr char kInfoEnglish[] = "this is some plug-in";
constexpr char kLabel[] = "Quake2 Model files (*.md2)|*.md2|";

}  // namespace

const vexo::plugin::Description vexo::plugin::kDescription = {
    vexo::PLUGIN_TYPE_IMPORT, kInfoRussian.c_str(), kInfoEnglish, kLabel, kLabel, /*keeps_module_handle=*/true};

int vexo::plugin::Run(HostLink& host, const char* argument) { return vexo::md2::Import(host, argument); }
