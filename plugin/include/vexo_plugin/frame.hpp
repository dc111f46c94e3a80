// The plug-in frame: the six exported entry points, written once for every plug-in.
//
// A plug-in supplies two things and nothing else at the boundary:
//
//     // my_tool.cpp
//     #include "vexo_plugin/frame.hpp"
//     const vexo::plugin::Description vexo::plugin::kDescription = {
//         vexo::PLUGIN_TYPE_TOOL, kInfoRussian, kInfoEnglish, kLabelRussian, kLabelEnglish,
//         /*keeps_module_handle=*/false};
//     int vexo::plugin::Run(HostLink& host, const char* argument) { ... return 1; }
//
// and is built with vexo_add_plugin() (plugin/CMakeLists.txt), which links this frame and
// exports exactly the entry points.
//
// Entry points (extern "C", noexcept, the C calling convention, undecorated names). All run
// on the host's user-interface thread; none keeps a lock or starts a thread.
//   int         GetType()                  kDescription.type (1 import, 3 tool).
//   const char* GetInfo(int language)      0: info_russian, any other value: info_english.
//   const char* ReturnLabel(int language)  0: label_russian, any other value: label_english.
//                                          Texts are static Windows-1251 strings owned by the
//                                          library; the host neither frees nor changes them.
//   int         InitWindow(HWND window)    stores the host window (every request goes to it); 1.
//   int         ReturnData(void* p, int n) stores the delivered pointer and count; 1. Only the
//                                          host calls it, while it answers a request.
//   int         ExecFunction(const char* argument)
//                                          one run: calls Run(host link, argument). Whatever Run
//                                          throws (a refused request, std::bad_alloc, anything)
//                                          ends the run with the box "error executing dll
//                                          function" (no owner, null caption, MB_OK) and 0;
//                                          otherwise Run's result (1 done, 0 failed after Run
//                                          showed its own message). Importers get the path of
//                                          the file; tools ignore the argument.
// On Windows the frame also defines DllMain, which stores the module handle when
// kDescription.keeps_module_handle is set (every notification stores it again) and always
// reports success.
#pragma once

#include "vexo_plugin/win32.hpp"

#ifdef _WIN32
#define VEXO_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define VEXO_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace vexo::plugin {

class HostLink;

// What the host shows for the plug-in. Where a plug-in has one text, give the same
// pointer for both languages.
struct Description {
    int type;                   // vexo::PLUGIN_TYPE_IMPORT or vexo::PLUGIN_TYPE_TOOL
    const char* info_russian;   // GetInfo(0)
    const char* info_english;   // GetInfo(non-zero)
    const char* label_russian;  // ReturnLabel(0): a tool's menu text or an importer's file filter
    const char* label_english;  // ReturnLabel(non-zero)
    bool keeps_module_handle;   // Windows: DllMain stores the module handle for ModuleHandle()
};

// Defined by each plug-in.
extern const Description kDescription;

// Defined by each plug-in: the body of ExecFunction. May throw; see above. Every array it
// received through `host` is released when Run returns or unwinds, at the latest.
int Run(HostLink& host, const char* argument);

// The module handle DllMain stored (null elsewhere, and where keeps_module_handle is off);
// the soft splitter creates its dialog from it.
HINSTANCE ModuleHandle() noexcept;

}  // namespace vexo::plugin

VEXO_PLUGIN_EXPORT int GetType() noexcept;
VEXO_PLUGIN_EXPORT const char* GetInfo(int language) noexcept;
VEXO_PLUGIN_EXPORT const char* ReturnLabel(int language) noexcept;
VEXO_PLUGIN_EXPORT int InitWindow(HWND window) noexcept;
VEXO_PLUGIN_EXPORT int ReturnData(void* data, int count) noexcept;
VEXO_PLUGIN_EXPORT int ExecFunction(const char* argument) noexcept;
