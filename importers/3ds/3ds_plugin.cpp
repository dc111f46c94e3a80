// Import3DS: the plug-in that reads Autodesk 3D Studio files for the host.
#include <cstdint>

#include "3ds_deliver.hpp"
#include "vexo_common/cp1251.hpp"
#include "vexo_plugin/frame.hpp"
#include "vexo_plugin/messages.hpp"

namespace {

constexpr auto kInfoRussian = vexo::Cp1251(
    "Импорт файлов Autodesk 3dStudio\n Автор : команда Vexo\nVexo Software");
constexpr char kInfoEnglish[] = "Autodesk 3dStudio format files Import\n Autor : the Vexo team\nVexo Software";
constexpr auto kLabelRussian = vexo::Cp1251("Autodesk 3dStudio файл (*.3ds)|*.3ds|");
constexpr char kLabelEnglish[] = "Autodesk 3dStudio file (*.3ds)|*.3ds|";

// Object numbers go on from one import to the next while the library stays loaded.
std::int32_t g_object_counter = 0;

}  // namespace

const vexo::plugin::Description vexo::plugin::kDescription = {
    vexo::PLUGIN_TYPE_IMPORT, kInfoRussian.c_str(), kInfoEnglish, kLabelRussian.c_str(), kLabelEnglish,
    /*keeps_module_handle=*/true};

int vexo::plugin::Run(HostLink& host, const char* argument) {
    return vexo::import3ds::Import(host, argument, g_object_counter);
}
